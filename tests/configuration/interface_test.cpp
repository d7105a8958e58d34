/*
 * Checks the interface dialog. Load asks the device at the picked index for its interface list,
 * shows each offered three-letter code with a name and selects the device's current code. Choosing
 * a row by double-click or Enter asks for confirmation before a switch is sent. InterfaceRig
 * answers the list request with `list` and any other packet with `setReply`, so a test changes
 * those before Open. A refused switch is reported and the program goes on, while an accepted or
 * unanswered one closes the link and ends the program.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "configuration/frm_set_interface.h"
#include "dialog_driver.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// A GET_INTERFACE reply: the count at byte 125, code k at 112 - 16 (k - 1).
Bytes InterfaceReply(const Strings& codes, std::optional<uint8_t> count = std::nullopt) {
    // Unused bytes stay zero. With eight codes the loop's last offset is 112 - 16 × 7 = 0, so
    // eight codes fill the reply from 112 down to its start.
    Bytes out(126, 0);
    // An explicit count may exceed the codes written, as in the case with 200.
    out[125] = count.value_or(static_cast<uint8_t>(codes.size()));
    for (std::size_t k = 0; k < codes.size(); ++k)
        std::copy_n(codes[k].begin(), 3, out.begin() + static_cast<long>(112 - 16 * k));
    return out;
}

const Bytes kGetInterface{255, 129, 14};

struct InterfaceRig {
    Bench b;
    // By default the device offers CCT and CC2, and the constructor's default makes CC2 the
    // current code.
    Bytes list = InterfaceReply({"CCT", "CC2"});
    std::optional<ScriptedReply> setReply = DataReply({});
    std::unique_ptr<frmSetInterface> dialog;

    explicit InterfaceRig(const char* current = "CC2") {
        b.cct.Devices.resize(2);
        b.cct.DeviceCount = 2;
        DeviceRecord& d = b.cct.Devices[1];
        d.kind = "ORVEX_PAYOUT";
        d.address = 6;
        d.cmd.destAddress = 6;
        d.interfaceCode = current;
        b.link.responder = [this](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (s.tx == kGetInterface) return DataReply(list);
            return setReply;
        };
    }
    frmSetInterface& Open(int16_t device = 1) {
        dialog = std::make_unique<frmSetInterface>(b.cct);
        dialog->InitialiseData(device);
        dialog->Load();
        dialog->show();
        return *dialog;
    }
    // The trailing underscore is there because `list` is already the reply member.
    QTreeWidget* list_() { return Child<QTreeWidget>(dialog.get(), "lv1"); }
    Strings column(int c) { return Values(list_(), c); }
    std::string selected() {
        const auto rows = list_()->selectedItems();
        // An empty string when nothing is selected, as when the current code is not offered.
        return rows.isEmpty() ? "" : rows.front()->text(0).toStdString();
    }
};

// A reply with no codes gives the same single QLP row as a silent device. A count of 200 still
// lists eight codes, a repeated code is listed once, and codes without a known name show "Unknown
// interface".
TEST(InterfaceSelection, ListsTheCodesTheDeviceOffersWithTheirNames) {
    const struct {
        const char* name;
        Bytes reply;
        const char* current;
        Strings codes, names;
        const char* selected;
    } rows[] = {
        {"none offered", InterfaceReply({}), "CCT", {"QLP"}, {"QLP"}, ""},
        {"one",
         InterfaceReply({"CC1"}),
         "CC1",
         {"CC1"},
         {"ccTalk Quorvane hopper emulation"},
         "CC1"},
        {"two, the current second",
         InterfaceReply({"CCT", "CC2"}),
         "CC2",
         {"CCT", "CC2"},
         {"ccTalk interface", "ccTalk Quorvane Orvex Payout interface"},
         "CC2"},
        {"the current one not offered",
         InterfaceReply({"CCT", "CC2"}),
         "CC4",
         {"CCT", "CC2"},
         {"ccTalk interface", "ccTalk Quorvane Orvex Payout interface"},
         ""},
        {"eight fill the reply",
         InterfaceReply({"QLP", "CCT", "CC1", "CC2", "CC4", "CC5", "CC6", "CC3"}),
         "CC5",
         {"QLP", "CCT", "CC1", "CC2", "CC4", "CC5", "CC6", "CC3"},
         {"eQLP interface", "ccTalk interface", "ccTalk Quorvane hopper emulation",
          "ccTalk Quorvane Orvex Payout interface", "ccTalk Quorvane Note payout interface",
          "ccTalk Quorvane Hopper Hi-jack", "Unknown interface", "Unknown interface"},
         "CC5"},
        {"a count past the room of eight reads eight",
         InterfaceReply({"CCT", "CC1", "CC2", "CC4", "CC5", "CC6", "QLP", "CC3"}, 200),
         "CCT",
         {"CCT", "CC1", "CC2", "CC4", "CC5", "CC6", "QLP", "CC3"},
         {"ccTalk interface", "ccTalk Quorvane hopper emulation",
          "ccTalk Quorvane Orvex Payout interface", "ccTalk Quorvane Note payout interface",
          "ccTalk Quorvane Hopper Hi-jack", "Unknown interface", "eQLP interface",
          "Unknown interface"},
         "CCT"},
        {"a code named twice is listed once",
         InterfaceReply({"CCT", "CC2", "CCT"}),
         "CCT",
         {"CCT", "CC2"},
         {"ccTalk interface", "ccTalk Quorvane Orvex Payout interface"},
         "CCT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InterfaceRig r(row.current);
        r.list = row.reply;
        r.Open();
        EXPECT_EQ(r.dialog->windowTitle(), "Set device interface");
        EXPECT_EQ(r.list_()->headerItem()->text(0), "Interface Code");
        EXPECT_EQ(r.list_()->headerItem()->text(1), "Interface Name");
        EXPECT_EQ(r.column(0), row.codes);
        EXPECT_EQ(r.column(1), row.names);
        EXPECT_EQ(r.selected(), row.selected);
        ASSERT_EQ(r.b.link.sent.size(), 1u);
        EXPECT_EQ(r.b.link.sent[0].tx, kGetInterface);
        EXPECT_EQ(r.b.link.sent[0].destAddress, 6);
        EXPECT_TRUE(r.b.log.list.lines.empty()) << "sent without the packet log";
    }
}

// A silent device is no error to the operator: a single QLP row and no message.
TEST(InterfaceSelection, ADeviceThatDoesNotAnswerListsQlp) {
    InterfaceRig r;
    r.b.link.responder = [](const SentPacket&) { return std::nullopt; };
    r.Open();
    EXPECT_EQ(r.column(0), Strings{"QLP"});
    EXPECT_EQ(r.column(1), Strings{"QLP"});
    EXPECT_TRUE(r.b.op.messages.empty());
}

// Index 2 equals DeviceCount, so it lies past the devices: no request, no rows, and the
// double-click handler stays silent.
TEST(InterfaceSelection, AnIndexPastTheTableAsksNothing) {
    InterfaceRig r;
    r.Open(2);
    EXPECT_EQ(r.list_()->topLevelItemCount(), 0);
    EXPECT_TRUE(r.b.link.sent.empty());
    r.dialog->lv1_DblClick();
    EXPECT_TRUE(r.b.op.messages.empty());
}

// Only Yes sends; No and Cancel leave the link, the program and the dialog untouched.
TEST(InterfaceSelection, OnlyYesSwitchesThenWaitsTwoSecondsClosesThePortAndEnds) {
    const struct {
        const char* name;
        Answer answer;
        bool switched;
    } rows[] = {
        {"no", Answer::No, false}, {"cancel", Answer::Cancel, false}, {"yes", Answer::Yes, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InterfaceRig r;
        r.Open();
        r.b.op.answer = row.answer;
        r.b.link.sent.clear();
        DoubleClickRow(r.list_(), 0);
        ASSERT_EQ(r.b.op.messages.size(), 1u);
        EXPECT_EQ(r.b.op.messages[0].text,
                  "This will change this device's protocol interface to CCT (ccTalk interface)\r\n"
                  "Are you sure you want to continue?");
        EXPECT_EQ(r.b.op.messages[0].icon, MessageIcon::Question);
        if (!row.switched) {
            EXPECT_TRUE(r.b.link.sent.empty());
            EXPECT_EQ(r.b.op.programEnds, 0);
            EXPECT_EQ(r.b.link.closes, 0);
            EXPECT_TRUE(r.dialog->isVisible());
            continue;
        }
        ASSERT_EQ(r.b.link.requests(),
                  (std::vector<SentRequest>{{{255, 129, 13, 'C', 'C', 'T'}, "SET_INTERFACE"}}));
        EXPECT_EQ(r.b.link.sent[0].retries, 1);
        // The wait runs on the Bench clock, which moves in stepMs steps, so it ends within two
        // steps past 2000 ms.
        EXPECT_GE(r.b.clock.ms, 2000) << "two seconds on the program's clock";
        EXPECT_LT(r.b.clock.ms, 2000 + 2 * r.b.clock.stepMs);
        // Events are served at nearly every step; with a 10 ms step that means more than 198
        // yields.
        EXPECT_GT(r.b.op.yields, 2000 / r.b.clock.stepMs - 2) << "the window events served";
        EXPECT_EQ(r.b.link.closes, 1);
        EXPECT_EQ(r.b.op.programEnds, 1);
        EXPECT_FALSE(r.dialog->isVisible());
        EXPECT_FALSE(Child<QTimer>(r.dialog.get(), "Timer1")->isActive());
    }
}

TEST(InterfaceSelection, EnterOnARowAsksAsItsDoubleClickDoes) {
    InterfaceRig r;
    r.Open();
    r.b.op.answer = Answer::No;
    r.b.link.sent.clear();
    EnterOnRow(r.list_(), 0);
    ASSERT_EQ(r.b.op.messages.size(), 1u);
    EXPECT_EQ(r.b.op.messages[0].text,
              "This will change this device's protocol interface to CCT (ccTalk interface)\r\n"
              "Are you sure you want to continue?");
    EXPECT_TRUE(r.b.link.sent.empty()) << "No sends nothing";
    EXPECT_TRUE(r.dialog->isVisible());
}

// A NAK gives an Exclamation message naming the code and the program goes on. No reply gives
// nothing beyond the question, then closes the link and ends the program.
TEST(InterfaceSelection, ARefusalIsToldAndTheProgramGoesOnWhileNoReplyEndsIt) {
    const struct {
        const char* name;
        std::optional<ScriptedReply> reply;
        bool ends;
    } rows[] = {{"NAK", NakReply(), false}, {"no reply", std::nullopt, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InterfaceRig r;
        r.setReply = row.reply;
        r.Open();
        DoubleClickRow(r.list_(), 1);
        Strings texts;
        for (const Message& m : r.b.op.messages) texts.push_back(m.text);
        ASSERT_FALSE(texts.empty());
        if (row.ends) {
            EXPECT_EQ(texts.size(), 1u) << "no word beyond the question";
            EXPECT_EQ(r.b.op.programEnds, 1);
            EXPECT_EQ(r.b.link.closes, 1);
        } else {
            EXPECT_EQ(texts.back(), "Interface change to CC2 refused by the device");
            EXPECT_EQ(r.b.op.messages.back().icon, MessageIcon::Exclamation);
            EXPECT_EQ(r.b.op.programEnds, 0);
            EXPECT_EQ(r.b.link.closes, 0);
            EXPECT_TRUE(r.dialog->isVisible());
        }
    }
}

} // namespace
} // namespace tellaro::test
