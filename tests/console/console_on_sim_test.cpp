// The raw command console over the real link library to simulated bill
// validators that speak the 8-bit checksum, the CRC, and the CRC with BNV
// encryption, with the command file shipped beside the program: the simple
// poll and a request with data are answered in every mode, a command the
// device does not know is logged as unanswered, and a choice that does not
// suit the device gets no answer and is undone after the send.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "console/frm_commands.h"
#include "tests/soak/soak_rig.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

constexpr const char* kBus = R"(
[device]
kind = Bill Validator
address = 40
checksum = 8bit
interface = CCT
bills = 1:EU0005A 2:EU0010A
scaling = EU:100:2

[device]
kind = Bill Validator
address = 41
checksum = crc
interface = CCT
bills = 1:EU0005A 2:EU0010A
scaling = EU:100:2

[device]
kind = Bill Validator
address = 42
checksum = crc+bnv
bnv_code = 123456
interface = CCT
bills = 1:EU0005A 2:EU0010A
scaling = EU:100:2
)";

struct ConsoleOnSim : ::testing::Test {
    std::optional<ServedBus> served;
    TempDir folder;
    soak::Console console;
    CommandTable commands;
    std::unique_ptr<frmCommands> dialog;

    void SetUp() override {
        served.emplace(kBus);
        ASSERT_TRUE(served->ok());
        served->NameAsCom1(folder.path() / "serialcomm");
        ASSERT_TRUE(console.Start()) << console.Messages();
        ASSERT_EQ(console.cct.DeviceCount, 3);
    }
    void Open(int16_t device) {
        dialog = std::make_unique<frmCommands>(console.cct, commands, TELLARO_PROGRAM_FOLDER);
        dialog->InitialiseData(device, "CCT");
        dialog->Load();
        dialog->show();
    }
    template <typename W>
    W* Find(const char* name) const {
        W* w = dialog->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Picks a command, fills its data boxes and sends it; the exchange's
    // ten log lines.
    std::vector<std::string> Send(const char* command, std::vector<const char*> data = {}) {
        auto* lv1 = Find<QTreeWidget>("lv1");
        const auto found = lv1->findItems(command, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << command;
        if (found.isEmpty()) return {};
        lv1->setCurrentItem(found[0]);
        for (std::size_t i = 0; i < data.size(); ++i)
            Find<QLineEdit>(("txtCmd_" + std::to_string(i + 1)).c_str())->setText(data[i]);
        Find<QPushButton>("Command1")->click();
        auto* list = Find<QListWidget>("List1");
        std::vector<std::string> lines;
        for (int i = std::max(0, list->count() - 10); i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }
};

bool Answered(const std::vector<std::string>& log) {
    return log.size() == 10 && log[3] != "Plain Receive data : No response";
}

TEST_F(ConsoleOnSim, EveryChecksumModeAndBnvAreAnsweredWithTheDevicesOwnSwitches) {
    const struct {
        int16_t device;
        uint8_t checksum, bnv;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const CctCommand& cmd = console.cct.Devices[static_cast<std::size_t>(c.device)].cmd;
        ASSERT_EQ(cmd.checksumType, c.checksum) << "as the probe found it";
        ASSERT_EQ(cmd.bnvEncryption, c.bnv);
        Open(c.device);
        EXPECT_EQ(Find<QRadioButton>("opChk_1")->isChecked(), c.checksum == 1);
        EXPECT_EQ(Find<QCheckBox>("chkBNV")->isChecked(), c.bnv == 1);

        const std::vector<std::string> poll = Send("cc_SIMPLE_POLL");
        ASSERT_TRUE(Answered(poll)) << ::testing::PrintToString(poll);
        EXPECT_EQ(poll[1], "Command name: cc_SIMPLE_POLL");
        EXPECT_EQ(poll[2], "Plain Transmit data: 254 ");
        if (c.device == 0) {
            EXPECT_EQ(poll[6], "Encrypted packet transmit: 040 000 001 254 217 ");
        }
        if (c.bnv == 1) {
            EXPECT_NE(poll[6].substr(26), poll[2].substr(20)) << "encrypted on the wire";
        }

        const std::vector<std::string> bill = Send("cc_REQUEST_BILL_ID", {"2"});
        ASSERT_TRUE(Answered(bill)) << ::testing::PrintToString(bill);
        EXPECT_EQ(bill[2], "Plain Transmit data: 157 002 ");
        EXPECT_EQ(bill[4], "Acsii receive data : EU0010A");
    }
    EXPECT_EQ(console.op.messages, 0u) << "the console shows no message of its own";
}

TEST_F(ConsoleOnSim, ACommandTheDeviceDoesNotAnswerIsLoggedAsNoResponse) {
    Open(0);
    console.cct.Devices[0].cmd.retries = 1; // one attempt is enough to see it
    const std::vector<std::string> log = Send("cc_PERFORM_SELF_CHECK");
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[3], "Plain Receive data : No response");
    EXPECT_EQ(log[7], "Encrypted packet receive : No response");
    EXPECT_EQ(console.op.messages, 0u);
}

TEST_F(ConsoleOnSim, AChoiceThatDoesNotSuitTheDeviceGoesUnansweredAndIsUndone) {
    const struct {
        int16_t device;
        const char* change;
    } cases[] = {{0, "opChk_1"}, {1, "opChk_0"}, {2, "chkBNV"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        CctCommand& cmd = console.cct.Devices[static_cast<std::size_t>(c.device)].cmd;
        const uint8_t checksum = cmd.checksumType, bnv = cmd.bnvEncryption;
        cmd.retries = 1;
        Open(c.device);
        if (std::string(c.change) == "chkBNV")
            Find<QCheckBox>("chkBNV")->setChecked(false);
        else
            Find<QRadioButton>(c.change)->setChecked(true);
        EXPECT_FALSE(Answered(Send("cc_SIMPLE_POLL")));
        EXPECT_EQ(cmd.checksumType, checksum);
        EXPECT_EQ(cmd.bnvEncryption, bnv);
        // The dialog's next opening offers the device's own switches again,
        // and they are answered.
        Open(c.device);
        EXPECT_TRUE(Answered(Send("cc_SIMPLE_POLL")));
    }
}

} // namespace
} // namespace tellaro::test
