#include "serial_port_registry.h"

#include "platform/serialcomm/serialcomm.h"

namespace tellaro {

bool SystemSerialPorts::ReadSerialComm(std::vector<RegistryValue>& values) {
    values.clear();
    for (const serialcomm::PortEntry& e : serialcomm::ReadPortTable())
        values.push_back({e.deviceName, e.portName});
    return true;
}

} // namespace tellaro
