// Start-up against the simulated bus over the real link library: a start-up
// that fails after one that succeeded leaves nothing to run or pay and no
// window on the old table, and the status window says so; while a start-up
// runs, nothing that acts on the table can be started.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/frm_status.h"
#include "console/mdi_form1.h"
#include "operations/frm_orvex_device.h"
#include "operations/frm_rates.h"
#include "operations/frm_system_pay.h"
#include "sim/bus_file/bus_file.h"
#include "tests/soak/soak_rig.h"
#include "tests/support/on_modal.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

// A coin acceptor, a rated hopper and an Orvex hopper: two system pay rows,
// the rates chart and a device window.
constexpr const char* kBus = R"(
[device]
kind = Coin Acceptor
address = 2
checksum = 8bit
interface = CCT
coins = 1:EU010A

[device]
kind = Payout
address = 3
checksum = 8bit
interface = CCT
coin = EU100A
rate = 1000
level = 500

[device]
kind = ORVEX_HOPPER
address = 5
checksum = crc
manufacturer = ORX
product_code = OH-3
comms_revision = 1 2 0
interface = CC2
denominations = 100:EUR:payout:180 200:EUR:payout:120
min_payouts = EUR:100
pin = 00000000
)";

// A hopper the second start-up finds first, at address 4.
constexpr const char* kHopperAt4 = R"(
[device]
kind = Payout
address = 4
checksum = 8bit
interface = CCT
coin = EU200A
rate = 900
level = 500
)";

constexpr int kWaitMs = 10000;

struct StartUpOnSim : ::testing::Test {
    std::optional<ServedBus> served;
    TempDir folder;
    soak::Console console;
    std::unique_ptr<MDIForm1> form;

    void SetUp() override {
        served.emplace(kBus);
        ASSERT_TRUE(served->ok());
        served->NameAsCom1(folder.path() / "serialcomm");
        form = std::make_unique<MDIForm1>(console.cct, folder.str());
        console.cct.env.packetLog = form.get();
        form->show();
    }
    void TearDown() override {
        if (form && console.cct.RunFlag) Action("Halt")->trigger();
    }
    QAction* Action(const char* name) const {
        QAction* a = form->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    template <typename W = QWidget>
    W* Find(const QString& name) const {
        return form->findChild<W*>(name);
    }
    QString Text(const QString& label) const {
        auto* l = Find<QLabel>(label);
        return l ? l->text() : QStringLiteral("(none)");
    }
    std::vector<bool> Toolbar() const {
        return {Action("StartSystem")->isEnabled(), Action("Run")->isEnabled(),
                Action("Halt")->isEnabled()};
    }
    QString StatusText() const {
        auto* status = Find<frmStatus>("frmStatus");
        return status && status->parentWidget()->isVisible() ? status->lblStatus->text()
                                                             : QString();
    }
    bool Shown(const QString& window) const {
        QWidget* w = Find(window);
        return w && w->parentWidget()->isVisible();
    }
    void AddDevice(const char* text) {
        std::string error;
        const auto config = ccsim::ParseBusText(text, error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(served->bus().AddDevice(config->devices.at(0)));
    }
    // Packets on the wire to `address` with `header`.
    std::size_t Heard(uint8_t address, uint8_t header) {
        return served->server().PacketsReceived(address, header);
    }
};

// The second start-up finds the new hopper at 4 first and fails at the coin
// acceptor after it, leaving a table of which only the hopper is identified.
TEST_F(StartUpOnSim, AFailedStartUpLeavesNothingToRunOrPayOnTheOldOrTheNewTable) {
    Action("StartSystem")->trigger();
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    ASSERT_EQ(Text("lblDevice_0"), "Coin Acceptor");
    ASSERT_EQ(Text("lblDevice_1"), "Payout");
    ASSERT_TRUE(Shown("frmRates"));
    ASSERT_EQ(form->findChildren<frmOrvexDevice*>().size(), 1);
    ASSERT_EQ(Toolbar(), kHalted);

    AddDevice(kHopperAt4);
    served->bus().SetAddressPollPlan({{4, 16}, {2, 20}, {3, 24}, {5, 28}});
    served->bus().SetFault(2, 245, ccsim::Fault{}); // no equipment category
    Action("mnuRunSystem")->trigger();
    ASSERT_FALSE(console.cct.SystemStarted);
    EXPECT_EQ(console.Messages(), "No response to cc_REQUEST_EQUIP_CAT_ID\n");
    ASSERT_GE(console.cct.Devices.size(), 2u);
    ASSERT_EQ(console.cct.Devices[0].address, 4) << "the new table";

    EXPECT_TRUE(StatusText().endsWith(
        "Payout found at address 4\r\n"
        "Start-up failed: nothing can be run or paid until a start-up succeeds\r\n"
        "The device windows stay closed until then"))
        << StatusText().toStdString();
    EXPECT_EQ(Toolbar(), kLoaded) << "Start-up alone is offered";
    EXPECT_FALSE(Shown("frmSystemPay"));
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Text(QString("lblDevice_%1").arg(r)), "") << "no row of either table";
        EXPECT_TRUE(Find<QLineEdit>(QString("txtPay_%1").arg(r))->isHidden());
    }
    EXPECT_FALSE(Find<QPushButton>("bttnPay")->isEnabled());
    EXPECT_EQ(Find<frmRates>("frmRates"), nullptr);
    EXPECT_TRUE(form->findChildren<frmOrvexDevice*>().isEmpty());

    // Neither Run nor Pay sends anything: the hopper at 4 is never enabled
    // nor paid from.
    const std::size_t heard = served->server().PacketsReceived();
    Action("Run")->trigger();
    Find<QLineEdit>("txtPay_0")->setText("3");
    Find<QPushButton>("bttnPay")->click();
    // The ticks a running system would have get their chance.
    EXPECT_FALSE(WaitFor([&] { return served->server().PacketsReceived() > heard; }, 600))
        << "nothing on the wire";
    EXPECT_FALSE(console.cct.RunFlag);
    EXPECT_FALSE(Find<QTimer>("tmrSystem")->isActive());
    EXPECT_EQ(Heard(4, 167), 0u);
    EXPECT_EQ(Heard(4, 164), 0u);

    // The next start-up that succeeds gives every window the table in use.
    served->bus().ClearFaults();
    Action("StartSystem")->trigger();
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    EXPECT_EQ(Text("lblDevice_0"), "Payout");
    EXPECT_EQ(Text("lblAddress_0"), "4");
    EXPECT_EQ(Text("lblDevice_1"), "Coin Acceptor");
    EXPECT_TRUE(Shown("frmSystemPay"));
    EXPECT_TRUE(Shown("frmRates"));
    EXPECT_EQ(form->findChildren<frmOrvexDevice*>().size(), 1);
    EXPECT_EQ(Toolbar(), kHalted);
    EXPECT_EQ(StatusText(), "");
}

// The operator's yields to the message loop during discovery let window
// events run, as the program's own do, and run `onYield` once.
class YieldingOperator : public Operator {
public:
    explicit YieldingOperator(Operator& inner) : inner_(inner) {}
    std::function<bool()> onYield; // true: done, not called again
    void showMessage(std::string_view text, MessageIcon icon) override {
        inner_.showMessage(text, icon);
    }
    Answer askYesNoCancel(std::string_view text, MessageIcon icon) override {
        return inner_.askYesNoCancel(text, icon);
    }
    void setBusy(bool busy) override { inner_.setBusy(busy); }
    void yield() override {
        QApplication::processEvents();
        if (onYield && onYield()) onYield = nullptr;
    }
    void endProgram() override { inner_.endProgram(); }

private:
    Operator& inner_;
};

// Between discovery's probes the operator tries everything that acts on the
// table: none of it is offered, nothing is enabled on the wire, and at the
// end the toolbar shows the halted system it is.
TEST_F(StartUpOnSim, NothingThatActsOnTheTableStartsWhileAStartUpRuns) {
    Action("StartSystem")->trigger();
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    ASSERT_EQ(Toolbar(), kHalted);
    ASSERT_TRUE(Action("mnuHopperOptions")->isEnabled());

    std::vector<std::vector<uint8_t>> sent; // destination, then the packet's header and data
    console.link.onExchange = [&](const CctCommand& c) {
        std::vector<uint8_t> p{c.destAddress};
        p.insert(p.end(), c.txData, c.txData + c.txLength);
        sent.push_back(p);
    };
    const char* const items[] = {"Run", "Halt", "mnuHopperOptions", "mnuSetInterface",
                                 "mnuHostOptions"};
    std::vector<bool> offered;
    YieldingOperator op(console.op);
    console.cct.env.op = &op;
    OnModal<> anyDialog(kActiveModal, Acts::WhileShown, [](QDialog* d) { d->reject(); });
    op.onYield = [&] {
        // Between the probes of the second device.
        if (!StatusText().endsWith("Coin Acceptor found at address 2")) return false;
        for (const char* item : items) {
            offered.push_back(Action(item)->isEnabled());
            Action(item)->trigger();
        }
        return true;
    };
    Action("mnuRunSystem")->trigger();
    console.cct.env.op = &console.op;
    console.link.onExchange = nullptr;
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    EXPECT_EQ(offered, std::vector<bool>(std::size(items), false));
    EXPECT_FALSE(anyDialog.ran()) << "no dialog opened on the half-built table";
    EXPECT_EQ(Toolbar(), kHalted);
    EXPECT_FALSE(console.cct.RunFlag);
    EXPECT_FALSE(Find<QTimer>("tmrSystem")->isActive());
    for (const auto& enable : {std::vector<uint8_t>{2, 228, 1}, std::vector<uint8_t>{3, 164, 165}})
        EXPECT_EQ(std::count(sent.begin(), sent.end(), enable), 0) << int(enable[0]);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](auto& p) { return p[1] == 253; }), 1)
        << "one address poll";
    for (const char* item : {"mnuHopperOptions", "mnuSetInterface", "mnuHostOptions"})
        EXPECT_TRUE(Action(item)->isEnabled()) << item << " offered again";
}

// Two devices set to address 3 answer the address poll at their own times.
TEST(StartUpOnSimBus, AnAddressThatAnswersTheAddressPollTwiceIsKeptOnceAndNamed) {
    ServedBus served(R"(
[bus]
address_poll = 2@8 3@12 3@16

[device]
kind = Coin Acceptor
address = 2
interface = CCT
coins = 1:EU010A

[device]
kind = Payout
address = 3
interface = CCT
coin = EU100A
level = 500
)");
    ASSERT_TRUE(served.ok());
    TempDir folder;
    served.NameAsCom1(folder.path() / "serialcomm");
    soak::Console console;
    MDIForm1 form(console.cct, folder.str());
    console.cct.env.packetLog = &form;
    form.show();
    form.findChild<QAction*>("StartSystem")->trigger();
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();

    EXPECT_EQ(served.server().PacketsReceived(0, 253), 1u) << "one address poll";
    ASSERT_EQ(console.cct.DeviceCount, 2) << "one record per address";
    EXPECT_EQ(console.cct.Devices[1].address, 3);
    auto* status = form.findChild<frmStatus*>("frmStatus");
    ASSERT_NE(status, nullptr) << "kept for the operator to read";
    EXPECT_TRUE(status->parentWidget()->isVisible());
    EXPECT_TRUE(status->lblStatus->text().contains(
        "\r\n Device address 2\r\n Device address 3\r\n"
        " Device address 3 answered the address poll more than once: two devices may be set "
        "to it, and only one is used\r\nGetting system device data..."))
        << status->lblStatus->text().toStdString();
    EXPECT_EQ(status->lblStatus->text().count("found at address 3"), 1);
    EXPECT_EQ(form.findChild<QLabel*>("lblAddress_1")->text(), "3");
    EXPECT_EQ(form.findChild<QLabel*>("lblDevice_2")->text(), "");
}

// A second process holds the line open, as a modem manager probing a new
// port does: the status window names it, with its process id and name.
TEST(StartUpOnSimBus, AnotherProcessHoldingThePortOpenIsNamed) {
    ServedBus served(R"(
[device]
kind = Payout
address = 3
interface = CCT
coin = EU100A
level = 500
)");
    ASSERT_TRUE(served.ok());
    TempDir folder;
    served.NameAsCom1(folder.path() / "serialcomm");
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const std::string line = served.path();
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) { // holds the line until released; only system calls here
        close(ready[0]);
        close(release[1]); // or the read below never sees the end
        prctl(PR_SET_NAME, "ModemManager");
        const char opened = open(line.c_str(), O_RDWR | O_NOCTTY) >= 0 ? 1 : 0;
        char done = 0;
        _exit(write(ready[1], &opened, 1) == 1 && read(release[0], &done, 1) >= 0 ? 0 : 1);
    }
    close(ready[1]);
    close(release[0]);
    char opened = 0;
    const bool held = read(ready[0], &opened, 1) == 1 && opened == 1;
    close(ready[0]);

    soak::Console console;
    MDIForm1 form(console.cct, folder.str());
    console.cct.env.packetLog = &form;
    form.show();
    if (held) form.findChild<QAction*>("StartSystem")->trigger();
    close(release[1]);
    waitpid(holder, nullptr, 0);
    ASSERT_TRUE(held) << "the second process could not open the line";
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();

    auto* status = form.findChild<frmStatus*>("frmStatus");
    ASSERT_NE(status, nullptr) << "kept for the operator to read";
    EXPECT_TRUE(status->parentWidget()->isVisible());
    const QString named = QString(" COM1 (System) is also open in process %1 (ModemManager): it "
                                  "may take bytes from the line")
                              .arg(holder);
    EXPECT_EQ(status->lblStatus->text().count(named), 1) << status->lblStatus->text().toStdString();
    EXPECT_TRUE(status->lblStatus->text().contains("Checking port COM1 (System)\r\n" + named +
                                                   "\r\nccTalk coms found on port COM1"))
        << status->lblStatus->text().toStdString();
}

// 22 hoppers, one more than the row list holds, and two note recyclers for
// the one note payout window.
TEST(StartUpOnSimBus, EveryDeviceWithoutItsRowOrWindowIsNamed) {
    std::string text;
    for (int a = 3; a <= 24; ++a)
        text += "[device]\nkind = Payout\naddress = " + std::to_string(a) +
                "\ninterface = CCT\ncoin = EU100A\nlevel = 50\n\n";
    for (int a : {40, 41})
        text += "[device]\nkind = Bill Validator\naddress = " + std::to_string(a) +
                "\ninterface = CC4\nbills = 1:EU0005A\nscaling = EU:100:2\n"
                "recycler_version = RC1\n\n";
    ServedBus served(text);
    ASSERT_TRUE(served.ok());
    TempDir folder;
    served.NameAsCom1(folder.path() / "serialcomm");
    soak::Console console;
    MDIForm1 form(console.cct, folder.str());
    console.cct.env.packetLog = &form;
    form.show();
    form.findChild<QAction*>("StartSystem")->trigger();
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();

    EXPECT_EQ(served.server().PacketsReceived(24, 245), 1u) << "the 22nd hopper is identified";
    EXPECT_EQ(console.cct.PayRowCount, 21);
    EXPECT_EQ(form.findChild<QLabel*>("lblAddress_11")->text(), "14") << "the twelfth row";
    auto* status = form.findChild<frmStatus*>("frmStatus");
    ASSERT_NE(status, nullptr) << "kept for the operator to read";
    EXPECT_TRUE(status->parentWidget()->isVisible());
    const QString lines = status->lblStatus->text();
    for (int a = 15; a <= 24; ++a)
        EXPECT_TRUE(lines.contains(QString("Payout found at address %1\r\n"
                                           " No system pay row for Payout at address %1")
                                       .arg(a)))
            << a;
    EXPECT_EQ(lines.count("No system pay row"), 10);
    EXPECT_TRUE(lines.endsWith("Bill Validator found at address 41\r\n"
                               " No note payout window for Bill Validator at address 40: it "
                               "shows the one at address 41"))
        << lines.toStdString();
}

} // namespace
} // namespace tellaro::test
