// Every window and dialog of the program, opened as the operator opens them on
// a simulated bus with a device of every kind, halted and running, shows each
// of its texts whole at the default font. The windows are the classes of the
// window folders: one that this walk does not reach fails the test, so a
// window added later is held to the same rule.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <set>

#include "cctalk/command_bytes.h"
#include "cctalk/events.h"
#include "configuration/entry_dialogs.h"
#include "configuration/frm_set_device_config_options.h"
#include "console/mdi_form1.h"
#include "console/polling_engine.h"
#include "operations/frm_orvex_device.h"
#include "tests/configuration/dialog_driver.h"
#include "tests/soak/soak_rig.h"
#include "tests/support/on_modal.h"
#include "tests/support/texts_fit.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

constexpr const char* kBus = R"(
[device]
kind = Coin Acceptor
address = 2
checksum = 8bit
product_code = CA-16
interface = CCT
coins = 1:EU010A 2:EU020A

[device]
kind = Payout
address = 3
checksum = 8bit
product_code = OC200
interface = CCT
coin = EU100A
rate = 1000
level = 500
channels = EU:100:0:3:0 EU:200:0:4:68 00:0:1:0:0
channel_keys = - 123456:0123456789ABCDEF

[device]
kind = Payout
address = 8
checksum = 8bit
product_code = KV1
interface = CC1
kavel_options = 2:500:7:68

[device]
kind = ORVEX_HOPPER
address = 4
checksum = crc
manufacturer = ORX
product_code = OH-3
build_code = EUR
serial = 600004
interface = CC2
interfaces = CCT CC2
denominations = 100:EUR:payout:180 200:EUR:payout:120 50:EUR:cashbox:0
min_payouts = EUR:100
pin = 00000000
payout_options = 3 0

[device]
kind = ORVEX_PAYOUT
address = 6
checksum = crc
manufacturer = ORX
product_code = OP-1
build_code = EUR
serial = 610006
interface = CC2
denominations = 500:EUR:payout:40 1000:EUR:payout:30 2000:EUR:payout:20 5000:EUR:cashbox:0
min_payouts = EUR:500
pin = 00000000

[device]
kind = Bill Validator
address = 40
checksum = crc+bnv
bnv_code = 123456
manufacturer = KVL
product_code = KT0730
interface = CC1
bills = 1:EU0005A 2:EU0010A

[device]
kind = Bill Validator
address = 42
checksum = 8bit
product_code = BV-7
interface = CC5
bills = 1:EU0005A 2:EU0010A 3:EU0020A
kavel_options = 1:1000:5:0
kavel_notes = 4

[device]
kind = Bill Validator
address = 41
checksum = crc
manufacturer = TLR
product_code = NR-4
build_code = EUR
interface = CC4
bills = 1:EU0005A 2:EU0010A 3:EU0020A 4:EU0050A
scaling = EU:100:2
encryption_level = 101
des_key = 0123456789ABCDEF
monetary_ids = 1:EUR0005A1:2 2:EUR0010A1:2 3:EUR0020A1:2 4:EUR0050A1:2
recycler_version = RC4.02
stored_channel = 2
recycler_notes = 20
)";

// The windows of the program: every class of the window folders that is a
// widget of its own.
std::set<QString> WindowClasses() {
    std::set<QString> classes;
    const QRegularExpression declared(
        QStringLiteral(R"(class\s+(\w+)\s*:\s*public\s+(?:QWidget|QDialog|QMainWindow)\b)"));
    for (const char* folder : {"console", "operations", "configuration"}) {
        const QDir dir(QStringLiteral(TELLARO_SOURCE_DIR "/") + QLatin1String(folder));
        for (const QString& name : dir.entryList({QStringLiteral("*.h")})) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            auto it = declared.globalMatch(QString::fromUtf8(file.readAll()));
            while (it.hasNext()) classes.insert(it.next().captured(1));
        }
    }
    return classes;
}

QString ClassOf(const QWidget* w) {
    return QString::fromLatin1(w->metaObject()->className()).section(QStringLiteral("::"), -1);
}

// The operator of the rig, and a look at the windows at each yield.
class StatusChecker : public soak::CountingOperator {
public:
    explicit StatusChecker(std::function<void()> look) : look_(std::move(look)) {}
    void yield() override { look_(); }

private:
    std::function<void()> look_;
};

struct TextsFitOnSim : ::testing::Test {
    std::unique_ptr<ServedBus> served;
    TempDir folder;
    soak::Console console;
    std::unique_ptr<MDIForm1> form;
    std::set<QString> seen;
    std::set<QString> modes; // dialog: caption, and its first frame's title
    QStringList cuts;

    void TearDown() override {
        if (form && console.cct.RunFlag) Action("Halt")->trigger();
    }
    QAction* Action(const char* name) const {
        QAction* a = form->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    void Check(const QWidget* w, const QString& mode) {
        seen.insert(ClassOf(w));
        for (const QString& cut : CutTexts(w)) cuts << mode + QStringLiteral(": ") + cut;
    }
    // The main window and each child window as they stand.
    void CheckWindows(const QString& mode) {
        Check(form.get(), mode);
        for (QMdiSubWindow* sub : form->findChild<QMdiArea*>()->subWindowList())
            if (sub->isVisible() && sub->widget()) Check(sub->widget(), mode);
    }

    // Checks a modal dialog, shows it in each of its modes, and closes it;
    // a dialog it opens in turn is handled alike.
    void Handle(QDialog* d) {
        const QString name = ClassOf(d);
        Check(d, name);
        if (auto* frame = d->findChild<QGroupBox*>(QStringLiteral("Frame1")))
            modes.insert(name + QStringLiteral(": ") + frame->title());
        modes.insert(name + QStringLiteral(": ") + d->windowTitle());
        OnModal<> nested(kActiveModal, Acts::WhileShown, [this](QDialog* n) {
            Handle(n);
            n->reject();
        });
        auto* list = d->findChild<QTreeWidget*>(QStringLiteral("lv1"));
        if (name == QLatin1String("frmCommands")) {
            // Each command picked shows the boxes of its bytes.
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                list->setCurrentItem(list->topLevelItem(r));
                Check(d, name + QStringLiteral(" with ") + list->topLevelItem(r)->text(0));
            }
        } else if (name == QLatin1String("frmSelectConfig") && pickRow_ >= 0) {
            pickerRows_ = list->topLevelItemCount();
            if (pickRow_ < pickerRows_) DoubleClickRow(list, pickRow_);
        } else if (name == QLatin1String("frmOrvexHopperOptions")) {
            DoubleClickRow(list, 0);
        } else if (auto* editor = qobject_cast<frmSetDeviceConfigOptions*>(d)) {
            EditorEntries(editor, list);
        }
    }
    // The address and PIN rows open their dialogs; the key dialogs open
    // from a trusted editor, as they show for this device.
    void EditorEntries(frmSetDeviceConfigOptions* editor, QTreeWidget* list) {
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            const QString key = list->topLevelItem(r)->text(0);
            if (key.contains(QLatin1String("address"), Qt::CaseInsensitive) ||
                key.contains(QLatin1String("PIN")))
                DoubleClickRow(list, r);
        }
        const DeviceRecord& d = console.cct.Devices[static_cast<std::size_t>(editorDevice_)];
        frmBNVKey bnv(console.cct, *editor, editor);
        bnv.InitialiseData(editorDevice_, 0, "123456", d.kind);
        frmDESKey des(*editor, editor);
        des.InitialiseData(editorDevice_, 0, "0123456789ABCDEF", d.kind);
        for (QDialog* key : {static_cast<QDialog*>(&bnv), static_cast<QDialog*>(&des)}) {
            key->show();
            Check(key, ClassOf(key));
            key->hide();
        }
    }

    // The picker in `mode`, and the dialog of each of its rows.
    void EachPickerRow(const char* menu) {
        pickerRows_ = 1;
        for (pickRow_ = 0; pickRow_ < pickerRows_; ++pickRow_) {
            if (pickRow_ < static_cast<int>(console.cct.DeviceCount))
                editorDevice_ = static_cast<int16_t>(pickRow_);
            Action(menu)->trigger();
        }
        pickRow_ = -1;
    }
    // Each item of a device window's popup menu; only the level setting is
    // offered for a hopper alone.
    void EachDeviceItem(frmOrvexDevice* w, std::initializer_list<const char*> items) {
        editorDevice_ = w->deviceIndex();
        for (const char* item : items) {
            auto* list = w->findChild<QTreeWidget*>(QStringLiteral("lv1"));
            list->clearSelection();
            list->topLevelItem(0)->setSelected(true);
            QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                              list->visualItemRect(list->topLevelItem(0)).center());
            form->findChild<QMenu*>(QStringLiteral("mnuOrvexSystem"))->hide();
            const bool levels = std::string_view(item) == "mnuSetlevels";
            if (!levels || Action(item)->isEnabled()) {
                EXPECT_TRUE(Action(item)->isEnabled()) << item;
                Action(item)->trigger();
            }
        }
    }

    // Every text the decoders and the engine can write into a row's labels
    // while the system runs, written through the device's own sinks into
    // the labels its window bound, and checked in the windows of rows.
    void CheckRowTexts() {
        std::set<std::string> shown; // what the labels showed, checked once
        for (DeviceRecord& d : console.cct.Devices) {
            if (!d.statusLabel && !d.eventLabel) continue;
            const auto look = [&](const std::string& what) {
                std::string now = d.kind + " " + std::to_string(d.address);
                for (const LabelPtr* l :
                     {&d.statusLabel, &d.eventLabel, &d.levelLabel, &d.payEventLabel,
                      &d.counterLabels[0], &d.counterLabels[1], &d.counterLabels[2]})
                    now += "|" + (*l ? (*l)->text() : std::string());
                if (!shown.insert(now).second) return;
                for (const char* window : {"frmSystemPay", "frmKavelPayout"})
                    if (auto* w = form->findChild<QWidget*>(window))
                        for (const QString& cut : CutTexts(w))
                            cuts << QString::fromStdString(now + " after " + what + ": ") + cut;
            };
            if (d.kind == "Coin Acceptor") EventTexts(d, ProcessCreditEvents, false, look);
            if (d.kind == "Bill Validator" || d.kind == "Note Payout")
                EventTexts(d, ProcessBillEvents, true, look);
            if (d.kind == "Payout") HopperTexts(d, look);
            for (const CommandCode& c :
                 {cc::ReadBufferedCreditError, cc::ReadBufferedBillEvents, cc::TestHopper,
                  cc::RequestHopperStatus, cc::ModifyInhibitStatus, cc::DispenseHopperCoins}) {
                d.cmdInfo.commandName = c.label;
                TellNoResponse(*form, d);
                look("no response to " + std::string(c.label));
                TellAnswered(console.cct, *form, d);
            }
        }
    }
    // Buffer replies of every code and channel, of lost events and of a restart.
    template <typename Look>
    void EventTexts(DeviceRecord& d, bool (*process)(Cct&, DeviceRecord&), bool escrow,
                    Look& look) {
        const auto reply = [&](uint8_t last, std::vector<uint8_t> bytes, const std::string& what) {
            d.lastEventCounter = last;
            d.eventCounterKnown = true;
            d.cmd.nakReceived = 0;
            d.cmd.rxLength = static_cast<uint8_t>(bytes.size());
            std::copy(bytes.begin(), bytes.end(), d.cmd.rxData);
            process(console.cct, d);
            look(what);
        };
        for (int code = 0; code < 256; ++code)
            reply(1, {2, 0, static_cast<uint8_t>(code)}, "status code " + std::to_string(code));
        for (uint8_t channel = 1; channel <= 16; ++channel)
            for (const uint8_t b : {uint8_t{0}, static_cast<uint8_t>(escrow ? 1 : 255)})
                reply(1, {2, channel, b}, "channel " + std::to_string(channel));
        reply(2, {1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, "the most events lost");
        reply(40, {0}, "a restart");
        reply(255, {255}, "no new event");
    }
    template <typename Look>
    void HopperTexts(DeviceRecord& d, Look& look) {
        for (int reg = 0; reg < 2; ++reg)
            for (int bit = 0; bit < 8; ++bit)
                for (uint8_t busy : {uint8_t{0}, uint8_t{0x20}}) {
                    d.statusBytes = {};
                    d.statusBytes[static_cast<std::size_t>(reg)] = static_cast<uint8_t>(1 << bit);
                    d.statusBytes[2] = busy;
                    d.payoutNoticeHeld = false;
                    ProcessHopperStatus(d);
                    look("register " + std::to_string(reg + 1) + " bit " + std::to_string(bit));
                }
        // What a hopper poll shows: the level, 32 bits, and the counts of a byte.
        for (LabelPtr* l :
             {&d.payEventLabel, &d.counterLabels[0], &d.counterLabels[1], &d.counterLabels[2]})
            if (*l) (*l)->setText("255");
        if (d.levelLabel) d.levelLabel->setText(std::to_string(INT32_MIN));
        look("a poll's largest numbers");
        if (d.eventLabel) d.eventLabel->setText("PAYOUT NAK RESPONSE");
        look("a refused dispense");
        TellReplyLost(console.cct, d, cc::DispenseHopperCoins.label);
        look("a lost dispense");
        TellNotice(console.cct, d, "PAYOUT NOT SENT", kPayoutNotSentBrief,
                   "No response to cc_REQUEST_CIPHER_KEY");
        look("a dispense not sent");
    }

    int pickRow_ = -1;
    int pickerRows_ = 0;
    int16_t editorDevice_ = 0;
};

TEST_F(TextsFitOnSim, EveryWindowAndDialogShowsItsTextsWhole) {
    // The metrics of a desktop's default font: Sans Serif 9 pt at 96 dpi,
    // which fontconfig finds in DejaVu Sans.
    const QFontInfo font(QApplication::font());
    ASSERT_EQ(font.family(), "DejaVu Sans") << "the fonts-dejavu-core package";
    ASSERT_EQ(font.pointSize(), 9);

    served = std::make_unique<ServedBus>(kBus);
    ASSERT_TRUE(served->ok());
    served->NameAsCom1(folder.path() / "serialcomm");
    // The command files beside the program, for the raw command console.
    const QDir program(QStringLiteral(TELLARO_PROGRAM_FOLDER));
    for (const QString& file : program.entryList({QStringLiteral("*.cfg")}))
        QFile::copy(program.filePath(file), QString::fromStdString(folder.str()) + "/" + file);
    form = std::make_unique<MDIForm1>(console.cct, folder.str());
    console.cct.env.packetLog = form.get();
    form->show();
    CheckWindows(QStringLiteral("before start-up"));

    OnModal<> dialogs(kActiveModal, Acts::WhileShown, [this](QDialog* d) {
        Handle(d);
        d->reject();
    });
    // The status window shows only while the devices are looked for: it is
    // checked at each line discovery shows.
    StatusChecker status([this] {
        for (QMdiSubWindow* sub : form->findChild<QMdiArea*>()->subWindowList())
            if (sub->isVisible() && ClassOf(sub->widget()) == QLatin1String("frmStatus"))
                Check(sub->widget(), QStringLiteral("looking for devices"));
    });
    console.cct.env.op = &status;
    Action("StartSystem")->trigger();
    console.cct.env.op = &console.op;
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    form->packetLogList().addLine("1  TX 3 0 1 245 7");
    CheckWindows(QStringLiteral("halted"));

    Action("mnuHelpAbout")->trigger();
    Action("mnuHostOptions")->trigger();
    EachPickerRow("mnuHopperOptions");
    EachPickerRow("mnuSetInterface");
    for (std::size_t i = 0; i < console.cct.DeviceCount; ++i) {
        console.cct.SelectedDevice = static_cast<int16_t>(i);
        Action("mnucctCommands")->trigger();
    }
    for (frmOrvexDevice* w : form->findChildren<frmOrvexDevice*>())
        EachDeviceItem(
            w, {"mnuSendCommands", "mnuSetDeviceConfig", "mnuSetOptions", "mnuChangeInterface"});

    Action("Run")->trigger();
    ASSERT_TRUE(console.cct.RunFlag);
    const std::size_t sends = console.link.sends + 3 * console.cct.DeviceCount;
    WaitFor([&] { return console.link.sends >= sends; }, 10000);
    CheckWindows(QStringLiteral("running"));
    for (frmOrvexDevice* w : form->findChildren<frmOrvexDevice*>())
        EachDeviceItem(w, {"mnuPayoutValue", "mnuFloatValue", "mnuSetlevels", "mnuPayDenomination",
                           "mnuFloatDenomination"});
    Action("Halt")->trigger();
    CheckRowTexts();

    // The value dialog in its three modes, by denomination in both.
    for (const char* mode :
         {"frmValue: Value to pay", "frmValue: Value to float", "frmValue: Set level",
          "frmPayByDenomination: System device 2 ORVEX_HOPPER Payout Request",
          "frmPayByDenomination: System device 3 ORVEX_PAYOUT Float Request"})
        EXPECT_TRUE(modes.count(QLatin1String(mode))) << mode;
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(QLatin1Char('\n')).toStdString();
    std::set<QString> unchecked;
    for (const QString& c : WindowClasses())
        if (!seen.count(c)) unchecked.insert(c);
    EXPECT_TRUE(unchecked.empty())
        << QStringList(unchecked.begin(), unchecked.end()).join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace tellaro::test
