// What the command layer asks of the system around it, and the platform
// gives: the link and cipher libraries, the per-user settings, the clock, the
// random source, the table of serial ports and the installation's defaults.
// Both sides include this from here, so neither includes the other.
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

// The link library's three exports, and the reason of the last failed open.
class LinkLibrary {
public:
    virtual ~LinkLibrary() = default;
    virtual int16_t OpenCCTComPort(int32_t portNumber) = 0;
    virtual void CloseCCTComPort() = 0;
    virtual int32_t CCTSendPacket(CctCommand& command, CctCommandInfoText& info) = 0;
    // No reason known unless the link keeps one.
    virtual PortOpenFailure LastOpenFailure() {
        return PortOpenFailure{PortOpenReason::None, 0, -1, {}, {}, 0, {}};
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
    // What the last read found wrong with the table, a line each for the
    // operator: why it was not read, which entries were skipped and why.
    virtual std::vector<std::string> TableNotes() { return {}; }
};

// The installation's defaults for a missing key setting.
struct InstallationDefaults {
    std::string bnvCode; // six hexadecimal digits
    std::string desKey;  // sixteen
    std::string pin;     // eight
};

} // namespace tellaro
