// The identity requests that every kind of device answers.
#include "device.h"
#include "headers.h"

#include <string>

namespace ccsim {

namespace {

// A request that carries no data; one that does is not understood.
Handler NoData(std::function<Reply(const DeviceConfig&)> answer) {
    // The answer function is moved into the handler. Each call checks the data first and then
    // answers from the device's configuration alone, so one handler fits every device.
    return [answer = std::move(answer)](Device& device,
                                        std::span<const uint8_t> data) -> std::optional<Reply> {
        // Any data byte leaves the request unanswered (nullopt) rather than NAKed.
        if (!data.empty()) {
            return std::nullopt;
        }
        return answer(device.config());
    };
}

// Takes its data as it comes instead of through NoData, because the request carries bytes. It
// needs exactly two, the second being the current-interface sub-header. A device with an empty
// interface code leaves the request unanswered.
std::optional<Reply> CurrentInterface(Device& device, std::span<const uint8_t> data) {
    const std::string& code = device.config().interfaceCode;
    if (code.empty() || data.size() != 2 || data[1] != hdr::ext::kCurrentInterface) {
        return std::nullopt;
    }
    return TextReply(code);
}

} // namespace

void AddIdentityCommands(CommandTable& table) {
    // Every entry answers from DeviceConfig fields as they stand, with no state of its own, so
    // repeated requests get the same reply.
    table.Add(hdr::kSimplePoll, NoData([](const DeviceConfig&) { return Ack(); }));
    table.Add(hdr::kEquipmentCategory,
              NoData([](const DeviceConfig& c) { return TextReply(c.kind); }));
    table.Add(hdr::kManufacturer,
              NoData([](const DeviceConfig& c) { return TextReply(c.manufacturer); }));
    table.Add(hdr::kCommsRevision, NoData([](const DeviceConfig& c) {
                  return DataReply({c.commsRevision.begin(), c.commsRevision.end()});
              }));
    table.Add(hdr::kProductCode,
              NoData([](const DeviceConfig& c) { return TextReply(c.productCode); }));
    table.Add(hdr::kAddressMode,
              NoData([](const DeviceConfig& c) { return DataReply({c.addressMode}); }));
    table.Add(hdr::kSoftwareRevision,
              NoData([](const DeviceConfig& c) { return TextReply(c.softwareRevision); }));
    table.Add(hdr::kBuildCode,
              NoData([](const DeviceConfig& c) { return TextReply(c.buildCode); }));
    table.Add(hdr::kSerialNumber, NoData([](const DeviceConfig& c) {
                  // Only the low three bytes are sent and the top byte is dropped. For example,
                  // 0x00123456 gives 56 34 12.
                  const uint32_t n = c.serialNumber; // lowest byte first
                  return DataReply({static_cast<uint8_t>(n & 0xFF),
                                    static_cast<uint8_t>((n >> 8) & 0xFF),
                                    static_cast<uint8_t>((n >> 16) & 0xFF)});
              }));
    // Added under the extension header with a sub-header, so it sits beside the kind models'
    // extension entries in the same table.
    table.Add(hdr::kExtension, hdr::ext::kInterface, CurrentInterface);
}

} // namespace ccsim
