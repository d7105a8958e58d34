// The main window's configuration menus: the device picker in its two modes,
// found by discovery first when nothing was started, and the host options;
// the picker's menu item follows the run state and the devices found.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>

#include "cctalk/constants.h"
#include "console/frm_status.h"
#include "tests/support/on_modal.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

// A hopper, a coin acceptor and a note recycler, in this table order.
struct ConfigMenusTest : WindowTest {
    ConfigMenusTest() {
        bus.Add(3, kind::Payout);
        bus.Add(2, kind::CoinAcceptor);
        // The bill validator at 40 is given "CC4", unlike the other two devices.
        bus.Add(40, kind::BillValidator, "CC4");
    }
    // Opens the picker through `item`; the rows it listed (kind and address)
    // and its mode's dispatch seen through a coin acceptor's row.
    std::vector<std::string> PickerRows(const char* item, bool* shown = nullptr) {
        std::vector<std::string> rows;
        // The callback runs while the picker is shown and rejects it, so trigger returns;
        // read.ran() stays false if no picker appeared.
        OnModal<> read("frmSelectConfig", Acts::WhileShown, [&](QDialog* picker) {
            EXPECT_EQ(picker->windowTitle(), "Select connected device for configuration");
            EXPECT_TRUE(picker->isModal());
            auto* lv1 = picker->findChild<QTreeWidget*>("lv1");
            for (int i = 0; i < lv1->topLevelItemCount(); ++i)
                rows.push_back(lv1->topLevelItem(i)->text(0).toStdString() + "@" +
                               lv1->topLevelItem(i)->text(2).toStdString());
            picker->reject();
        });
        Action(item)->trigger();
        if (shown) *shown = read.ran();
        return rows;
    }
};

// The fake bus's order is expected both from discovery and from the table after a start-up.
const std::vector<std::string> kRows{"Payout@3", "Coin Acceptor@2", "Bill Validator@40"};

TEST_F(ConfigMenusTest, MenusStandWithTheirCaptionsAndTheHostMenuInTheBar) {
    Open();
    const char* const items[][2] = {{"mnuHopperOptions", "&Set Device Configuration Options"},
                                    {"mnuSetInterface", "Set Device &Interface"},
                                    {"mnuHostOptions", "Host &Options"}};
    for (const auto& [name, caption] : items) {
        EXPECT_EQ(Action(name)->text(), caption);
        // Before any start-up, all three items are enabled.
        EXPECT_TRUE(Action(name)->isEnabled()) << name << " before any start-up";
    }
    EXPECT_EQ(Find<QMenu>("mnuHost")->title(), "H&ost");
    EXPECT_TRUE(Find<QMenu>("mnuUtilites")->actions().contains(Action("mnuHopperOptions")));
    EXPECT_TRUE(Find<QMenu>("mnuUtilites")->actions().contains(Action("mnuSetInterface")));
}

TEST_F(ConfigMenusTest, BeforeAnyStartUpDiscoveryRunsFirstAndThePickerOpensOnItsDevices) {
    Open();
    // Both menu items open the same picker with the same rows.
    for (const char* item : {"mnuHopperOptions", "mnuSetInterface"}) {
        SCOPED_TRACE(item);
        bool shown = false;
        EXPECT_EQ(PickerRows(item, &shown), kRows);
        EXPECT_TRUE(shown);
        // Discovery alone: its status window stays, no window of a device
        // opens and the system counts as not started.
        EXPECT_FALSE(b.cct.SystemStarted);
        const auto* status = Find<frmStatus>("frmStatus");
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->isVisible());
        EXPECT_EQ(Find<QWidget>("frmSystemPay"), nullptr);
        // Discovery leaves the toolbar in its loaded state, not started or running.
        EXPECT_EQ(Toolbar(), kLoaded);
    }
    EXPECT_TRUE(b.op.messages.empty()) << ::testing::PrintToString(Messages());
}

TEST_F(ConfigMenusTest, ADiscoveryThatFailsOpensNoPicker) {
    // A new bus with no devices is served on the link in place of the one built by the
    // constructor.
    bus = FakeBus(); // nobody answers
    bus.Serve(b.link);
    Open();
    bool shown = true;
    PickerRows("mnuHopperOptions", &shown);
    EXPECT_FALSE(shown);
    // The failed discovery gives one message and no picker.
    EXPECT_EQ(Messages(), std::vector<std::string>{"No system com port for ccTalk found"});
}

TEST_F(ConfigMenusTest, AfterAStartUpThePickerListsTheTableWithoutAnotherDiscovery) {
    Open();
    Press("StartSystem");
    ASSERT_TRUE(b.cct.SystemStarted);
    // The packet count taken before the picker opens shows that listing from the table sends
    // nothing.
    const std::size_t sent = b.link.sent.size();
    EXPECT_EQ(PickerRows("mnuSetInterface"), kRows);
    EXPECT_EQ(b.link.sent.size(), sent) << "the picker sends nothing";
}

TEST_F(ConfigMenusTest, TheConfigurationItemFollowsTheRunStateWhenADeviceIsConfigurable) {
    Open();
    Press("StartSystem");
    ASSERT_TRUE(b.cct.ConfigurableDevicePresent);
    EXPECT_TRUE(Action("mnuHopperOptions")->isEnabled());
    Press("Run");
    ASSERT_EQ(Toolbar(), kRunning);
    // Only the configuration item turns off while running; the other two stay on, and Halt turns
    // it back on.
    EXPECT_FALSE(Action("mnuHopperOptions")->isEnabled());
    EXPECT_TRUE(Action("mnuSetInterface")->isEnabled());
    EXPECT_TRUE(Action("mnuHostOptions")->isEnabled());
    Press("Halt");
    EXPECT_TRUE(Action("mnuHopperOptions")->isEnabled());
}

TEST_F(ConfigMenusTest, WithoutAConfigurableDeviceTheConfigurationItemIsOff) {
    // Without the Payout at 3, start-up finds no configurable device.
    bus.Remove(3);
    Open();
    Press("StartSystem");
    ASSERT_TRUE(b.cct.SystemStarted);
    EXPECT_FALSE(b.cct.ConfigurableDevicePresent);
    // Halt, Run, then Halt: the item stays off in every state, while the interface item stays on.
    for (bool run : {false, true, false}) {
        Press(run ? "Run" : "Halt");
        EXPECT_FALSE(Action("mnuHopperOptions")->isEnabled()) << run;
        EXPECT_TRUE(Action("mnuSetInterface")->isEnabled()) << run;
    }
}

TEST_F(ConfigMenusTest, HostOptionsOpenModalAndOkSavesWhatTheyShow) {
    Open();
    OnModal<> host("frmHostOptions", Acts::WhileShown, [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Set Host Options");
        EXPECT_TRUE(d->isModal());
        d->findChild<QComboBox*>("cmbOrvexHopper")->setCurrentText("Level 1");
        d->findChild<QCheckBox*>("chkDisableCC2MultiCurrency")->setChecked(true);
        d->findChild<QPushButton*>("bttnOK")->click();
    });
    Action("mnuHostOptions")->trigger();
    EXPECT_TRUE(host.ran());
    // The level is saved as OHENC "1" and the checkbox as CC2SingleCurrency "1", and
    // SingleCurrency takes effect without a new start-up.
    EXPECT_EQ(b.settings.GetSetting(kProductName, "Startup", "OHENC", ""), "1");
    EXPECT_EQ(b.settings.GetSetting(kProductName, "Startup", "CC2SingleCurrency", ""), "1");
    EXPECT_TRUE(b.cct.SingleCurrency);
}

} // namespace
} // namespace tellaro::test
