// What the command layer needs from outside itself. The program binds real
// implementations at start; tests bind fakes that record and script.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire/crc_record.h"
#include "wire/des_record.h"
#include "wire/packet_records.h"

namespace tellaro {

struct DeviceRecord;

// The link library's three exports, and the reason of the last failed open.
class LinkLibrary {
public:
    virtual ~LinkLibrary() = default;
    virtual int16_t OpenCCTComPort(int32_t portNumber) = 0;
    virtual void CloseCCTComPort() = 0;
    virtual int32_t CCTSendPacket(CctCommand& command, CctCommandInfoText& info) = 0;
    // No reason known unless the link keeps one.
    virtual PortOpenFailure LastOpenFailure() {
        return PortOpenFailure{PortOpenReason::None, 0, -1, {}, {}};
    }
};

// The cipher library's four operations.
class CipherLibrary {
public:
    virtual ~CipherLibrary() = default;
    virtual CrcRecord calcCRC(const CrcRecord& input) = 0;
    virtual CrcRecord EncryptHopperData(const CrcRecord& input) = 0;
    virtual CrcRecord EncryptHopperData1_2(const CrcRecord& input) = 0;
    virtual CrcRecord EncryptCC4Data(const CrcRecord& input) = 0;
    // False when the library could not be bound; its operations then return
    // zeroed records, and nothing secured may be sent.
    virtual bool isBound() { return true; }
};

// The DES library's two exports; their results are ignored.
class DesLibrary {
public:
    virtual ~DesLibrary() = default;
    virtual void desKeyGen(DesCipherRecord& record, int32_t direction) = 0;
    virtual void desEnc(DesCipherRecord& record) = 0;
    // False when the library could not be bound; its calls then leave the
    // record as it was, and nothing secured may be sent.
    virtual bool isBound() { return true; }
};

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

// Per-user settings: texts by application name, section and key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::string GetSetting(std::string_view app, std::string_view section,
                                   std::string_view key, std::string_view fallback) = 0;
    // False when the value was not kept (the store has told the operator why).
    virtual bool SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                             std::string_view value) = 0;
};

struct LocalDateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() = 0;
    // Milliseconds from some fixed start, never going back: the measure of
    // a wait, which the time of day is not.
    virtual int64_t steadyMs() = 0;
};

// Unpredictable bytes (challenges and pumped blocks depend on it).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void fill(std::span<uint8_t> bytes) = 0;
};

// One value of the system's table of serial ports: the device name and the
// port name as stored (single-byte characters, maybe zero-terminated).
struct RegistryValue {
    std::string name;
    std::string data;
};

// The system's table of serial ports.
class SerialPortRegistry {
public:
    virtual ~SerialPortRegistry() = default;
    // False when the table cannot be read.
    virtual bool ReadSerialComm(std::vector<RegistryValue>& values) = 0;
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
};

} // namespace tellaro
