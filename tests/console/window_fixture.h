// The main window on a fake bus behind the fake link, with its program
// folder in a fresh temporary folder and settings in memory.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <memory>

#include "console/mdi_form1.h"
#include "fake_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for_events.h"

namespace tellaro::test {

class OnePortRegistry : public SerialPortRegistry {
public:
    // Reports exactly one port, COM1 under a Serial0 device name, and always succeeds, so the
    // program finds a single serial port.
    bool ReadSerialComm(std::vector<RegistryValue>& values) override {
        values = {{"\\Device\\Serial0", "COM1"}};
        return true;
    }
};

// Every helper below reads `form`, so a test calls Open before Find, Action, Toolbar or Press.
struct WindowTest : ::testing::Test {
    Bench b;
    FakeBus bus;
    OnePortRegistry registry;
    TempDir folder;
    std::unique_ptr<MDIForm1> form;

    WindowTest() {
        // The fake bus answers on the bench's link, and port lookups go to the one-port registry,
        // before any window is opened.
        bus.Serve(b.link);
        b.cct.env.serialPorts = &registry;
    }
    MDIForm1& Open() {
        // Calling Open again replaces the window, and the packet log is pointed at the new one.
        form = std::make_unique<MDIForm1>(b.cct, folder.str());
        b.cct.env.packetLog = form.get();
        form->show();
        return *form;
    }
    template <typename W = QWidget>
    W* Find(const char* name) const {
        return form->findChild<W*>(name);
    }
    QAction* Action(const char* name) const {
        QAction* a = form->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Start-up, Run, Halt: which toolbar buttons are enabled.
    std::vector<bool> Toolbar() const {
        // Returns the enabled state of Start-up, Run and Halt, in that order, to compare with the
        // constants below.
        return {Action("StartSystem")->isEnabled(), Action("Run")->isEnabled(),
                Action("Halt")->isEnabled()};
    }
    void Press(const char* key) { Action(key)->trigger(); }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const Message& m : b.op.messages) texts.push_back(m.text);
        return texts;
    }
};

inline const std::vector<bool> kLoaded{true, false, false};
// After start-up only Run is enabled: {false, true, false}.
inline const std::vector<bool> kHalted{false, true, false};
inline const std::vector<bool> kRunning{false, false, true};

} // namespace tellaro::test
