// The program's windows against the simulated bus over the real link
// library: Start-up, Run, a hopper payout filed in the system pay window and
// paid by the engine, and the labels of the hopper's row.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "console/mdi_form1.h"
#include "tests/soak/soak_rig.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

constexpr const char* kBus = R"(
[device]
kind = Payout
address = 3
checksum = 8bit
manufacturer = TLR
product_code = OC200
comms_revision = 1 4 6
software_revision = OC2.11
serial = 230002
interface = CCT
coin = EU100A
rate = 1000
level = 500
)";

QLabel* Label(MDIForm1& form, const char* name) { return form.findChild<QLabel*>(name); }

TEST(WindowsOnTheSimulator, StartUpRunAndAHopperPayout) {
    ServedBus served(kBus);
    ASSERT_TRUE(served.ok());
    TempDir folder;
    served.NameAsCom1(folder.path() / "serialcomm");

    soak::Console console;
    MDIForm1 form(console.cct, folder.str());
    console.cct.env.packetLog = &form;
    form.show();

    form.findChild<QAction*>("StartSystem")->trigger();
    ASSERT_TRUE(console.cct.SystemStarted) << ::testing::PrintToString(console.op.firstMessages);
    ASSERT_EQ(console.cct.PayRowCount, 1);
    EXPECT_EQ(Label(form, "lblDevice_0")->text(), "Payout");
    EXPECT_EQ(Label(form, "lblID_0")->text(), "EU100A");
    EXPECT_EQ(Label(form, "lblAddress_0")->text(), "3");

    form.findChild<QAction*>("Run")->trigger();
    ASSERT_TRUE(console.cct.RunFlag);
    ASSERT_TRUE(WaitFor([&] { return Label(form, "lblStatus_0")->text() == "Ready"; }, 5000))
        << Label(form, "lblStatus_0")->text().toStdString();

    QLineEdit* qty = form.findChild<QLineEdit*>("txtPay_0");
    ASSERT_NE(qty, nullptr);
    ASSERT_TRUE(WaitFor([&] { return qty->isVisible(); }, 3000));
    qty->setText("3");
    form.findChild<QPushButton*>("bttnPay")->click();
    EXPECT_TRUE(console.cct.SystemPayRequest || console.cct.Devices[0].coinsToPay == 3);

    // The engine pays; the hopper's row shows the payout done.
    ASSERT_TRUE(WaitFor([&] { return Label(form, "lblLastPaid_0")->text() == "3"; }, 10000))
        << Label(form, "lblLastPaid_0")->text().toStdString();
    EXPECT_EQ(Label(form, "lblEvCount_0")->text(), "0");
    EXPECT_EQ(Label(form, "lblUnPaid_0")->text(), "0");
    EXPECT_TRUE(WaitFor([&] { return Label(form, "lblStoredLevel_0")->text() == "497"; }, 3000))
        << Label(form, "lblStoredLevel_0")->text().toStdString();
    EXPECT_EQ(console.op.messages, 0u) << ::testing::PrintToString(console.op.firstMessages);

    form.findChild<QAction*>("Halt")->trigger();
    EXPECT_FALSE(console.cct.RunFlag);
}

} // namespace
} // namespace tellaro::test
