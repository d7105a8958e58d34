/*
 * Drives the Kavel options dialog over a scripted link and checks what it shows, how clicks change
 * its cells and what it writes. KavelRig holds a bench, its device records and the replies. The
 * request 255,130 gets `block`, a request starting 111 gets a support reply carrying `trusted`,
 * and anything else gets `writeReply`. A test adds devices, sets those fields, then calls Open,
 * which loads the dialog and so sends the reads. Then row, cells and cell read the tree, Click
 * feeds lv1_MouseUp, Set presses the save button, and written picks out the 255,131 packet to
 * compare with Write.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>

#include "configuration/frm_kavel_options.h"
#include "dialog_driver.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// A stored block: note 2, value 500, address 7, options 0x44.
Bytes KavelBlock(uint8_t note = 2, uint16_t value = 500, uint8_t address = 7,
                 uint8_t options = 0x44, uint8_t mark = 252) {
    // The six leading bytes are mark, note, value low byte, value high byte, address and options;
    // the default value 500 = 0x01F4 gives 0xF4 then 0x01.
    Bytes out{mark,    note,   static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8),
              address, options};
    // Padded with zeros to the 32 bytes the rig returns for the read, so every byte past options
    // is zero.
    out.resize(32, 0);
    return out;
}

// A 17-byte reply, zero except `trusted` at index 5; the first test shows a 1 there blanks the BNV
// Key cells that read ****** with 0.
Bytes SupportReply(uint8_t trusted) {
    return {0, 0, 0, 0, 0, trusted, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// The first test shows stored note n named by id n-1: note 2 is EU0010A, note 3 is EU0020A, note 0
// shows none, and note 9, past the three ids, shows as 9.
const Strings kNoteIds = {"EU0005A", "EU0010A", "EU0020A"};

struct KavelRig {
    Bench b;
    Bytes block = KavelBlock();
    uint8_t trusted = 0;
    // The click test shows this empty data reply taken as a saved write; other tests swap in a NAK
    // or no reply at all.
    std::optional<ScriptedReply> writeReply = DataReply({});
    std::unique_ptr<frmKavelOptions> dialog;

    // The ids fill channelIds by position and set channelCount. DeviceCount is kept equal to the
    // record count after each push, and cmd.destAddress matches the address so sent packets can be
    // traced to a device.
    void Add(const char* kind, const char* iface, uint8_t address, const Strings& ids = {}) {
        DeviceRecord d;
        d.kind = kind;
        d.interfaceCode = iface;
        d.address = address;
        d.cmd.destAddress = address;
        for (std::size_t i = 0; i < ids.size(); ++i) d.channelIds[i] = ids[i];
        d.channelCount = static_cast<int16_t>(ids.size());
        b.cct.Devices.push_back(d);
        b.cct.DeviceCount = static_cast<uint8_t>(b.cct.Devices.size());
    }
    KavelRig() {
        // Reads block, trusted and writeReply through this each time a packet goes out, so a test
        // sets them before Open, and the write reply before Set; an empty tx would throw from
        // at(0).
        b.link.responder = [this](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (s.tx == Bytes{255, 130}) return DataReply(block);
            if (s.tx.at(0) == 111) return DataReply(SupportReply(trusted));
            return writeReply;
        };
    }
    // The picked row goes in before Load, which sends the reads; the default -1 picks none. The
    // dialog stays owned by the rig so the other helpers reach it.
    frmKavelOptions& Open(int16_t picked = -1) {
        dialog = std::make_unique<frmKavelOptions>(b.cct);
        dialog->SetPickedDevice(picked);
        dialog->Load();
        dialog->show();
        return *dialog;
    }
    QTreeWidget* list() { return Child<QTreeWidget>(dialog.get(), "lv1"); }
    // Finds a top-level row by its column-0 text. When none matches it records a non-fatal failure
    // and returns nullptr, which cells tolerates but cell and Click do not.
    QTreeWidgetItem* row(const char* name) {
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            if (list()->topLevelItem(i)->text(0) == name) return list()->topLevelItem(i);
        ADD_FAILURE() << "no row " << name;
        return nullptr;
    }
    // The row's texts from column 1 to the last, without the name column; empty when the row is
    // missing.
    Strings cells(const char* name) {
        Strings out;
        QTreeWidgetItem* r = row(name);
        for (int c = 1; r && c < list()->columnCount(); ++c)
            out.push_back(r->text(c).toStdString());
        return out;
    }
    std::string cell(const char* name, int column) { return row(name)->text(column).toStdString(); }
    // A click released over the cell.
    void Click(const char* name, int column, Qt::MouseButton button = Qt::LeftButton,
               int times = 1) {
        QTreeWidget* l = list();
        const QRect rect = l->visualItemRect(row(name));
        // Four pixels inside the column's left edge, at the row's vertical centre, so the point
        // falls in that cell; each repeat is a separate mouse-up at the same point.
        const QPoint at(l->header()->sectionViewportPosition(column) + 4, rect.center().y());
        for (int i = 0; i < times; ++i) dialog->lv1_MouseUp(button, at);
    }
    void Set() { Child<QPushButton>(dialog.get(), "bttSetChanges")->click(); }
    Strings messages() const {
        Strings out;
        for (const Message& m : b.op.messages) out.push_back(m.text);
        return out;
    }
    // Returns the first packet starting 255,131, or an empty vector when no write went out; tests
    // use that emptiness to tell a refused Set from a sent one.
    Bytes written() const {
        for (const SentPacket& s : b.link.sent)
            if (s.tx.size() > 1 && s.tx[0] == 255 && s.tx[1] == 131) return s.tx;
        return {};
    }
};

// The expected write is 255,131, a zero, then note, value low and high, address and options,
// zero-padded to 34 bytes. For example, Write(2, 0, 255, 0x44) starts 255,131,0,2,0,0,255,0x44.
Bytes Write(uint8_t note, uint16_t value, uint8_t address, uint8_t options) {
    Bytes out{255,
              131,
              0,
              note,
              static_cast<uint8_t>(value & 0xFF),
              static_cast<uint8_t>(value >> 8),
              address,
              options};
    out.resize(34, 0);
    return out;
}

// For each stored block this checks the cell texts of the CC5 validator's three columns. Column 1
// shows - in every row but Note Stored; with mark 0 the shown address 3 and value 100 differ from
// the stored zeros.
TEST(KavelOptions, ACC5ValidatorShowsTheModuleAndTwoHopperColumns) {
    const struct {
        const char* name;
        Bytes block;
        uint8_t trusted;
        Strings note, address, value, level, checksum, bnv, bnvKey;
    } rows[] = {
        {"stored",
         KavelBlock(),
         0,
         {"EU0010A", "-", "-"},
         {"-", "7", "0"},
         {"-", "500", "0"},
         {"-", "None", "None"},
         {"-", "16 bit", ""},
         {"-", "Enabled", ""},
         {"-", "******", "******"}},
        {"no stored note",
         KavelBlock(0),
         0,
         {"none", "-", "-"},
         {"-", "7", "0"},
         {"-", "500", "0"},
         {"-", "None", "None"},
         {"-", "16 bit", ""},
         {"-", "Enabled", ""},
         {"-", "******", "******"}},
        {"a channel past the validator's shows its number",
         KavelBlock(9),
         1,
         {"9", "-", "-"},
         {"-", "7", "0"},
         {"-", "500", "0"},
         {"-", "None", "None"},
         {"-", "16 bit", ""},
         {"-", "Enabled", ""},
         {"-", "", ""}},
        {"none stored: the defaults",
         KavelBlock(3, 0, 0, 0, 0),
         0,
         {"EU0020A", "-", "-"},
         {"-", "3", "0"},
         {"-", "100", "0"},
         {"-", "Level 1", "None"},
         {"-", "8 bit", ""},
         {"-", "Disabled", ""},
         {"-", "******", "******"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KavelRig r;
        // The payout comes first and Open(0) picks it, yet the reads must go to the CC5 validator
        // at 40.
        r.Add("Payout", "CCT", 3);
        r.Add("Bill Validator", "CC5", 40, kNoteIds);
        r.block = row.block;
        r.trusted = row.trusted;
        r.Open(0);
        EXPECT_EQ(r.dialog->windowTitle(), "Kavel Options");
        QTreeWidgetItem* header = r.list()->headerItem();
        ASSERT_EQ(r.list()->columnCount(), 4);
        EXPECT_EQ(header->text(1), "Kavel");
        EXPECT_EQ(header->text(3), "Hopper 1");
        EXPECT_EQ(Values(r.list(), 0),
                  (Strings{"Note Stored", "Address", "Value", "Payout security", "Checksum",
                           "BNV Encryption", "BNV Key", "DES Key"}));
        EXPECT_EQ(r.cells("Note Stored"), row.note);
        EXPECT_EQ(r.cells("Address"), row.address);
        EXPECT_EQ(r.cells("Value"), row.value);
        EXPECT_EQ(r.cells("Payout security"), row.level);
        EXPECT_EQ(r.cells("Checksum"), row.checksum);
        EXPECT_EQ(r.cells("BNV Encryption"), row.bnv);
        EXPECT_EQ(r.cells("BNV Key"), row.bnvKey);
        // Exactly two requests at load: the block read, sent to the validator, then the 111 query.
        ASSERT_EQ(r.b.link.requests().size(), 2u);
        EXPECT_EQ(r.b.link.sent[0].destAddress, 40) << "the CC5 validator, not the row picked";
        EXPECT_EQ(r.b.link.sent[1].tx.at(0), 111);
    }
}

// A CC1 payout gets one hopper column and no Value row. Stored note 2 is named from a CCT
// validator's channel ids when one is present, and otherwise shown as its number.
TEST(KavelOptions, ACC1PayoutShowsOneHopperColumnNamedByTheValidatorsChannels) {
    const struct {
        const char* name;
        bool validator;
        Strings cells;
    } rows[] = {
        {"with a validator",
         true,
         {"EU0010A", "7", "None", "16 bit", "Enabled", "******", "********"}},
        {"without one the note has no name",
         false,
         {"2", "7", "None", "16 bit", "Enabled", "******", "********"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KavelRig r;
        if (row.validator) r.Add("Bill Validator", "CCT", 40, kNoteIds);
        r.Add("Payout", "CC1", 3);
        r.Open();
        ASSERT_EQ(r.list()->columnCount(), 2);
        EXPECT_EQ(r.list()->headerItem()->text(1), "Hopper 0");
        EXPECT_EQ(Values(r.list(), 0),
                  (Strings{"Note Stored", "Address", "Payout security", "Checksum",
                           "BNV Encryption", "BNV Key", "DES Key"}));
        EXPECT_EQ(Values(r.list(), 1), row.cells);
    }
}

// The block has value 5, address 254 and options 0. Three left clicks on column 2 take 254 to 255
// and hold it there. Column 3 starts at 0, which right clicks leave alone; two left clicks make it
// 2, then three right clicks stop at 1.
TEST(KavelOptions, ClicksStepCycleAndSwapWithinTheirBounds) {
    KavelRig r;
    r.Add("Bill Validator", "CC5", 40, kNoteIds);
    r.block = KavelBlock(2, 5, 254, 0x00);
    r.Open();
    r.Click("Address", 2, Qt::LeftButton, 3);
    EXPECT_EQ(r.cell("Address", 2), "255") << "stops at 255 going up";
    r.Click("Address", 3, Qt::RightButton, 2);
    EXPECT_EQ(r.cell("Address", 3), "0") << "0 stays: only above 1 goes down";
    r.Click("Address", 3, Qt::LeftButton, 2);
    r.Click("Address", 3, Qt::RightButton, 3);
    EXPECT_EQ(r.cell("Address", 3), "1") << "stops at 1 going down";
    r.Click("Address", 1);
    EXPECT_EQ(r.cell("Address", 1), "-") << "a cell without meaning stays";

    // Values step by ten and clamp at 0, so 5 goes to 0.
    r.Click("Value", 2, Qt::RightButton);
    EXPECT_EQ(r.cell("Value", 2), "0") << "5 steps down to 0, not below";
    r.Click("Payout security", 2, Qt::RightButton);
    EXPECT_EQ(r.cell("Payout security", 2), "Level 1");
    // Each left click advances one name. Starting from Level 1 at index 1, the last pass has i
    // equal to the size, and size % size is 0, so the cell wraps to None.
    for (std::size_t i = 2; i <= kLevelNames.size(); ++i) {
        r.Click("Payout security", 2);
        EXPECT_EQ(r.cell("Payout security", 2), kLevelNames[i % kLevelNames.size()]);
    }
    EXPECT_EQ(r.cell("Payout security", 2), "None") << "round the seven names";
    // Checksum toggles in column 2; column 3's empty text is not one of its choices and is left as
    // it is.
    r.Click("Checksum", 2);
    EXPECT_EQ(r.cell("Checksum", 2), "16 bit");
    r.Click("Checksum", 3);
    EXPECT_EQ(r.cell("Checksum", 3), "") << "any other text stays";
    r.Click("BNV Encryption", 2, Qt::RightButton);
    EXPECT_EQ(r.cell("BNV Encryption", 2), "Enabled");
    r.Click("BNV Key", 2);
    EXPECT_EQ(r.cell("BNV Key", 2), "******");
    r.Click("Value", 0); // the name column acts on the first value column
    EXPECT_EQ(r.cell("Value", 1), "-");
    EXPECT_EQ(r.b.link.sent.size(), 2u) << "clicks send nothing";

    // Only column 2 is written: value 0, address 255, and options 0x44 from None, 16 bit and
    // Enabled. Those are the cells that 0x44 shows in the first test's stored block. A taken write
    // posts the power-cycle message and hides the dialog.
    r.Set();
    EXPECT_EQ(r.written(), Write(2, 0, 255, 0x44)) << "only the first hopper column is written";
    EXPECT_EQ(r.messages(), Strings{"Changes saved to device - please turn the device off then "
                                    "on again to use the new settings."});
    EXPECT_FALSE(r.dialog->isVisible());
}

// Up clamps at 65000 and down at 0: 64995 up gives 65000 and 5 down gives 0. A stored 65535, above
// the cap, stays on a left click and steps down to 65525.
TEST(KavelOptions, AValueStepsByTenAndStaysWithin0And65000) {
    const struct {
        uint16_t start;
        Qt::MouseButton button;
        const char* shown;
    } rows[] = {
        {100, Qt::RightButton, "90"},     {5, Qt::RightButton, "0"},
        {0, Qt::RightButton, "0"},        {64990, Qt::LeftButton, "65000"},
        {64995, Qt::LeftButton, "65000"}, {65000, Qt::LeftButton, "65000"},
        {65535, Qt::LeftButton, "65535"}, {65535, Qt::RightButton, "65525"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.start));
        KavelRig r;
        r.Add("Bill Validator", "CC5", 40, kNoteIds);
        r.block = KavelBlock(2, row.start);
        r.Open();
        r.Click("Value", 2, row.button);
        EXPECT_EQ(r.cell("Value", 2), row.shown);
        r.Set();
        const Bytes w = r.written();
        ASSERT_EQ(w.size(), 34u);
        // The value bytes are little-endian: 65000 = 0xFDE8 arrives as w[4]=0xE8 and w[5]=0xFD.
        EXPECT_EQ(w[4] | w[5] << 8, std::stoi(row.shown));
    }
}

// The Note Stored menu offers none plus the first fifteen of the validator's seventeen channels.
// Action mnuChval_n stores note n, with 0 for none, while value, address and options go out as
// read.
TEST(KavelOptions, TheStoredNoteIsChosenFromTheValidatorsChannels) {
    const struct {
        const char* name;
        int item;
        uint8_t sent;
    } rows[] = {{"a channel", 3, 3}, {"none", 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KavelRig r;
        Strings many;
        for (int i = 1; i <= 17; ++i) many.push_back("EU" + std::to_string(1000 + i) + "A");
        r.Add("Bill Validator", "CCT", 40, many);
        r.Add("Payout", "CC1", 3);
        r.Open();
        r.Click("Note Stored", 1);
        auto* menu = Child<QMenu>(r.dialog.get(), "mnuOptions");
        ASSERT_TRUE(menu->isVisible());
        // Each action's visibility is read on its own, so hiding the popup once it is seen does
        // not change the count.
        menu->hide();
        QStringList shown;
        for (QAction* a : menu->actions())
            if (a->isVisible()) shown << a->text();
        ASSERT_EQ(shown.size(), 16) << "none and the first fifteen channels";
        EXPECT_EQ(shown.front(), "none");
        EXPECT_EQ(shown.back(), "EU1015A");
        Child<QAction>(r.dialog.get(), ("mnuChval_" + std::to_string(row.item)).c_str())->trigger();
        r.Set();
        EXPECT_EQ(r.written(), Write(row.sent, 500, 7, 0x44)) << "the value stays as read";
    }
}

// Each refused write keeps the dialog open and posts a reason. Address 0 is turned down before any
// write packet is sent.
TEST(KavelOptions, AWriteNotTakenLeavesTheDialogOpenWithTheReason) {
    const struct {
        const char* name;
        std::optional<ScriptedReply> reply;
        uint8_t address;
        Strings messages;
        bool sent;
    } rows[] = {
        {"NAK",
         NakReply(),
         7,
         {"Device has responded with Not Acknowledge. Please ensure Kavel is empty before "
          "changing payout denomination"},
         true},
        {"no reply", std::nullopt, 7, {"No response to cct_SET_CONFIG_OPTIONS"}, true},
        {"the broadcast address", DataReply({}), 0, {"ccTalk address must be 1 to 255"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KavelRig r;
        r.Add("Payout", "CC1", 3);
        r.block = KavelBlock(2, 500, row.address);
        r.writeReply = row.reply;
        r.Open();
        // The retry count on the payout's record is changed after Load's reads and before the
        // write.
        r.b.cct.Devices[0].cmd.retries = 1;
        r.Set();
        EXPECT_EQ(r.messages(), row.messages);
        EXPECT_EQ(!r.written().empty(), row.sent);
        EXPECT_TRUE(r.dialog->isVisible());
    }
}

// A CCT validator alone gives no Kavel unit. Load sends nothing and leaves the list empty, and Set
// posts a message that begins with a space.
TEST(KavelOptions, WithoutAKavelUnitTheListIsEmptyAndSetIsNotSupported) {
    KavelRig r;
    r.Add("Bill Validator", "CCT", 40, kNoteIds);
    r.Open(0);
    EXPECT_EQ(r.list()->topLevelItemCount(), 0);
    EXPECT_TRUE(r.b.link.sent.empty());
    r.Set();
    EXPECT_EQ(r.messages(), Strings{" not supported"});
}

} // namespace
} // namespace tellaro::test
