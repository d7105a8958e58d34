// What one kind of device adds to the identity every device answers: its own
// commands and the state they work on.
#pragma once

#include "command_table.h"
#include "kind_data.h"

#include <chrono>
#include <memory>

namespace ccsim {

struct DeviceConfig;

class KindModel {
public:
    virtual ~KindModel() = default;
    // Adds the kind's commands; an entry here replaces a common one.
    virtual void AddCommands(CommandTable& table);
    // Offers an event to the kind's event buffer; false when the kind keeps
    // none, the event does not fit it, or too many wait.
    virtual bool QueueEvent(const Event& event);
    // Before each packet addressed to the device once the host has enabled
    // it, with the time since: what was due meanwhile happens now.
    virtual void Elapse(std::chrono::milliseconds sinceEnabled);
};

// The model for the device's kind; kinds without commands of their own get
// the plain model, which adds nothing.
std::unique_ptr<KindModel> MakeKindModel(const DeviceConfig& config);

} // namespace ccsim
