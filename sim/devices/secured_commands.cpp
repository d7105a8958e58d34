/*
 * Computes the security bytes a device checks secured commands against, and hands out the cipher
 * keys those commands use. Each computation fills a cipher library record, runs one library
 * routine on it and copies out eight bytes. CipherKeys draws keys from a 64-bit Mersenne twister
 * that pumped bytes re-seed. Handshake orders the exchange: Pump stores a block, HandOutKey
 * consumes it and pairs it with a new key, and Spend takes that pair exactly once.
 */
#include "secured_commands.h"

#include "fennick.h"
#include "zindel.h"

#include <algorithm>
#include <utility>

namespace ccsim {

namespace {

constexpr int32_t kEncipher = 0;
constexpr int32_t kDecipher = 1;

Block FirstEight(const CrcRecord& record) {
    Block out{};
    std::copy_n(record.data, out.size(), out.begin());
    return out;
}

} // namespace

Block ZtrSecurityBytes(bool ztr12, const Block& cipherKey, uint8_t count) {
    CrcRecord in{};
    std::copy(cipherKey.begin(), cipherKey.end(), in.data);
    in.data[8] = count; // a coin dispense has data length 0
    // The key fills data[0..7] and the count goes in data[8]; only the first eight bytes of the
    // routine's result are returned.
    return FirstEight(ztr12 ? EncryptHopperData1_2(&in) : EncryptHopperData(&in));
}

Block DesSecurityBytes(const Block& desKey, const Block& cipherKey, uint8_t check) {
    Block block = cipherKey;
    // Passing true deciphers here, and passing false enciphers again below, so the check byte is
    // mixed in between the two DES passes.
    DesBlocks(desKey, block, true);
    for (uint8_t& b : block) {
        b ^= check;
    }
    DesBlocks(desKey, block, false);
    return block;
}

Block CC4SecurityBytes(const Block& pumped, const Block& cipherKey) {
    CrcRecord in{};
    std::copy(pumped.begin(), pumped.end(), in.data);
    std::copy(cipherKey.begin(), cipherKey.end(), in.data + 8);
    return FirstEight(EncryptCC4Data(&in));
}

uint16_t Crc16(std::span<const uint8_t> bytes) {
    CrcRecord in{};
    // Input longer than the record's data buffer is cut to fit, so the CRC covers only that
    // prefix; result0 becomes the high byte of the value.
    const std::size_t n = std::min(bytes.size(), sizeof(in.data));
    std::copy_n(bytes.begin(), n, in.data);
    in.dataLength = static_cast<int16_t>(n);
    const CrcRecord out = calcCRC(&in);
    return static_cast<uint16_t>(out.result0 << 8 | out.result1);
}

void DesBlocks(const Block& key, std::span<uint8_t> bytes, bool decipher) {
    DesCipherRecord record{};
    std::copy(key.begin(), key.end(), record.keyBytes);
    // The key schedule is built once, in the chosen direction, and reused for every block.
    desKeyGen(&record, decipher ? &kDecipher : &kEncipher);
    // A tail shorter than eight bytes is left untouched: for 20 bytes, the blocks at offsets 0 and
    // 8 are processed and bytes 16 to 19 stay as they were.
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 8, record.dataBlock);
        desEnc(&record);
        std::copy_n(record.dataBlock, 8, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

CipherKeys::CipherKeys() : random_(std::random_device{}()) {}

void CipherKeys::Pump(std::span<const uint8_t> bytes) {
    std::seed_seq stir(bytes.begin(), bytes.end());
    std::array<uint32_t, 2> mixed{};
    stir.generate(mixed.begin(), mixed.end());
    // Re-seeds from the generator's next output XORed with 64 bits stirred from the bytes, so a
    // pump changes the sequence without throwing away the state the generator had reached.
    random_.seed(random_() ^ (uint64_t{mixed[0]} << 32 | mixed[1]));
}

Block CipherKeys::Next() {
    Block key{};
    const uint64_t bits = random_();
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Byte i takes bits 8i to 8i+7 of a single 64-bit draw, least significant byte first.
        key[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    return key;
}

void Handshake::Pump(std::span<const uint8_t> block) {
    Block pumped{};
    // A block shorter than eight bytes is zero-padded and a longer one is cut, but the whole block
    // is still stirred into the keys.
    std::copy_n(block.begin(), std::min(block.size(), pumped.size()), pumped.begin());
    pumped_ = pumped;
    keys_.Pump(block);
}

std::optional<Block> Handshake::HandOutKey() {
    if (!pumped_) {
        return std::nullopt;
    }
    // Replaces any key still out and unspent; resetting the pump means a second call without a new
    // Pump returns none.
    out_ = Keys{*pumped_, keys_.Next()};
    pumped_.reset();
    return out_->cipherKey;
}

// exchange leaves out_ empty, so a second Spend returns none until another key is handed out.
std::optional<Handshake::Keys> Handshake::Spend() { return std::exchange(out_, std::nullopt); }

void Handshake::Reset() {
    pumped_.reset();
    out_.reset();
}

} // namespace ccsim
