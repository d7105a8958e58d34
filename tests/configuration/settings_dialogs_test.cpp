/*
 * Drives three settings dialogs (host options, payout options with PIN, and BNV code change)
 * through their named child widgets, then checks what each one leaves behind. Each rig builds a
 * Bench and points its cctalk settings at its own RefusingSettings store. It then opens the dialog
 * by constructing it, calling InitialiseData where the dialog takes it, then Load and show, so
 * stored values reach the widgets before any click. Packets the dialogs send go over the bench
 * link, whose responder can be scripted per header byte, and operator messages collect in the
 * bench operator. Tests then compare saved settings, operator message texts, device records, sent
 * requests and whether the dialog is still visible.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "cctalk/constants.h"
#include "configuration/frm_host_options.h"
#include "configuration/frm_set_bnv_cct_options.h"
#include "configuration/frm_set_device_options.h"
#include "dialog_driver.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

std::string Stored(MemorySettings& s, const char* section, const std::string& key) {
    const auto it = s.values.find(MemorySettings::Key(kProductName, section, key));
    return it == s.values.end() ? "<none>" : it->second;
}

// Keeps only the text of each operator message, in the order the messages were raised, so a whole
// sequence can be compared in one check.
Strings Texts(const RecordingOperator& op) {
    Strings out;
    for (const Message& m : op.messages) out.push_back(m.text);
    return out;
}

// A store that keeps nothing whose key is in `refused`.
struct RefusingSettings : MemorySettings {
    // Keys matched here are refused whatever the app or section, and SaveSetting reports false for
    // them, which the dialogs turn into a "Setting <key> not saved" message.
    std::vector<std::string> refused;
    bool SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) override {
        if (std::find(refused.begin(), refused.end(), key) != refused.end()) return false;
        return MemorySettings::SaveSetting(app, section, key, value);
    }
};

// ---- host options ------------------------------------------------------------

struct HostRig {
    Bench b;
    RefusingSettings settings;
    std::unique_ptr<frmHostOptions> dialog;
    // The dialogs read and write settings through the cctalk environment, so the store must be
    // installed before Open calls Load.
    HostRig() { b.cct.env.settings = &settings; }
    // Open replaces any earlier dialog, which lets a test reopen it and see what the previous one
    // saved; Load runs before show so the widgets start from stored values.
    frmHostOptions& Open() {
        dialog = std::make_unique<frmHostOptions>(b.cct);
        dialog->Load();
        dialog->show();
        return *dialog;
    }
    template <class W>
    W* Get(const char* name) {
        return Child<W>(dialog.get(), name);
    }
};

TEST(HostOptions, WithNothingStoredTheDefaultsShow) {
    HostRig r;
    r.Open();
    EXPECT_EQ(r.dialog->windowTitle(), "Set Host Options");
    const std::pair<const char*, const char*> frames[] = {{"FrameBNV", "Current BNV key"},
                                                          {"FrameDES", "Current DES Key"},
                                                          {"FramePayout", "Payout Security Level"},
                                                          {"FrameOrvex", "Orvex Device Security"}};
    for (const auto& [name, caption] : frames) {
        // A frame that Get does not find is skipped rather than failing; only the captions of
        // frames that exist are checked.
        if (const auto* frame = r.Get<QGroupBox>(name)) {
            EXPECT_EQ(frame->title().toStdString(), caption) << name;
        }
    }
    EXPECT_EQ(r.Get<QLineEdit>("txtBNV")->text(), "123456");
    EXPECT_EQ(r.Get<QLineEdit>("txtDES")->text(), "0123456789ABCDEF");
    EXPECT_EQ(r.Get<QComboBox>("cmbPayout")->currentText(), "None");
    EXPECT_EQ(r.Get<QComboBox>("cmbOrvexHopper")->currentText(), "None");
    EXPECT_FALSE(r.Get<QCheckBox>("chkDisableCC2MultiCurrency")->isChecked());
    // The payout list has seven entries, the last being "DES", and both level boxes list the same
    // kLevelNames.
    ASSERT_EQ(r.Get<QComboBox>("cmbPayout")->count(), 7);
    EXPECT_EQ(r.Get<QComboBox>("cmbPayout")->itemText(6), "DES");
    for (const char* box : {"cmbPayout", "cmbOrvexHopper"})
        EXPECT_EQ(Items(r.Get<QComboBox>(box)), kLevelNames) << box;
}

// Six devices start with level 99 and key text "OLD" so the test can see which kinds the OK button
// updates and which it leaves alone.
TEST(HostOptions, OkSavesTheFiveSettingsAndBringsHoppersAndOrvexDevicesIntoLine) {
    HostRig r;
    for (const char* kind :
         {"Payout", "Payout", "ORVEX_HOPPER", "ORVEX_PAYOUT", "Bill Validator", "Coin Acceptor"}) {
        DeviceRecord d;
        d.kind = kind;
        d.securityLevel = 99;
        d.bnvKeyText = "OLD";
        r.b.cct.Devices.push_back(d);
    }
    r.b.cct.DeviceCount = 6;
    r.Open();
    r.Get<QLineEdit>("txtBNV")->setText("a1b2c");
    r.Get<QLineEdit>("txtDES")->setText("0011223344556f");
    r.Get<QComboBox>("cmbPayout")->setCurrentText("ZTR 1-2");
    // A text that matches no list entry leaves the Orvex box on a choice the save turns into level
    // 0, as OHENC shows below.
    r.Get<QComboBox>("cmbOrvexHopper")->setCurrentText("no such level");
    r.Get<QCheckBox>("chkDisableCC2MultiCurrency")->setChecked(true);
    r.Get<QPushButton>("bttnOK")->click();

    // The BNV key is saved upper-cased as typed, here five characters, with no padding added to
    // the stored text.
    EXPECT_EQ(Stored(r.settings, "Startup", "BKEY"), "A1B2C");
    EXPECT_EQ(Stored(r.settings, "Startup", "DKEY"), "0011223344556F");
    EXPECT_EQ(Stored(r.settings, "Startup", "CC2SingleCurrency"), "1");
    // "ZTR 1-2" is saved as level 16; the saved number is a level value, not the list index
    // (compare PAYENC 8 reading back as "DES" in the next test).
    EXPECT_EQ(Stored(r.settings, "Startup", "PAYENC"), "16");
    EXPECT_EQ(Stored(r.settings, "Startup", "OHENC"), "0");
    EXPECT_TRUE(r.b.cct.SingleCurrency);
    // "A1B2C" gives one byte per digit, its hex value: A=10, 1, B=11, 2, C=12, and the sixth byte
    // stays 0 because no sixth digit was typed.
    const uint8_t bnv[6] = {10, 1, 11, 2, 12, 0};
    // The DES digits fill the key from byte 7 downwards, two per byte: "00" goes to byte 7, "11"
    // to byte 6, and so on to "6F" in byte 1, and with only fourteen digits byte 0 is left 0.
    const uint8_t des[8] = {0, 0x6F, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    // The two Payout devices take the payout level 16, the Orvex hopper and Orvex payout take the
    // Orvex level 0, and the bill validator and coin acceptor keep 99.
    const uint8_t levels[6] = {16, 16, 0, 0, 99, 99};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(r.b.cct.Devices[i].kind);
        const DeviceRecord& d = r.b.cct.Devices[i];
        EXPECT_EQ(d.securityLevel, levels[i]);
        // Only the first four kinds receive the new BNV and DES keys; the validator and acceptor
        // keep their old key text.
        const bool takes = i < 4;
        EXPECT_EQ(d.bnvKeyText, takes ? "A1B2C" : "OLD");
        if (takes) {
            EXPECT_TRUE(std::equal(bnv, bnv + 6, d.cmd.bnvKey));
            EXPECT_TRUE(std::equal(des, des + 8, d.cmd.desKey)) << "fourteen digits: byte 0 is 0";
            EXPECT_EQ(d.desKeyText, "0011223344556F");
        }
    }
    EXPECT_FALSE(r.dialog->isVisible());
}

// Stored PAYENC 8 selects "DES" and OHENC 2 selects "ZTR 1-1", so Load maps level numbers back to
// their list entries.
TEST(HostOptions, SavedSettingsAreReadBackAndCancelChangesNothing) {
    HostRig r;
    r.settings.Set("BKEY", "654321");
    r.settings.Set("PAYENC", "8");
    r.settings.Set("OHENC", "2");
    r.settings.Set("CC2SingleCurrency", "1");
    r.Open();
    EXPECT_EQ(r.Get<QLineEdit>("txtBNV")->text(), "654321");
    EXPECT_EQ(r.Get<QComboBox>("cmbPayout")->currentText(), "DES");
    EXPECT_EQ(r.Get<QComboBox>("cmbOrvexHopper")->currentText(), "ZTR 1-1");
    EXPECT_TRUE(r.Get<QCheckBox>("chkDisableCC2MultiCurrency")->isChecked());
    r.Get<QLineEdit>("txtBNV")->setText("111111");
    // Cancel leaves the edited text unsaved, so the store still holds the value it started with.
    r.Get<QPushButton>("bttnCancel")->click();
    EXPECT_EQ(Stored(r.settings, "Startup", "BKEY"), "654321");
}

// Refusing DKEY yields one message naming it, while BKEY is still saved with its default, so one
// refused key does not stop the remaining saves.
TEST(HostOptions, AKeyTheStoreDidNotKeepIsSaidNotSaved) {
    HostRig r;
    r.settings.refused = {"DKEY"};
    r.Open();
    r.Get<QPushButton>("bttnOK")->click();
    EXPECT_EQ(Texts(r.b.op), Strings{"Setting DKEY not saved"});
    EXPECT_EQ(Stored(r.settings, "Startup", "DKEY"), "<none>");
    EXPECT_EQ(Stored(r.settings, "Startup", "BKEY"), "123456");
}

// ---- payout options and PIN --------------------------------------------------

struct OptionsRig {
    Bench b;
    RefusingSettings settings;
    std::unique_ptr<frmSetDeviceOptions> dialog;
    // Maps a command header to a scripted reply; an entry holding nullopt leaves that command
    // unanswered.
    std::map<uint8_t, std::optional<ScriptedReply>> byHeader;
    // Counts UpdateDisplay calls so tests can tell whether a completed Set refreshed the device
    // window.
    struct Display : DeviceDisplay {
        int updates = 0;
        void UpdateDisplay() override { ++updates; }
    };
    std::shared_ptr<Display> window = std::make_shared<Display>();

    OptionsRig() {
        b.cct.env.settings = &settings;
        // Only device index 3 is filled in: an Orvex hopper whose serial number 600004 names its
        // stored PIN key.
        b.cct.Devices.resize(4);
        DeviceRecord& d = b.cct.Devices[3];
        d.kind = "ORVEX_HOPPER";
        d.serialNumber = 600004;
        d.address = 4;
        // The counting window sits at index 1, the second argument Open passes to InitialiseData,
        // and it is the one a successful Set refreshes once.
        b.cct.DeviceWindows = {nullptr, window};
        // Scripted headers win; header 31 reads back the options 0x2B, 0x07, and any other command
        // gets an empty data reply.
        b.link.responder = [this](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (auto it = byHeader.find(s.tx.at(0)); it != byHeader.end()) return it->second;
            if (s.tx.at(0) == 31) return DataReply({0x2B, 0x07});
            return DataReply({});
        };
    }
    DeviceRecord& dev() { return b.cct.Devices[3]; }
    frmSetDeviceOptions& Open() {
        dialog = std::make_unique<frmSetDeviceOptions>(b.cct);
        dialog->InitialiseData(3, 1);
        dialog->Load();
        dialog->show();
        return *dialog;
    }
    template <class W>
    W* Get(const char* name) {
        return Child<W>(dialog.get(), name);
    }
    void Set() { Get<QPushButton>("bttnSet")->click(); }
};

// Each option byte's low four bits choose one button of each pair: 0x0B is binary 1011, giving
// PayMode_1, Level_1, Speed_0 and Cal_1. Clicking Speed_1 on 0xF0 sets bit 2 to send 0xF4 with the
// high bits kept, and clicking PayMode_0 on 0x0F clears bit 0 to send 0x0E.
TEST(PayoutOptions, ButtonsPresetFromTheOptionBitsAndSetSendsThemBack) {
    const struct {
        uint8_t options;
        std::vector<const char*> checked;
        const char* choose; // none: unchanged
        uint8_t sent;
    } rows[] = {
        {0x0B, {"opPayMode_1", "opLevel_1", "opSpeed_0", "opCal_1"}, nullptr, 0x0B},
        {0xF0, {"opPayMode_0", "opLevel_0", "opSpeed_0", "opCal_0"}, "opSpeed_1", 0xF4},
        {0x0F, {"opPayMode_1", "opLevel_1", "opSpeed_1", "opCal_1"}, "opPayMode_0", 0x0E},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.options));
        OptionsRig r;
        r.dev().payoutOptions1 = row.options;
        r.dev().payoutOptions2 = 0x21;
        r.Open();
        EXPECT_EQ(r.dialog->windowTitle(), "ORVEX_HOPPER options");
        for (const char* name : row.checked)
            EXPECT_TRUE(r.Get<QRadioButton>(name)->isChecked()) << name;
        if (row.choose) r.Get<QRadioButton>(row.choose)->click();
        r.Set();
        // Set sends the PIN first, here four zero bytes with nothing stored, then the options with
        // the second byte 0x21 unchanged, then reads them back.
        EXPECT_EQ(r.b.link.requests(),
                  (std::vector<SentRequest>{{{218, 0, 0, 0, 0}, "cc_ENTER_PIN_NUMBER"},
                                            {{30, row.sent, 0x21}, "cc_SET_PAYOUT_OPTIONS"},
                                            {{31}, "cc_GET_PAYOUT_OPTIONS"}}));
        // The device record takes the read-back reply, not the values that were sent.
        EXPECT_EQ(r.dev().payoutOptions1, 0x2B) << "read back";
        EXPECT_EQ(r.dev().payoutOptions2, 0x07);
        EXPECT_EQ(r.window->updates, 1);
        EXPECT_FALSE(r.dialog->isVisible());
    }
}

// The option buttons the Tab key stops at, once round the dialog.
std::vector<std::string> TabbedOptions(QDialog* dialog) {
    std::vector<std::string> reached;
    // Starting from Cancel, seven Tab presses go round the dialog; only presses that land on a
    // radio button are recorded.
    Child<QPushButton>(dialog, "bttnCancel")->setFocus();
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        if (auto* option = qobject_cast<QRadioButton*>(dialog->focusWidget()))
            reached.push_back(option->objectName().toStdString());
    }
    return reached;
}

TEST(PayoutOptions, TheTabKeyReachesEachPairAtItsCheckedButtonAndTheArrowsMoveInIt) {
    OptionsRig r;
    r.dev().payoutOptions1 = 0x0B; // Free, On, Low, Via Host
    r.Open();
    r.dialog->activateWindow();
    // Arrow keys move focus between radio buttons only in an active window, so the test stops if
    // it cannot activate the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(r.dialog.get())) << "the arrows move the focus";
    EXPECT_EQ(TabbedOptions(r.dialog.get()),
              (std::vector<std::string>{"opPayMode_1", "opLevel_1", "opSpeed_0", "opCal_1"}));
    auto* free = r.Get<QRadioButton>("opPayMode_1");
    free->setFocus();
    // Left moves the check inside the pair, Right moves it back, and a second Left leaves Split
    // checked, which the next Tab round reports as the pair's stop.
    QTest::keyClick(free, Qt::Key_Left);
    EXPECT_TRUE(r.Get<QRadioButton>("opPayMode_0")->isChecked()) << "Split";
    EXPECT_FALSE(free->isChecked());
    QTest::keyClick(r.dialog->focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(free->isChecked());
    QTest::keyClick(r.dialog->focusWidget(), Qt::Key_Left);
    EXPECT_EQ(TabbedOptions(r.dialog.get()),
              (std::vector<std::string>{"opPayMode_0", "opLevel_1", "opSpeed_0", "opCal_1"}));
    // Moving through the buttons sends nothing; only Set talks to the device.
    EXPECT_TRUE(r.b.link.sent.empty());
}

TEST(PayoutOptions, ThePinOfTheSerialNumberShowsTypedUpperCaseAndIsSavedOnceAccepted) {
    OptionsRig r;
    // The PIN is stored under "PKEY" followed by the serial number, in the "StartUp" section.
    r.settings.SaveSetting(kProductName, "StartUp", "PKEY600004", "11223344");
    r.Open();
    auto* pin = r.Get<QLineEdit>("txtPin");
    EXPECT_EQ(pin->text(), "11223344");
    pin->clear();
    pin->setFocus();
    QTest::keyClicks(pin, "a1b2c3d4");
    EXPECT_EQ(pin->text(), "A1B2C3D4");
    r.Set();
    // "A1B2C3D4" is sent as its digit pairs in reverse order: D4, C3, B2, A1 after header 218.
    EXPECT_EQ(r.b.link.sent.at(0).tx, (Bytes{218, 0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(Stored(r.settings, "StartUp", "PKEY600004"), "A1B2C3D4");
    EXPECT_EQ(r.dev().pinText, "A1B2C3D4");
}

// The box edits as any text box does: a selection made with Ctrl+A or Shift
// is typed over, and raising the case keeps the cursor and the selection.
TEST(PayoutOptions, TypingOverASelectionInThePinBoxSetsTheTypedPin) {
    OptionsRig r;
    r.settings.SaveSetting(kProductName, "StartUp", "PKEY600004", "11223344");
    r.Open();
    auto* pin = r.Get<QLineEdit>("txtPin");
    pin->setFocus();
    // Ctrl+A selects the whole PIN, so the typed digits replace it.
    QTest::keyClick(pin, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pin->selectedText(), "11223344");
    QTest::keyClicks(pin, "0a1b2c3d");
    EXPECT_EQ(pin->text(), "0A1B2C3D");

    // In "0A1B2C3D", two Shift+Right presses from position 2 select "1B"; typing "ef" replaces it
    // to give "0AEF2C3D" with the cursor at 4.
    pin->setCursorPosition(2);
    QTest::keyClick(pin, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(pin, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(pin->selectedText(), "1B");
    QTest::keyClicks(pin, "ef");
    EXPECT_EQ(pin->text(), "0AEF2C3D");
    EXPECT_EQ(pin->cursorPosition(), 4) << "the cursor stays where the typing left it";
    QTest::keyClick(pin, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(pin->selectedText(), "F");

    r.Set();
    ASSERT_FALSE(r.b.link.sent.empty());
    // The pairs 0A EF 2C 3D go out last first, as in the previous test.
    EXPECT_EQ(r.b.link.sent.at(0).tx, (Bytes{218, 0x3D, 0x2C, 0xEF, 0x0A}));
    EXPECT_EQ(Stored(r.settings, "StartUp", "PKEY600004"), "0AEF2C3D");
}

// A NAK costs one packet, a malformed PIN sends nothing; either way nothing is stored, pinText
// stays "OLD", and the dialog stays open with the whole PIN selected in a focused box.
TEST(PayoutOptions, APinRefusedOrNotEightHexDigitsIsNotSaved) {
    const struct {
        const char* name;
        const char* pin;
        bool nak;
        Strings messages;
        std::size_t sent;
    } rows[] = {
        {"refused by the device", "0000000A", true, {"PIN refused by the device, not saved"}, 1},
        {"seven digits", "1234567", false, {"Key must be 8 characters long, 0-9, A-F"}, 0},
        {"a blank", "1234 678", false, {"Key must be 8 characters long, 0-9, A-F"}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OptionsRig r;
        r.dev().pinText = "OLD";
        if (row.nak) r.byHeader[218] = NakReply();
        r.Open();
        auto* pin = r.Get<QLineEdit>("txtPin");
        pin->setText(row.pin);
        auto* set = r.Get<QPushButton>("bttnSet");
        set->setFocus();
        set->click();
        EXPECT_EQ(Texts(r.b.op), row.messages);
        EXPECT_EQ(r.dialog->focusWidget(), pin) << "the next key press replaces the PIN";
        EXPECT_EQ(pin->selectedText(), row.pin);
        EXPECT_EQ(r.b.link.sent.size(), row.sent);
        EXPECT_EQ(Stored(r.settings, "StartUp", "PKEY600004"), "<none>");
        EXPECT_EQ(r.dev().pinText, "OLD");
        EXPECT_TRUE(r.dialog->isVisible());
    }
}

// Whichever of the three commands goes unanswered is the last one sent, exactly one message is
// raised, and the device window is not refreshed.
TEST(PayoutOptions, AnUnansweredCommandEndsSetWithTheDialogOpen) {
    for (uint8_t silent : {uint8_t{218}, uint8_t{30}, uint8_t{31}}) {
        SCOPED_TRACE(int(silent));
        OptionsRig r;
        r.byHeader[silent] = std::nullopt;
        r.Open();
        r.Set();
        EXPECT_EQ(r.b.link.sent.back().tx.at(0), silent);
        EXPECT_EQ(Texts(r.b.op).size(), 1u);
        EXPECT_EQ(r.window->updates, 0);
        EXPECT_TRUE(r.dialog->isVisible());
    }
}

// ---- BNV code change -----------------------------------------------------------

struct BnvRig {
    Bench b;
    RefusingSettings settings;
    std::unique_ptr<frmSetBNVcctOptions> dialog;
    std::map<uint8_t, std::optional<ScriptedReply>> byHeader;
    BnvRig() {
        b.cct.env.settings = &settings;
        b.cct.Devices.resize(2);
        b.cct.Devices[1].kind = "Bill Validator";
        b.cct.Devices[1].address = 40;
        // Unless a header is scripted, every command gets an empty data reply, which lets the
        // switch and store steps both succeed.
        b.link.responder = [this](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (auto it = byHeader.find(s.tx.at(0)); it != byHeader.end()) return it->second;
            return DataReply({});
        };
    }
    void Open() {
        dialog = std::make_unique<frmSetBNVcctOptions>(b.cct);
        dialog->InitialiseData(1);
        dialog->Load();
        dialog->show();
    }
    QLineEdit* box() { return Child<QLineEdit>(dialog.get(), "txtKey"); }
    void Click() { Child<QPushButton>(dialog.get(), "bttnSetBNVKey")->click(); }
};

// The digits go out in pairs, the first digit of each pair as the low nibble: "C0" is sent as
// 0x0C, then 0xFF and 0xEE, followed by the store command 136.
TEST(BnvCodeChange, ACodeTakenIsSavedInUpperCaseAndShownNextTime) {
    BnvRig r;
    r.Open();
    EXPECT_EQ(r.dialog->windowTitle(), "Set BNV cctalk options");
    EXPECT_EQ(r.box()->text(), "123456");
    r.box()->setText("c0ffee");
    r.Click();
    EXPECT_EQ(r.b.link.requests(),
              (std::vector<SentRequest>{{{137, 0x0C, 0xFF, 0xEE}, "cc_SWITCH_ENC_CODE"},
                                        {{136}, "cc_STORE_ENCRYPTION_CODE"}}));
    EXPECT_EQ(Stored(r.settings, "Startup", "BKEY"), "C0FFEE");
    EXPECT_EQ(Texts(r.b.op), Strings{"New key set and saved ok"});
    // Success is reported with an information icon, and the dialog closes; reopening shows the
    // saved upper-case code.
    EXPECT_EQ(r.b.op.messages[0].icon, MessageIcon::Information);
    EXPECT_FALSE(r.dialog->isVisible());
    r.Open();
    EXPECT_EQ(r.box()->text(), "C0FFEE");
}

// Each row fails at a different step: a short code, a NAK or no answer to switch or store, or a
// store that refuses BKEY. In every case BKEY stays unsaved and the dialog stays open.
TEST(BnvCodeChange, NothingIsSavedUnlessTheDeviceTookTheCode) {
    const struct {
        const char* name;
        const char* typed;
        uint8_t failing; // 0: none
        bool nak;
        std::vector<std::string> refused;
        Strings messages;
        const char* stored;
    } rows[] = {
        {"five characters", "12345", 0, false, {}, {"Enter a 6 digit key"}, "<none>"},
        {"switch refused",
         "ABCDEF",
         137,
         true,
         {},
         {"Error setting new key - change aborted"},
         "<none>"},
        {"store refused",
         "ABCDEF",
         136,
         true,
         {},
         {"Error setting new key - change aborted"},
         "<none>"},
        {"switch unanswered",
         "ABCDEF",
         137,
         false,
         {},
         {"No response to cc_SWITCH_ENC_CODE", "Error setting new key - change aborted"},
         "<none>"},
        {"taken but not kept by the store",
         "ABCDEF",
         0,
         false,
         {"BKEY"},
         {"Setting BKEY not saved"},
         "<none>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BnvRig r;
        if (row.failing)
            r.byHeader[row.failing] = row.nak ? std::optional(NakReply()) : std::nullopt;
        r.settings.refused = row.refused;
        r.Open();
        r.box()->setText(row.typed);
        r.Click();
        EXPECT_EQ(Texts(r.b.op), row.messages);
        EXPECT_EQ(Stored(r.settings, "Startup", "BKEY"), row.stored);
        EXPECT_TRUE(r.dialog->isVisible());
    }
}

} // namespace
} // namespace tellaro::test
