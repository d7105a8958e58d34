// What the command layer needs from outside itself: the windows and the
// person at the console here, the system services from wire/. The program
// binds real implementations at start; tests bind fakes that record and script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wire/system_interfaces.h"

namespace tellaro {

struct DeviceRecord;

// 0xRRGGBB.
using Color = uint32_t;

// A text label of some window. An adapter whose widget is gone drops what it
// is given and reads back an empty text.
class LabelRef {
public:
    virtual ~LabelRef() = default;
    virtual void setText(std::string_view text) = 0;
    virtual std::string text() const = 0;
    virtual void setForeColor(Color color) = 0;
    // The longer explanation of the text shown, read when the pointer rests
    // on the label; empty for none.
    virtual void setToolTip(std::string_view /*text*/) {}
};

// A read-only rich text box that collects event blocks.
class EventBoxRef {
public:
    virtual ~EventBoxRef() = default;
    virtual void appendText(std::string_view text) = 0;
    // Puts the end of the text in view and refreshes the box.
    virtual void showEnd() = 0;
};

// A list box of text lines (the packet log).
class LogList {
public:
    virtual ~LogList() = default;
    virtual std::size_t count() const = 0;
    virtual void clear() = 0;
    virtual void addLine(std::string_view line) = 0;
    virtual void selectLast() = 0;
};

// A device window, as the command layer sees it: redrawn after its levels
// were read again.
class DeviceDisplay {
public:
    virtual ~DeviceDisplay() = default;
    virtual void UpdateDisplay() = 0;
};

// What the system pay window offers. Idle (each tick of a run): the quantity
// entry of each ready hopper. Busy (halted): no quantity entry, and no Clear.
enum class ControlEnableState { Idle = 0, Busy = 1 };

// The system pay window: its value-paid total is recomputed after a hopper poll.
class SystemPayDisplay {
public:
    virtual ~SystemPayDisplay() = default;
    virtual void UpdatePaid() = 0;
};

// The note payout window: six status counters and the bill counters.
class NotePayoutDisplay {
public:
    virtual ~NotePayoutDisplay() = default;
    // Whether the window shows `dev`: another recycler's status is not
    // written into it.
    virtual bool Serves(const DeviceRecord& dev) const = 0;
    virtual void SetEventStatus(int index, std::string_view text) = 0;
    virtual void CC4UpdateBillCounters() = 0;
};

// The detection rates chart: one row per hopper that reports rates, from 1.
class RatesChartDisplay {
public:
    virtual ~RatesChartDisplay() = default;
    virtual void SetRate(int row, std::string_view value) = 0;
};

// The packet log window: asked for its list, it loads itself the first time.
class PacketLogHost {
public:
    virtual ~PacketLogHost() = default;
    virtual LogList& packetLogList() = 0;
    // After each append to the log file: whether its lines were written.
    virtual void LogFileWritten(bool /*written*/) {}
};

// The main window's status bar, for what the operator should read about a
// device without anything waiting on it: a lost reply's full notice, the
// device named. A notice stays until the next one.
class StatusBarHost {
public:
    virtual ~StatusBarHost() = default;
    virtual void ShowDeviceNotice(std::string_view text) = 0;
};

enum class MessageIcon { Information, Exclamation, Critical, Question };
enum class Answer { Yes, No, Cancel };

// The person at the console: message boxes titled with the product name, the
// busy pointer, the yield to the message loop and the end of the program.
class Operator {
public:
    virtual ~Operator() = default;
    virtual void showMessage(std::string_view text, MessageIcon icon) = 0;
    virtual Answer askYesNoCancel(std::string_view text, MessageIcon icon) = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void yield() = 0;
    // Quits the program at once, without the main window's closing steps.
    virtual void endProgram() = 0;
};

// Everything the layer reaches outside itself. The program owns the
// implementations; every pointer is bound before the first exchange.
struct Environment {
    LinkLibrary* link = nullptr;
    CipherLibrary* ciphers = nullptr;
    DesLibrary* des = nullptr;
    Operator* op = nullptr;
    SettingsStore* settings = nullptr;
    Clock* clock = nullptr;
    RandomSource* random = nullptr;
    PacketLogHost* packetLog = nullptr;
    SerialPortRegistry* serialPorts = nullptr;
    StatusBarHost* statusBar = nullptr; // unbound: notices are not told there
};

} // namespace tellaro
