// The identity requests that every kind of device answers.
#include "device.h"

#include <string>

namespace ccsim {

namespace {

constexpr uint8_t kSimplePoll = 254;
constexpr uint8_t kEquipmentCategory = 245;
constexpr uint8_t kManufacturer = 246;
constexpr uint8_t kCommsRevision = 4;
constexpr uint8_t kProductCode = 244;
constexpr uint8_t kAddressMode = 169;
constexpr uint8_t kSoftwareRevision = 241;
constexpr uint8_t kBuildCode = 192;
constexpr uint8_t kSerialNumber = 242;
constexpr uint8_t kExtension = 255;
constexpr uint8_t kGetInterface = 129;
constexpr uint8_t kCurrentInterface = 15;

// A request that carries no data; one that does is not understood.
Handler NoData(std::function<Reply(const DeviceConfig&)> answer) {
    return [answer = std::move(answer)](Device& device,
                                        std::span<const uint8_t> data) -> std::optional<Reply> {
        if (!data.empty()) {
            return std::nullopt;
        }
        return answer(device.config());
    };
}

std::optional<Reply> CurrentInterface(Device& device, std::span<const uint8_t> data) {
    const std::string& code = device.config().interfaceCode;
    if (code.empty() || data.size() != 2 || data[1] != kCurrentInterface) {
        return std::nullopt;
    }
    return TextReply(code);
}

} // namespace

void AddIdentityCommands(CommandTable& table) {
    table.Add(kSimplePoll, NoData([](const DeviceConfig&) { return Ack(); }));
    table.Add(kEquipmentCategory, NoData([](const DeviceConfig& c) { return TextReply(c.kind); }));
    table.Add(kManufacturer,
              NoData([](const DeviceConfig& c) { return TextReply(c.manufacturer); }));
    table.Add(kCommsRevision, NoData([](const DeviceConfig& c) {
                  return DataReply({c.commsRevision.begin(), c.commsRevision.end()});
              }));
    table.Add(kProductCode, NoData([](const DeviceConfig& c) { return TextReply(c.productCode); }));
    table.Add(kAddressMode,
              NoData([](const DeviceConfig& c) { return DataReply({c.addressMode}); }));
    table.Add(kSoftwareRevision,
              NoData([](const DeviceConfig& c) { return TextReply(c.softwareRevision); }));
    table.Add(kBuildCode, NoData([](const DeviceConfig& c) { return TextReply(c.buildCode); }));
    table.Add(kSerialNumber, NoData([](const DeviceConfig& c) {
                  const uint32_t n = c.serialNumber; // lowest byte first
                  return DataReply({static_cast<uint8_t>(n & 0xFF),
                                    static_cast<uint8_t>((n >> 8) & 0xFF),
                                    static_cast<uint8_t>((n >> 16) & 0xFF)});
              }));
    table.Add(kExtension, kGetInterface, CurrentInterface);
}

} // namespace ccsim
