// calcCRC: the ccTalk CRC-16 over data[0 .. dataLength-1], high byte in result0.
#include "fennick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A record on the heap of exactly its own size, so AddressSanitizer reports
// any read past it. The data bytes beyond the length are junk that must not count.
std::unique_ptr<CrcRecord> makeRecord(const std::vector<uint8_t>& data, int16_t length) {
    auto record = std::make_unique<CrcRecord>();
    std::memset(record->data, 0xA5, sizeof(record->data));
    std::copy(data.begin(), data.end(), record->data);
    record->dataLength = length;
    return record;
}

uint16_t crcOf(const CrcRecord& result) {
    return static_cast<uint16_t>(result.result0 << 8 | result.result1);
}

TEST(CalcCrc, KnownAnswersAndTheirPlacesInAPacket) {
    struct Row {
        std::string name;
        std::vector<uint8_t> data;
        uint16_t crc;
        std::vector<uint8_t> packet; // the framed packet: crc LSB at [2], MSB last
    };
    const std::string check = "123456789";
    const std::vector<Row> rows = {
        {"check text 123456789", {check.begin(), check.end()}, 0x31C3, {}},
        {"no data", {}, 0x0000, {}},
        {"simple poll to 40", {40, 0, 254}, 0x21B6, {40, 0, 182, 254, 33}},
        {"its ACK", {1, 0, 0}, 0x3730, {1, 0, 48, 0, 55}},
        {"reset device to 40", {40, 0, 1}, 0x3F46, {40, 0, 70, 1, 63}},
        {"header 159 to 40", {40, 0, 159}, 0x5D31, {40, 0, 49, 159, 93}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto input = makeRecord(row.data, static_cast<int16_t>(row.data.size()));
        const CrcRecord result = calcCRC(input.get());
        EXPECT_EQ(crcOf(result), row.crc);
        if (!row.packet.empty()) {
            EXPECT_EQ(result.result1, row.packet[2]);
            EXPECT_EQ(result.result0, row.packet.back());
        }
    }
}

// The fields are read at their byte offsets: dataLength little-endian at 6,
// data at 8. Everything but the two result bytes comes back as it went in.
TEST(CalcCrc, ReadsTheRecordLayoutAndChangesOnlyTheResultBytes) {
    std::array<uint8_t, 270> raw{};
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 + 3);
    raw[6] = 9; // dataLength 9
    raw[7] = 0;
    std::memcpy(&raw[8], "123456789", 9);

    CrcRecord input;
    std::memcpy(&input, raw.data(), raw.size());
    const CrcRecord result = calcCRC(&input);
    std::array<uint8_t, 270> out{};
    std::memcpy(out.data(), &result, out.size());

    EXPECT_EQ(out[0], 0x31);
    EXPECT_EQ(out[1], 0xC3);
    for (size_t i = 2; i < raw.size(); ++i) EXPECT_EQ(out[i], raw[i]) << "offset " << i;
}

// Appending a CRC high byte first makes the CRC of the whole zero, so the
// result shows exactly how many bytes were read.
TEST(CalcCrc, LengthsAreClampedToTheRecord) {
    std::vector<uint8_t> data(262);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 1);

    const auto prefix = makeRecord(data, 260);
    const CrcRecord prefixCrc = calcCRC(prefix.get());
    data[260] = prefixCrc.result0;
    data[261] = prefixCrc.result1;

    const auto probe = makeRecord(data, 0);
    probe->dataLength = 261;
    EXPECT_NE(crcOf(calcCRC(probe.get())), 0) << "the last byte must count";
    for (const int16_t length : std::array<int16_t, 4>{262, 263, 300, 32767}) {
        probe->dataLength = length;
        EXPECT_EQ(crcOf(calcCRC(probe.get())), 0) << "dataLength " << length;
    }
    // The high byte of dataLength counts: 0x0102 is 258 bytes, not 2.
    probe->dataLength = 0x0102;
    const auto first258 = makeRecord({data.begin(), data.begin() + 258}, 258);
    EXPECT_EQ(crcOf(calcCRC(probe.get())), crcOf(calcCRC(first258.get())));
    EXPECT_NE(crcOf(calcCRC(probe.get())), crcOf(calcCRC(makeRecord({data[0], data[1]}, 2).get())));

    for (const int16_t length : std::array<int16_t, 3>{0, -1, -32768}) {
        probe->dataLength = length;
        EXPECT_EQ(crcOf(calcCRC(probe.get())), 0) << "dataLength " << length;
    }
}

} // namespace
