#pragma once

#include "wire/system_interfaces.h"

namespace tellaro {

// The system's table of serial ports, from sysfs or the TELLARO_SERIALCOMM
// file: device name and port name, as the command layer lists them.
class SystemSerialPorts : public SerialPortRegistry {
public:
    bool ReadSerialComm(std::vector<RegistryValue>& values) override;
    std::vector<std::string> TableNotes() override { return notes_; }

private:
    std::vector<std::string> notes_;
};

} // namespace tellaro
