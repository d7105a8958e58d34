// What a start-up leaves in the status window to be read stays there: Run
// does not close it, and the next start-up that has nothing to tell does.
#include <QAction>
#include <QLabel>
#include <gtest/gtest.h>

#include "console/frm_status.h"
#include "running_console.h"

namespace tellaro::test {
namespace {

// An Orvex hopper whose PIN is not the one the console holds for it.
constexpr const char* kBus = R"(
[device]
kind = Coin Acceptor
address = 2
checksum = 8bit
interface = CCT
coins = 1:EU010A

[device]
kind = ORVEX_HOPPER
address = 5
checksum = crc
manufacturer = ORX
product_code = OH-3
comms_revision = 1 2 0
interface = CC2
serial = 4711
denominations = 100:EUR:payout:180 200:EUR:payout:120
min_payouts = EUR:100
pin = 1A2B3C4D
)";

const QString kPinRefused = " PIN refused: the stored PIN is not the device's";

TEST(StatusWindowOnSim, WhatStartUpLeftToReadStaysUntilAStartUpWithNothingToTell) {
    RunningConsole run(kBus);
    ASSERT_TRUE(run.served.ok());
    soak::Console& console = run.console;
    auto press = [&](const char* name) { run.Press(name); };
    auto statusShown = [&]() -> QString {
        auto* status = run.form.findChild<frmStatus*>("frmStatus");
        return status && status->parentWidget()->isVisible() ? status->lblStatus->text()
                                                             : QString();
    };

    press("StartSystem");
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    EXPECT_TRUE(statusShown().contains("ORVEX_HOPPER found at address 5\r\n" + kPinRefused))
        << statusShown().toStdString();

    press("Run");
    ASSERT_TRUE(console.cct.RunFlag) << console.Messages();
    EXPECT_TRUE(statusShown().contains(kPinRefused)) << "Run leaves it to be read";
    press("Halt");

    // The device's own PIN stored: the next start-up has nothing to tell.
    console.settings.SaveSetting(kProductName, "StartUp", "PKEY4711", "1A2B3C4D");
    press("mnuRunSystem"); // the toolbar's Start-up is off while halted
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    EXPECT_EQ(console.cct.Devices.at(1).pinText, "1A2B3C4D") << "a second start-up ran";
    EXPECT_EQ(statusShown().toStdString(), "") << "closed once start-up ends";
}

} // namespace
} // namespace tellaro::test
