/*
 * Copies the system serial port table into registry values and keeps its notes for TableNotes.
 */
#include "serial_port_registry.h"

#include <utility>

#include "platform/serialcomm/serialcomm.h"

namespace tellaro {

bool SystemSerialPorts::ReadSerialComm(std::vector<RegistryValue>& values) {
    values.clear();
    serialcomm::PortTable table = serialcomm::ReadPortTableWithNotes();
    for (const serialcomm::PortEntry& e : table.entries)
        values.push_back({e.deviceName, e.portName});
    notes_ = std::move(table.notes);
    // Always reports success; an empty table gives an empty list.
    return true;
}

} // namespace tellaro
