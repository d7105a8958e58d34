// A bill validator: bill ids and the scaling of their value codes, the
// encryption support it reports, its monetary ids enciphered under its DES
// key, and, on a note recycler, the recycler's version.
#include "device.h"
#include "kind_models.h"
#include "zindel.h"

#include <algorithm>
#include <array>
#include <string>

namespace ccsim {

namespace {

constexpr uint8_t kBillId = 157;
constexpr uint8_t kCountryScaling = 156;
constexpr uint8_t kEncryptionSupport = 111;
constexpr uint8_t kEncryptedMonetaryId = 108;
constexpr uint8_t kRecyclerVersion = 33;

// An empty position answers seven zero bytes, the size of a bill id.
constexpr std::size_t kBillIdLength = 7;
// The fixed pattern that the encryption support request carries.
constexpr std::array<uint8_t, 6> kSupportPattern{170, 85, 0, 0, 85, 170};
constexpr uint8_t kBnvKeyBits = 24;  // six hexadecimal digits
constexpr uint8_t kDesKeyBits = 56;
constexpr uint8_t kDesBlockBytes = 8;

using MonetaryBlock = std::array<uint8_t, 16>;

// The plain layout of an encrypted monetary id: byte 0 the position, bytes
// 2..4 the currency letters, byte 5 the power of ten, bytes 9..14 the rest of
// the id (its first four the digits of the value); the other bytes 0. An
// empty position has only its position byte set.
MonetaryBlock PlainMonetaryId(uint8_t position, const MonetaryId* id)
{
    MonetaryBlock block{};
    block[0] = position;
    if (id != nullptr) {
        std::string text = id->id;
        text.resize(9, '\0');
        std::copy_n(text.begin(), 3, block.begin() + 2);
        block[5] = id->power;
        std::copy_n(text.begin() + 3, 6, block.begin() + 9);
    }
    return block;
}

// Enciphers the two 8-byte blocks of `bytes` in place under `key`.
void Encipher(const std::array<uint8_t, 8>& key, MonetaryBlock& bytes)
{
    DesCipherRecord record{};
    std::copy(key.begin(), key.end(), record.keyBytes);
    const int32_t encipher = 0;
    desKeyGen(&record, &encipher);
    for (std::size_t at = 0; at < bytes.size(); at += kDesBlockBytes) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kDesBlockBytes,
                    record.dataBlock);
        desEnc(&record);
        std::copy_n(record.dataBlock, kDesBlockBytes,
                    bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

bool IsPosition(uint8_t n) { return n >= 1 && n <= kPositions; }

class BillValidatorModel : public KindModel {
public:
    BillValidatorModel(BillValidatorData data, bool bnv) : data_(std::move(data)), bnv_(bnv) {}

    void AddCommands(CommandTable& table) override
    {
        table.Add(kBillId, Sized(1, [this](Device&, std::span<const uint8_t> d) {
                      return BillId(d[0]);
                  }));
        table.Add(kCountryScaling, Sized(2, [this](Device&, std::span<const uint8_t> d) {
                      return Scaling(d);
                  }));
        table.Add(kEncryptionSupport, Sized(6, [this](Device&, std::span<const uint8_t> d) {
                      return EncryptionSupport(d);
                  }));
        table.Add(kEncryptedMonetaryId, Sized(2, [this](Device&, std::span<const uint8_t> d) {
                      return EncryptedMonetaryId(d[0]);
                  }));
        table.Add(kRecyclerVersion, Sized(1, [this](Device&, std::span<const uint8_t> d) {
                      return RecyclerVersion(d[0]);
                  }));
    }

private:
    bool Des() const { return data_.encryptionLevel == kDesCommandLevel; }

    std::optional<Reply> BillId(uint8_t position) const
    {
        if (!IsPosition(position)) {
            return std::nullopt;
        }
        const auto bill = data_.bills.find(position);
        if (bill == data_.bills.end()) {
            return DataReply(std::vector<uint8_t>(kBillIdLength, 0));
        }
        return TextReply(bill->second);
    }

    // Factor (least significant byte first) and decimal places; zeros for
    // a country the validator does not know.
    std::optional<Reply> Scaling(std::span<const uint8_t> country) const
    {
        const auto& s = data_.scaling;
        if (!s || s->country != std::string(country.begin(), country.end())) {
            return DataReply({0, 0, 0});
        }
        return DataReply({static_cast<uint8_t>(s->factor & 0xFF),
                          static_cast<uint8_t>(s->factor >> 8), s->decimals});
    }

    // Protocol level (1 with BNV-encrypted packets), command level, the
    // protocol and command key sizes in bits, the command block size in
    // bytes, and the trusted mode (off).
    std::optional<Reply> EncryptionSupport(std::span<const uint8_t> pattern) const
    {
        if (!std::equal(pattern.begin(), pattern.end(), kSupportPattern.begin())) {
            return std::nullopt;
        }
        return DataReply({static_cast<uint8_t>(bnv_ ? 1 : 0), data_.encryptionLevel,
                          static_cast<uint8_t>(bnv_ ? kBnvKeyBits : 0),
                          static_cast<uint8_t>(Des() ? kDesKeyBits : 0),
                          static_cast<uint8_t>(Des() ? kDesBlockBytes : 0), 0});
    }

    // Only a validator at the DES command level knows the request.
    std::optional<Reply> EncryptedMonetaryId(uint8_t position) const
    {
        if (!Des() || !IsPosition(position)) {
            return std::nullopt;
        }
        const auto id = data_.monetaryIds.find(position);
        MonetaryBlock block =
            PlainMonetaryId(position, id == data_.monetaryIds.end() ? nullptr : &id->second);
        Encipher(data_.desKey, block);
        return DataReply({block.begin(), block.end()});
    }

    std::optional<Reply> RecyclerVersion(uint8_t which) const
    {
        if (which != 0 || !data_.recyclerVersion) {
            return std::nullopt;
        }
        return TextReply(*data_.recyclerVersion);
    }

    BillValidatorData data_;
    bool bnv_;
};

} // namespace

std::unique_ptr<KindModel> MakeBillValidatorModel(const DeviceConfig& config)
{
    return std::make_unique<BillValidatorModel>(config.billValidator,
                                                config.framing == Framing::CrcBnv);
}

} // namespace ccsim
