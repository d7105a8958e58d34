// Run and Halt against the simulated bus over the real link library: Run
// enables every device that answers and polls while one is off the line,
// which is enabled once it answers again; Halt's and Run's notices stand in
// a frame the operator can close; a request is offered only while the
// system runs and none left at Halt goes out at the next Run; and each tick
// comes a whole interval after the one before it ended.
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "console/frm_status.h"
#include "running_console.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

using Sends = RunningConsole::Sends;

// A coin acceptor, a hopper and a bill validator, in this table order and so
// in the rows of the system pay window.
constexpr const char* kBus = R"(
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

[device]
kind = Bill Validator
address = 40
comms_revision = 1 4 6
interface = CCT
bills = 1:EU0005A
scaling = EU:100:2
)";

constexpr int kWaitMs = 10000;

frmStatus* StatusWindow(MDIForm1& form) { return form.findChild<frmStatus*>("frmStatus"); }

// The status window stands in a frame with a title, below which its text
// begins, and the operator can close it.
void ExpectFramedAndClosable(MDIForm1& form, const char* title) {
    frmStatus* status = StatusWindow(form);
    ASSERT_NE(status, nullptr);
    auto* frame = qobject_cast<QMdiSubWindow*>(status->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(frame->windowTitle(), title);
    EXPECT_GT(status->geometry().top(), 0) << "a title bar above the text";
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(frame->isVisible());
}

std::string StatusText(MDIForm1& form) {
    frmStatus* status = StatusWindow(form);
    return status ? status->lblStatus->text().toStdString() : "<no status window>";
}

// The validator goes off the line and Halt inhibits the others. Run then
// enables the acceptor and the hopper and polls them, shows no box, and
// names the validator; the coins inserted are read, and the validator is
// enabled once it answers again.
TEST(RunHaltOnSim, RunEnablesEveryDeviceThatAnswersAndTheSilentOneOnceItAnswers) {
    RunningConsole run(kBus);
    ASSERT_TRUE(run.served.ok());
    ASSERT_TRUE(run.StartAndRun()) << run.console.Messages();
    MDIForm1& form = run.form;
    run.served.bus().SetFault(40, ccsim::Fault{}); // silent to every command
    ASSERT_TRUE(WaitFor([&] { return run.Text("lblStatus_2") == "No response"; }, kWaitMs))
        << run.Text("lblStatus_2");
    EXPECT_EQ(run.ToolTip("lblStatus_2"), "No response to cc_READ_BUFFERED_BILL_EVENTS");
    run.Press("Halt");
    ASSERT_FALSE(run.console.cct.RunFlag);
    ASSERT_NO_FATAL_FAILURE(ExpectFramedAndClosable(form, "Halt"));

    const std::size_t before = run.sent.size();
    run.Press("Run");
    EXPECT_EQ(run.console.op.messages, 0u) << run.console.Messages();
    EXPECT_TRUE(run.console.cct.RunFlag);
    EXPECT_TRUE(run.Action("Halt")->isEnabled());
    EXPECT_FALSE(run.Action("Run")->isEnabled());
    EXPECT_TRUE(form.findChild<QTimer*>("tmrSystem")->isActive());
    EXPECT_EQ(run.Sent(2, 228, before), (Sends{{228, 1}}));
    EXPECT_EQ(run.Sent(3, 164, before), (Sends{{164, 165}}));
    EXPECT_EQ(run.Sent(40, 231, before), (Sends{{231, 255, 255}})) << "tried";
    EXPECT_TRUE(run.Sent(40, 228, before).empty()) << "its enable ends at the unanswered mask";
    EXPECT_EQ(run.Text("lblStatus_2"), "No response");
    EXPECT_EQ(run.ToolTip("lblStatus_2"), "No response to cc_MODIFY_INHIBIT_STATUS");
    EXPECT_EQ(StatusText(form), "Running. These devices did not answer and are enabled once they "
                                "answer:\r\n Bill Validator at address 40: No response to "
                                "cc_MODIFY_INHIBIT_STATUS");
    ASSERT_NO_FATAL_FAILURE(ExpectFramedAndClosable(form, "Run"));

    // Six coins while the validator is still off the line: each is read.
    for (int k = 0; k < 6; ++k)
        ASSERT_TRUE(run.served.bus().QueueEvent(2, ccsim::Event{ccsim::Event::Kind::Credit, 1, 1}));
    EXPECT_TRUE(WaitFor([&] { return run.Text("lblCreditAdded") == "0.60"; }, kWaitMs))
        << run.Text("lblCreditAdded");
    EXPECT_TRUE(run.Sent(40, 228, before).empty());

    // Back on the line: its first answered poll brings its enable.
    run.served.bus().ClearFaults();
    EXPECT_TRUE(WaitFor([&] { return !run.Sent(40, 228, before).empty(); }, kWaitMs));
    EXPECT_EQ(run.Sent(40, 228, before), (Sends{{228, 1}}));
    EXPECT_GE(run.served.server().PacketsReceived(40, 228), 2u) << "enabled at the first Run too";
    EXPECT_TRUE(WaitFor([&] { return run.Text("lblStatus_2") == "Ready "; }, kWaitMs))
        << run.Text("lblStatus_2");
    EXPECT_EQ(run.Text("stb1_1"), "") << "every device answers";
    EXPECT_EQ(run.console.op.messages, 0u) << run.console.Messages();
    run.Press("Halt");
}

// The headers of the system pay menu's requests to a hopper: emergency stop,
// reset, empty (both forms) and the dispense of a Pay.
constexpr uint8_t kRequestHeaders[] = {172, 1, 24, 206, 167};

// Opens the system pay menu on the hopper's row.
QMenu* HopperMenu(RunningConsole& run) {
    QTest::mouseClick(run.form.findChild<QLabel*>("lblDevice_1"), Qt::RightButton);
    auto* menu = run.form.findChild<QMenu*>("mnuSystem");
    menu->hide();
    return menu;
}

// Halted, the system pay menu offers none of the requests a tick serves,
// and Run sends none. Asked while running and left unserved at Halt, they
// are dropped and named, and the next Run sends none of them either.
TEST(RunHaltOnSim, NoRequestAskedBeforeARunGoesOutAtThatRun) {
    RunningConsole run(kBus);
    ASSERT_TRUE(run.served.ok());
    run.Press("StartSystem");
    ASSERT_TRUE(run.console.cct.SystemStarted) << run.console.Messages();
    const char* const requests[] = {"mnuStop", "mnuReset", "mnuSystemEmpty"};
    HopperMenu(run);
    for (const char* item : requests) {
        EXPECT_FALSE(run.Action(item)->isEnabled()) << item;
        run.Action(item)->trigger();
    }
    EXPECT_TRUE(run.Action("mnucctCommands")->isEnabled());
    // Ticks with the hopper polled twice show that nothing was left.
    const auto expectNoneSentAfter = [&](std::size_t from) {
        ASSERT_TRUE(WaitFor([&] { return run.Sent(3, 166, from).size() >= 2; }, kWaitMs));
        for (uint8_t header : kRequestHeaders)
            EXPECT_TRUE(run.Sent(3, header, from).empty()) << int(header);
    };
    // Marked after Run: its enable resets the hopper from its power-up.
    run.Press("Run");
    ASSERT_TRUE(run.console.cct.RunFlag);
    ASSERT_NO_FATAL_FAILURE(expectNoneSentAfter(run.sent.size()));

    // Running: offered. Asked, then halted before a tick serves them.
    ASSERT_TRUE(
        WaitFor([&] { return run.form.findChild<QLineEdit*>("txtPay_1")->isVisible(); }, kWaitMs));
    HopperMenu(run);
    EXPECT_FALSE(run.Action("mnucctCommands")->isEnabled());
    for (const char* item : {"mnuSystemEmpty", "mnuReset", "mnuStop"}) {
        EXPECT_TRUE(run.Action(item)->isEnabled()) << item;
        run.Action(item)->trigger();
    }
    run.Pay("2", 1);
    run.Press("Halt");
    EXPECT_EQ(StatusText(run.form), "Halted. These requests were not served and are dropped:\r\n"
                                    " Payout at address 3: Pay 2 coin(s)\r\n"
                                    " Payout at address 3: Empty\r\n"
                                    " Payout at address 3: Reset\r\n"
                                    " Payout at address 3: Emergency stop");
    run.Press("Run");
    ASSERT_NO_FATAL_FAILURE(expectNoneSentAfter(run.sent.size()));
    EXPECT_EQ(run.console.op.messages, 0u) << run.console.Messages();
    run.Press("Halt");
}

// Every call of the link with the times it began and ended.
class TimedLink : public LinkLibrary {
public:
    using Clock = std::chrono::steady_clock;
    struct Call {
        Clock::time_point begun, ended;
    };
    explicit TimedLink(LinkLibrary& inner) : inner_(inner) {}
    int16_t OpenCCTComPort(int32_t port) override { return inner_.OpenCCTComPort(port); }
    void CloseCCTComPort() override { inner_.CloseCCTComPort(); }
    int32_t CCTSendPacket(CctCommand& command, CctCommandInfoText& info) override {
        const Clock::time_point begun = Clock::now();
        const int32_t result = inner_.CCTSendPacket(command, info);
        calls.push_back({begun, Clock::now()});
        return result;
    }
    std::vector<Call> calls;

private:
    LinkLibrary& inner_;
};

// The next tick comes 200 ms after a tick ends: from the reply that ends a
// tick to the first packet of the next, never less, over forty ticks.
TEST(RunHaltOnSim, EachTickComesAWholeIntervalAfterTheLastOneEnded) {
    RunningConsole run(kBus);
    ASSERT_TRUE(run.served.ok());
    TimedLink timed(run.console.link);
    run.console.cct.env.link = &timed;
    // Connected after the window's own tick: the calls so far are the ticks'.
    std::vector<std::size_t> tickEnds;
    QObject::connect(run.form.findChild<QTimer*>("tmrSystem"), &QTimer::timeout, &run.form,
                     [&] { tickEnds.push_back(timed.calls.size()); });
    ASSERT_TRUE(run.StartAndRun()) << run.console.Messages();
    ASSERT_TRUE(WaitFor([&] { return tickEnds.size() > 40; }, 30000)) << tickEnds.size();
    run.Press("Halt");

    using std::chrono::duration;
    std::vector<double> gaps; // ms
    for (std::size_t k = 0; k + 1 < tickEnds.size(); ++k) {
        const std::size_t last = tickEnds[k] - 1, next = tickEnds[k];
        ASSERT_LT(next, tickEnds[k + 1]) << "each tick polls";
        gaps.push_back(
            duration<double, std::milli>(timed.calls[next].begun - timed.calls[last].ended)
                .count());
    }
    const auto shortest = std::min_element(gaps.begin(), gaps.end());
    EXPECT_GE(*shortest, 200.0) << "gap " << (shortest - gaps.begin()) << " of " << gaps.size()
                                << " is short: " << ::testing::PrintToString(gaps);
    EXPECT_EQ(run.console.op.messages, 0u) << run.console.Messages();
}

// A note recycler has no system pay row to read its buffer at start-up, and
// its first read only takes the counter: Run reads it once before enabling
// it, so that a note it takes once enabled is credited.
TEST(RunHaltOnSim, ANoteTakenAsSoonAsRunEnablesTheRecyclerIsCredited) {
    RunningConsole run(R"(
[device]
kind = Coin Acceptor
address = 2
interface = CCT
coins = 1:EU010A

[device]
kind = Bill Validator
address = 41
checksum = 8bit
interface = CC4
bills = 1:EU0005A
scaling = EU:100:2
recycler_version = RC4.02
)");
    ASSERT_TRUE(run.served.ok());
    run.Press("StartSystem");
    ASSERT_TRUE(run.console.cct.SystemStarted) << run.console.Messages();
    const std::size_t before = run.sent.size();
    run.Press("Run");
    ASSERT_TRUE(run.console.cct.RunFlag);
    std::size_t read = 0, enable = 0;
    for (std::size_t i = before; i < run.sent.size(); ++i) {
        if (run.sent[i].first != 41 || run.sent[i].second.empty()) continue;
        const uint8_t h = run.sent[i].second[0];
        if (h == 159 && !read) read = i;
        if ((h == 231 || h == 228) && !enable) enable = i;
    }
    ASSERT_NE(enable, 0u);
    EXPECT_NE(read, 0u) << "read before it is enabled";
    EXPECT_LT(read, enable);

    // Taken before any tick has read it: still this run's note.
    ASSERT_TRUE(run.served.bus().QueueEvent(41, ccsim::Event{ccsim::Event::Kind::Credit, 1, 0}));
    EXPECT_TRUE(WaitFor([&] { return run.console.cct.CreditTotal > 0; }, kWaitMs));
    EXPECT_NEAR(run.console.cct.CreditTotal, 5.00, 1e-9) << "one 5 euro note";
}

} // namespace
} // namespace tellaro::test
