/*
 * Tests the device configuration options dialog for one device against a scripted fake link. Each
 * test builds an EditorRig, which seeds the record at index 0, answers the block read and the
 * support request, and acknowledges every other command. The test then opens the dialog, drives
 * its rows or the modal dialogs they open, and presses Apply. The checks cover the values shown,
 * the requests sent and their order, the operator messages, the saved settings and whether the
 * program ends. Open clears the sent log, so a test sees only what Apply sends.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "configuration/frm_set_device_config_options.h"
#include "dialog_driver.h"
#include "tests/cctalk/fakes.h"
#include "tests/cctalk/real_ciphers.h"
#include "tests/support/on_modal.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// Both key rows show this for trust 0 or when no support reply comes; the rows below show trust 7
// and 255 masking the keys instead.
const std::string kNoKey = "Key not available in disabled trusted mode";

// Trust byte 5; BNV code 1A2B3C (digit pairs, low half first); DES key
// 0123456789ABCDEF (from byte 16 down).
Bytes SupportReply(uint8_t trusted) {
    // Only index 5 varies, so every rig reports the same BNV code and DES key whatever trust a
    // test asks for.
    return {1,    101,  24,   56,   8,    trusted, 0xA1, 0xB2, 0xC3,
            0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45,    0x23, 0x01};
}

// Each byte starts as its index plus 100, so no two bytes match and none is zero; only the address
// at 16 and the options at 56 are then set.
Bytes Block(uint8_t address, uint8_t options) {
    Bytes b(64);
    for (std::size_t i = 0; i < 64; ++i) b[i] = static_cast<uint8_t>(i + 100);
    b[16] = address;
    b[56] = options;
    return b;
}

// One Orvex device at index 0 behind the fake link: its block and support
// answered, everything else acknowledged, unless a header was scripted.
struct EditorRig {
    Bench b;
    ZindelDesLibrary des;
    Bytes block = Block(3, 0x40);
    std::optional<Bytes> support = SupportReply(0);
    // A scripted header wins over the defaults below, and a scripted nullopt means the device
    // stays silent to that header.
    std::map<uint8_t, std::optional<ScriptedReply>> byHeader;
    // Held here so the dialog outlives Open and stays visible for the checks and for Apply.
    std::unique_ptr<frmSetDeviceConfigOptions> dialog;

    explicit EditorRig(const char* kind = "ORVEX_HOPPER") {
        b.cct.env.des = &des;
        b.cct.Devices.resize(1);
        b.cct.DeviceCount = 1;
        DeviceRecord& d = b.cct.Devices[0];
        d.kind = kind;
        d.address = 3;
        d.cmd.destAddress = 3;
        d.securityLevel = 2;
        // The checks run in order: a scripted header first, then the block read (header 255 with
        // the single data byte 130), then the support request (silent once support is reset), and
        // finally an empty acknowledgement for anything else.
        b.link.responder = [this](const SentPacket& s) -> std::optional<ScriptedReply> {
            const uint8_t h = s.tx.at(0);
            if (auto it = byHeader.find(h); it != byHeader.end()) return it->second;
            if (h == 255 && s.tx.size() == 2 && s.tx[1] == 130) return DataReply(block);
            if (h == 111) return support ? std::optional(DataReply(*support)) : std::nullopt;
            return DataReply({});
        };
    }
    // Load performs the block and support reads; clearing sent afterwards leaves only the traffic
    // of later edits and Apply. show is needed for keyboard input and for the isVisible checks.
    frmSetDeviceConfigOptions& Open() {
        dialog = std::make_unique<frmSetDeviceConfigOptions>(b.cct);
        dialog->InitialiseData(0);
        dialog->Load();
        dialog->show();
        b.link.sent.clear();
        return *dialog;
    }
    QTreeWidget* list() { return Child<QTreeWidget>(dialog.get(), "lv1"); }
    Strings values() { return Values(list()); }
    void Apply() { Child<QPushButton>(dialog.get(), "bttnApply")->click(); }
    Strings labels() const {
        Strings out;
        for (const SentRequest& r : b.link.requests()) out.push_back(r.label);
        return out;
    }
    Strings messages() const {
        Strings out;
        for (const Message& m : b.op.messages) out.push_back(m.text);
        return out;
    }
};

TEST(ConfigOptionsEditor, HopperRowsFromTheBlockAndTheSupport) {
    const struct {
        const char* name;
        uint8_t address, options;
        std::optional<uint8_t> trusted; // none: no reply
        Strings values;
    } rows[] = {
        {"plain",
         3,
         0x40,
         0,
         {"3", "16 bit", "None", "Disabled", "", " ", "", "Disabled", "", kNoKey, kNoKey}},
        {"an unset block shows address 16 and no options",
         255,
         255,
         0,
         {"16", "8 bit", "None", "Disabled", "", " ", "", "Disabled", "", kNoKey, kNoKey}},
        {"two level bits show the name that wins",
         9,
         0x44 | 0x01 | 0x02,
         0,
         {"9", "16 bit", "ZTR 1-1", "Enabled", "", " ", "", "Disabled", "", kNoKey, kNoKey}},
        {"DES over ZTR 1-2",
         9,
         0x18,
         0,
         {"9", "8 bit", "DES", "Disabled", "", " ", "", "Disabled", "", kNoKey, kNoKey}},
        {"full trust: enabled, keys held",
         3,
         0x40,
         255,
         {"3", "16 bit", "None", "Disabled", "", " ", "", "Enabled", "", "******",
          "****************"}},
        {"partial trust: disabled, keys held",
         3,
         0x40,
         7,
         {"3", "16 bit", "None", "Disabled", "", " ", "", "Disabled", "", "******",
          "****************"}},
        {"no support reply",
         3,
         0x40,
         std::nullopt,
         {"3", "16 bit", "None", "Disabled", "", " ", "", "Disabled", "", kNoKey, kNoKey}},
    };
    // A fresh rig per row keeps one row's block, support or dialog from leaking into the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EditorRig r;
        r.block = Block(row.address, row.options);
        // A row with no trust leaves support empty, so the support request goes unanswered.
        r.support = row.trusted ? std::optional(SupportReply(*row.trusted)) : std::nullopt;
        r.Open();
        // The title is built from the device kind.
        EXPECT_EQ(r.dialog->windowTitle(), "ORVEX_HOPPER configuration options");
        EXPECT_EQ(r.values(), row.values);
        // Column 0 holds the fixed labels, with blank separator rows at 4, 6 and 8 that have no
        // value either.
        EXPECT_EQ(
            Values(r.list(), 0),
            (Strings{"ccTalk Address (dec)", "Checksum type", "Payout Encryption", "BNV Encryption",
                     "", "Device PIN", "", "Trusted mode", "", "BNV Key", "DES Key"}));
        // Loading alone never raises a message, even when the support request goes unanswered.
        EXPECT_TRUE(r.b.op.messages.empty());
    }
}

TEST(ConfigOptionsEditor, UnsetBlockLeftAloneIsWrittenBackAsShownThenResetAndTheProgramEnds) {
    EditorRig r;
    r.block = Block(255, 255);
    r.Open();
    r.Apply();
    // Worked case: a block read with address 255 and options 255 shows address 16 and no options,
    // so left unedited it goes out as Block(16, 0) behind the two bytes 255 and 131.
    Bytes written = Block(16, 0);
    written.insert(written.begin(), {255, 131});
    EXPECT_EQ(r.b.link.requests(), (std::vector<SentRequest>{{written, "cct_SET_CONFIG_OPTIONS"},
                                                             {{1}, "cc_RESET_DEVICE"}}));
    // Once the reset is acknowledged, the program ends once and the link is closed once.
    EXPECT_EQ(r.b.op.programEnds, 1);
    EXPECT_EQ(r.b.link.closes, 1);
    EXPECT_EQ(r.b.settings.values.at(MemorySettings::Key(kProductName, "Startup", "ENCLEVEL")), "2")
        << "the level the system held, not the one chosen";
}

TEST(ConfigOptionsEditor, RowsCycleAndToggleByTheirRules) {
    EditorRig r;
    r.block = Block(3, 0x00);
    r.Open();
    QTreeWidget* list = r.list();
    // Starting from None, step i shows kLevelNames[i % 7], so step 7 lands on None again.
    for (std::size_t i = 1; i <= kLevelNames.size(); ++i) {
        DoubleClickRow(list, 2);
        EXPECT_EQ(r.values()[2], kLevelNames[i % kLevelNames.size()]) << "step " << i;
    }
    EXPECT_EQ(r.values()[2], "None") << "seven steps go round the cycle";
    DoubleClickRow(list, 2);
    EXPECT_EQ(r.values()[2], "Level 1");
    // With BNV off, the checksum row toggles freely between 8 and 16 bit.
    DoubleClickRow(list, 1);
    EXPECT_EQ(r.values()[1], "16 bit");
    DoubleClickRow(list, 1);
    EXPECT_EQ(r.values()[1], "8 bit");
    DoubleClickRow(list, 3); // BNV on forces the CRC
    EXPECT_EQ(r.values()[3], "Enabled");
    EXPECT_EQ(r.values()[1], "16 bit");
    DoubleClickRow(list, 1);
    EXPECT_EQ(r.values()[1], "16 bit") << "BNV encryption keeps the CRC";
    DoubleClickRow(list, 3);
    EXPECT_EQ(r.values()[3], "Disabled");
    EXPECT_EQ(r.values()[1], "16 bit") << "turning BNV off leaves the CRC";
    DoubleClickRow(list, 7); // trusted mode: nothing
    DoubleClickRow(list, 9); // keys without full trust: nothing
    EXPECT_EQ(r.values()[9], kNoKey);
    // BNV is switched back on so that Apply writes its bit along with Level 1 and the CRC.
    DoubleClickRow(list, 3);
    r.Apply();
    // No PIN was entered, so only the block write and the reset go out.
    ASSERT_EQ(r.b.link.sent.size(), 2u);
    // The options byte sits after the two leading request bytes. Level 1, CRC and BNV give 0x01 |
    // 0x40 | 0x04 = 0x45; the table above shows 0x40 alone as 16 bit and 0x04 beside it as BNV
    // enabled.
    EXPECT_EQ(r.b.link.sent[0].tx.at(2 + 56), 0x01 | 0x40 | 0x04);
}

TEST(ConfigOptionsEditor, EnterOnARowActsAsItsDoubleClickAndNeverApplies) {
    EditorRig r;
    r.block = Block(3, 0x00);
    r.Open();
    EnterOnRow(r.list(), 2);
    EXPECT_EQ(r.values()[2], "Level 1") << "the level cycles";
    EnterOnRow(r.list(), 3);
    EXPECT_EQ(r.values()[3], "Enabled");
    EXPECT_EQ(r.values()[1], "16 bit");
    // Enter only edits rows: nothing is sent, the program goes on, and the dialog stays open.
    EXPECT_TRUE(r.b.link.sent.empty()) << "Enter applies nothing";
    EXPECT_EQ(r.b.op.programEnds, 0);
    EXPECT_TRUE(r.dialog->isVisible());
}

TEST(ConfigOptionsEditor, AnAddressPickedIsWrittenAndAPinEnteredGoesFirst) {
    EditorRig r;
    r.Open();
    OnModal<> address("frmSetAddress", [](QDialog* d) {
        auto* combo = d->findChild<QComboBox*>("Combo1");
        // The address dialog opens on the address currently shown.
        EXPECT_EQ(combo->currentText(), "3");
        emit combo->activated(40); // "41"
        d->close();
    });
    DoubleClickRow(r.list(), 0);
    ASSERT_TRUE(address.ran());
    EXPECT_EQ(r.values()[0], "41");
    OnModal<> pin("frmSetPin", [](QDialog* d) {
        d->findChild<QLineEdit*>("txtPinEnter")->setText("0A1B2C3D");
        d->findChild<QPushButton*>("bttnSet")->click();
    });
    DoubleClickRow(r.list(), 5);
    ASSERT_TRUE(pin.ran());
    // Eight stars mask the PIN whatever its digits.
    EXPECT_EQ(r.values()[5], "********");
    EXPECT_TRUE(r.b.cct.Devices[0].pinEntered);
    r.Apply();
    EXPECT_EQ(r.labels(),
              (Strings{"cc_ENTER_PIN_NUMBER", "cct_SET_CONFIG_OPTIONS", "cc_RESET_DEVICE"}));
    // Worked case: "0A1B2C3D" goes out as its digit pairs in reverse, 0x3D 0x2C 0x1B 0x0A, after
    // header 219, before the block write.
    EXPECT_EQ(r.b.link.sent[0].tx, (Bytes{219, 0x3D, 0x2C, 0x1B, 0x0A}));
    // The new address 41 lands at block offset 16, after the two leading request bytes.
    EXPECT_EQ(r.b.link.sent[1].tx.at(2 + 16), 41);
    EXPECT_EQ(r.b.cct.Devices[0].pinText, "0A1B2C3D");
}

// A new PIN is saved for the next start-up only once the device took it; a
// refusal keeps the old one and says so.
TEST(ConfigOptionsEditor, ANewPinIsSavedOnlyWhenTheDeviceTakesIt) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        EditorRig r;
        // The serial number names the settings key, PKEY4711, under which the new PIN is saved.
        r.b.cct.Devices[0].serialNumber = 4711;
        r.b.cct.Devices[0].pinText = "00000000";
        // Header 219 carries the PIN entry, so the NAK refuses the PIN change.
        if (refused) r.byHeader[219] = NakReply();
        r.Open();
        OnModal<> pin("frmSetPin", [](QDialog* d) {
            d->findChild<QLineEdit*>("txtPinEnter")->setText("0A1B2C3D");
            d->findChild<QPushButton*>("bttnSet")->click();
        });
        DoubleClickRow(r.list(), 5);
        ASSERT_TRUE(pin.ran());
        r.Apply();
        ASSERT_FALSE(r.labels().empty());
        EXPECT_EQ(r.labels()[0], "cc_ENTER_PIN_NUMBER");
        const auto saved =
            r.b.settings.values.find(MemorySettings::Key(kProductName, "StartUp", "PKEY4711"));
        if (refused) {
            EXPECT_EQ(saved, r.b.settings.values.end());
            EXPECT_EQ(r.b.cct.Devices[0].pinText, "00000000");
            EXPECT_EQ(r.messages(), Strings{"PIN change refused by the device, not saved"});
        } else {
            ASSERT_NE(saved, r.b.settings.values.end());
            EXPECT_EQ(saved->second, "0A1B2C3D");
            EXPECT_EQ(r.b.cct.Devices[0].pinText, "0A1B2C3D");
            EXPECT_EQ(r.messages(), Strings{});
        }
    }
}

TEST(ConfigOptionsEditor, APinWithdrawnIsNotSentThoughTheMaskStays) {
    EditorRig r;
    r.Open();
    OnModal<> set("frmSetPin", [](QDialog* d) {
        d->findChild<QLineEdit*>("txtPinEnter")->setText("0A1B2C3D");
        d->findChild<QPushButton*>("bttnSet")->click();
    });
    DoubleClickRow(r.list(), 5);
    // Cancelling a second PIN dialog withdraws the PIN, but the row keeps its eight-star mask.
    OnModal<> cancel("frmSetPin",
                     [](QDialog* d) { d->findChild<QPushButton*>("bttnCancel")->click(); });
    DoubleClickRow(r.list(), 5);
    ASSERT_TRUE(cancel.ran());
    EXPECT_EQ(r.values()[5], "********");
    r.Apply();
    // With the PIN withdrawn, Apply starts straight at the block write.
    EXPECT_EQ(r.labels(), (Strings{"cct_SET_CONFIG_OPTIONS", "cc_RESET_DEVICE"}));
}

TEST(ConfigOptionsEditor, FullTrustSwitchesBothKeysAndARefusalIsSaid) {
    const struct {
        const char* name;
        uint8_t nakHeader; // 0: none
        Strings messages;
    } rows[] = {
        {"both taken", 0, {}},
        {"BNV code refused", 137, {"BNV key change refused by the device"}},
        {"DES key refused", 110, {"DES key change refused by the device"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EditorRig r;
        // Trust 255 is full trust, so Apply switches both keys before writing the block.
        r.support = SupportReply(255);
        if (row.nakHeader) r.byHeader[row.nakHeader] = NakReply();
        r.Open();
        // Header 137 switches the BNV code; when that is refused, the store command that follows
        // it is skipped.
        const bool bnvRefused = row.nakHeader == 137;
        r.Apply();
        // Worked case: a refusal on 110 still sends all four commands and only adds its message,
        // while a refusal on 137 leaves three commands before the block write and the reset.
        Strings expected{"cc_SWITCH_ENC_CODE"};
        if (!bnvRefused) expected.push_back("cc_STORE_ENCRYPTION_CODE");
        expected.insert(expected.end(),
                        {"cc_SWITCH_NCRYPT_KEY", "cct_SET_CONFIG_OPTIONS", "cc_RESET_DEVICE"});
        EXPECT_EQ(r.labels(), expected) << "a refused key change does not stop Apply";
        EXPECT_EQ(r.b.link.sent[0].tx, (Bytes{137, 0xA1, 0xB2, 0xC3})) << "the key it has";
        EXPECT_EQ(r.messages(), row.messages);
        EXPECT_EQ(r.b.op.programEnds, 1);
    }
}

TEST(ConfigOptionsEditor, AKeyEditedInFullTrustIsTheOneSent) {
    EditorRig r;
    r.support = SupportReply(255);
    r.Open();
    OnModal<> bnv("frmBNVKey", [](QDialog* d) {
        auto* box = d->findChild<QLineEdit*>("txtKey");
        // "1A2B3C" is the code read from support bytes 6 to 8, shown as the existing comment at
        // SupportReply describes.
        EXPECT_EQ(box->text(), "1A2B3C");
        box->setText("");
        QTest::keyClicks(box, "c0ffee");
        QTest::keyClick(box, Qt::Key_Return);
    });
    DoubleClickRow(r.list(), 9);
    ASSERT_TRUE(bnv.ran());
    // Six stars mask the BNV code once it is edited.
    EXPECT_EQ(r.values()[9], "******");
    r.Apply();
    // Worked case: "c0ffee" is typed in lower case and goes out as digit pairs with the low half
    // first, so "c0" becomes 0x0C, then 0xFF and 0xEE.
    EXPECT_EQ(r.b.link.sent.at(0).tx, (Bytes{137, 0x0C, 0xFF, 0xEE}));
}

TEST(ConfigOptionsEditor, ApplyStopsAtTheFirstUnansweredCommand) {
    const struct {
        uint8_t silent;
        Strings sent;
    } rows[] = {
        {219, {"cc_ENTER_PIN_NUMBER"}},
        {255, {"cc_ENTER_PIN_NUMBER", "cct_SET_CONFIG_OPTIONS"}},
        {1, {"cc_ENTER_PIN_NUMBER", "cct_SET_CONFIG_OPTIONS", "cc_RESET_DEVICE"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.silent));
        EditorRig r;
        r.Open();
        // Setting pinEntered after Open makes Apply begin with the PIN command without opening the
        // PIN dialog.
        r.b.cct.Devices[0].pinEntered = true;
        // Each row silences one header in turn: 219 for the PIN, 255 for the block write, 1 for
        // the reset.
        r.byHeader[row.silent] = std::nullopt;
        r.Apply();
        // Nothing after the silent command is sent, and exactly one message reports it; the
        // program does not end and the dialog stays open for another try.
        EXPECT_EQ(r.labels(), row.sent);
        EXPECT_EQ(r.messages().size(), 1u);
        EXPECT_EQ(r.b.op.programEnds, 0);
        EXPECT_TRUE(r.dialog->isVisible());
    }
}

TEST(ConfigOptionsEditor, AddressZeroIsRefusedBeforeAnythingIsSent) {
    EditorRig r;
    r.block = Block(0, 0x40);
    r.Open();
    EXPECT_EQ(r.values()[0], "0");
    r.Apply();
    // Address 0 is refused before anything is sent, so not even a PIN or key command goes out.
    EXPECT_TRUE(r.b.link.sent.empty());
    EXPECT_EQ(r.messages(), Strings{"ccTalk address must be 1 to 255"});
    EXPECT_EQ(r.b.op.programEnds, 0);
}

TEST(ConfigOptionsEditor, AnOrvexPayoutShowsTrustAndKeysOnly) {
    EditorRig r("ORVEX_PAYOUT");
    r.support = SupportReply(255);
    r.Open();
    // A payout has nine rows: the address, checksum and level values stay blank, and only trust
    // and the two keys are filled.
    EXPECT_EQ(r.values(),
              (Strings{"", "", "", "", "", "Enabled", "", "******", "****************"}));
    // Double-clicks on rows 1 to 3 change nothing for this kind.
    for (int row : {1, 2, 3}) DoubleClickRow(r.list(), row);
    EXPECT_EQ(r.values()[1], "");
    EXPECT_EQ(r.values()[2], "");
    OnModal<> address("frmSetAddress", [](QDialog* d) {
        // The address dialog opens with no entry chosen, because no block was read for a payout.
        EXPECT_EQ(d->findChild<QComboBox*>("Combo1")->currentIndex(), -1);
        d->close();
    });
    DoubleClickRow(r.list(), 0);
    ASSERT_TRUE(address.ran());
    r.Apply();
    // A payout gets no block write: Apply switches the keys and then resets.
    EXPECT_EQ(r.labels(), (Strings{"cc_SWITCH_ENC_CODE", "cc_STORE_ENCRYPTION_CODE",
                                   "cc_SWITCH_NCRYPT_KEY", "cc_RESET_DEVICE"}));
    EXPECT_EQ(r.b.op.programEnds, 1);
}

TEST(ConfigOptionsEditor, NothingLoadedNothingApplied) {
    for (const char* kind : {"ORVEX_HOPPER", "ORVEX_PAYOUT", "Payout"}) {
        SCOPED_TRACE(kind);
        EditorRig r(kind);
        // With the block read silent and no support reply, no rows are built, whatever the device
        // kind.
        r.byHeader[255] = std::nullopt;
        r.support.reset();
        r.Open();
        EXPECT_EQ(r.list()->topLevelItemCount(), 0);
        r.Apply();
        // An empty list makes Apply send nothing at all.
        EXPECT_TRUE(r.b.link.sent.empty());
    }
}

} // namespace
} // namespace tellaro::test
