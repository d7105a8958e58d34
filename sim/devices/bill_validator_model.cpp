// A bill validator: bill ids and the scaling of their value codes, the
// encryption support it reports, its monetary ids enciphered under its DES
// key, the bills it takes (bill_intake.h), its interfaces, the switches of
// its BNV code and DES key, and, on a recycling interface (CC4, CC6), the
// note store (note_recycler.h) with its version, counters and status, plain
// or DES-protected.
#include "bill_intake.h"
#include "device.h"
#include "headers.h"
#include "kavel_module.h"
#include "kind_models.h"
#include "note_recycler.h"
#include "secured_commands.h"

#include <algorithm>
#include <array>
#include <string>

namespace ccsim {

namespace {

constexpr uint8_t kSwitchOnCode = 165;
// An empty position answers seven zero bytes, the size of a bill id.
constexpr std::size_t kBillIdLength = 7;
// The fixed pattern that the encryption support request carries.
constexpr std::array<uint8_t, 6> kSupportPattern{170, 85, 0, 0, 85, 170};
constexpr uint8_t kBnvKeyBits = 24; // six hexadecimal digits
constexpr uint8_t kDesKeyBits = 56;
constexpr uint8_t kDesBlockBytes = 8;

using Data = std::span<const uint8_t>;
using SixteenBytes = std::array<uint8_t, 16>;

// The plain layout of an encrypted monetary id: byte 0 the position, bytes
// 2..4 the currency letters, byte 5 the power of ten, bytes 9..14 the rest of
// the id (its first four the digits of the value); the other bytes 0. An
// empty position has only its position byte set.
SixteenBytes PlainMonetaryId(uint8_t position, const MonetaryId* id) {
    SixteenBytes block{};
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

// The plain layout of a DES-protected status: the CRC of bytes 1..14 in
// bytes 15 (high) and 0 (low), the echo bytes at 1, 12 and 14, the status
// from byte 2.
SixteenBytes PlainProtectedStatus(Data echo, const std::vector<uint8_t>& status) {
    SixteenBytes block{};
    block[1] = echo[0];
    block[12] = echo[1];
    block[14] = echo[2];
    std::copy_n(status.begin(), std::min<std::size_t>(status.size(), 7), block.begin() + 2);
    const uint16_t crc = Crc16(std::span(block).subspan(1, 14));
    block[15] = static_cast<uint8_t>(crc >> 8);
    block[0] = static_cast<uint8_t>(crc & 0xFF);
    return block;
}

Reply TwoByteCount(unsigned count) {
    return DataReply({static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8 & 0xFF)});
}

bool IsPosition(uint8_t n) { return n >= 1 && n <= kPositions; }

class BillValidatorModel : public KindModel {
public:
    explicit BillValidatorModel(const DeviceConfig& config)
        : data_(config.billValidator), bnv_(config.framing == Framing::CrcBnv),
          desKey_(config.billValidator.desKey), interface_(config.interfaceCode),
          storedCode_(config.bnvCode),
          recycler_(config.billValidator.recyclerNotes, config.billValidator.storedChannel),
          intake_(config.billValidator.events, [this](uint8_t p) { recycler_.Stacked(p); }),
          kavel_(config.kavel) {
        if (data_.interfaces.empty() && !interface_.empty()) {
            data_.interfaces.push_back(interface_);
        }
    }

    void AddCommands(CommandTable& table) override {
        AddIdentity(table);
        AddIntake(table);
        AddKeys(table);
        AddRecycler(table);
        table.Add(hdr::kExtension, hdr::ext::kInterface,
                  [this](Device&, Data d) { return Interface(d); });
        AddKavel(table);
    }

    bool QueueEvent(const Event& event) override { return intake_.Offer(event); }

private:
    // On interface CC5 the validator reaches its Kavel note module's options.
    void AddKavel(CommandTable& table) {
        table.Add(hdr::kExtension, hdr::ext::kReadConfig,
                  Sized(1, [this](Device&, Data) -> std::optional<Reply> {
                      if (interface_ != "CC5") {
                          return std::nullopt;
                      }
                      return DataReply(ReadKavel(kavel_));
                  }));
        table.Add(hdr::kExtension, hdr::ext::kWriteConfig,
                  [this](Device&, Data d) -> std::optional<Reply> {
                      if (interface_ != "CC5") {
                          return std::nullopt;
                      }
                      return WriteKavel(kavel_, d.subspan(1)) ? Ack() : Nak();
                  });
    }

    bool Des() const { return data_.encryptionLevel == kDesCommandLevel; }
    bool Recycling() const { return interface_ == "CC4" || interface_ == "CC6"; }
    // A CC1 validator stacks with route code 2, the others with 1.
    uint8_t StackCode() const { return interface_ == "CC1" ? 2 : 1; }

    void AddIdentity(CommandTable& table) {
        table.Add(hdr::kBillId, Sized(1, [this](Device&, Data d) { return BillId(d[0]); }));
        table.Add(hdr::kCountryScaling, Sized(2, [this](Device&, Data d) { return Scaling(d); }));
        table.Add(hdr::kEncryptionSupport,
                  Sized(6, [this](Device&, Data d) { return EncryptionSupport(d); }));
        table.Add(hdr::kEncryptedMonetaryId,
                  Sized(2, [this](Device&, Data d) { return EncryptedMonetaryId(d[0]); }));
        table.Add(hdr::recycler::kVersion,
                  Sized(1, [this](Device&, Data d) -> std::optional<Reply> {
                      if (d[0] != 0 || !data_.recyclerVersion) {
                          return std::nullopt;
                      }
                      return TextReply(*data_.recyclerVersion);
                  }));
    }

    void AddIntake(CommandTable& table) {
        AddIntakeCommands(table, intake_);
        table.Add(hdr::kRouteBill,
                  Sized(1, [this](Device&, Data d) { return intake_.Route(d[0], StackCode()); }));
        table.Add(hdr::kReset, Sized(0, [this](Device& device, Data) { return Reset(device); }));
    }

    void AddKeys(CommandTable& table) {
        table.Add(hdr::kSwitchBnvCode,
                  Sized(3, [this](Device& device, Data d) -> std::optional<Reply> {
                      if (!bnv_) {
                          return std::nullopt;
                      }
                      // The low half of each byte is the earlier digit.
                      device.SwitchBnvCode(
                          {static_cast<uint8_t>(d[0] & 0x0F), static_cast<uint8_t>(d[0] >> 4),
                           static_cast<uint8_t>(d[1] & 0x0F), static_cast<uint8_t>(d[1] >> 4),
                           static_cast<uint8_t>(d[2] & 0x0F), static_cast<uint8_t>(d[2] >> 4)});
                      return Ack();
                  }));
        table.Add(hdr::kStoreBnvCode,
                  Sized(0, [this](Device& device, Data) -> std::optional<Reply> {
                      if (!bnv_) {
                          return std::nullopt;
                      }
                      storedCode_ = device.BnvCode();
                      return Ack();
                  }));
        table.Add(hdr::kSwitchDesKey,
                  Sized(16, [this](Device&, Data d) { return SwitchDesKey(d); }));
    }

    // Answered only while the validator runs a recycling interface.
    template <typename F>
    Handler WhileRecycling(std::size_t size, F answer) {
        return Sized(size, [this, answer](Device&, Data d) -> std::optional<Reply> {
            if (!Recycling()) {
                return std::nullopt;
            }
            return answer(d);
        });
    }

    // The requests that name the store carry a 0 first.
    template <typename F>
    void AddStoreRequest(CommandTable& table, uint8_t header, std::size_t size, F answer) {
        table.Add(header, WhileRecycling(size, [answer](Data d) -> std::optional<Reply> {
                      if (d[0] != 0) {
                          return std::nullopt;
                      }
                      return answer(d);
                  }));
    }

    void AddRecycler(CommandTable& table) {
        table.Add(hdr::recycler::kPumpBlock, WhileRecycling(8, [this](Data d) {
                      recycler_.Pump(d);
                      return Ack();
                  }));
        table.Add(hdr::recycler::kCipherKey, WhileRecycling(0, [this](Data) {
                      const auto key = recycler_.NewCipherKey();
                      return key ? DataReply({key->begin(), key->end()}) : Nak();
                  }));
        table.Add(hdr::recycler::kSwitchRecycler, WhileRecycling(1, [this](Data d) {
                      recycler_.SwitchOn(d[0] == kSwitchOnCode);
                      return Ack();
                  }));
        table.Add(hdr::recycler::kDispenseNotes, WhileRecycling(10, [this](Data d) {
                      return recycler_.Dispense(d, Des() ? std::optional<Block>(desKey_)
                                                         : std::nullopt);
                  }));
        table.Add(hdr::recycler::kDesStatus,
                  WhileRecycling(4, [this](Data d) { return ProtectedStatus(d); }));
        AddStoreRequest(table, hdr::recycler::kStatus, 1, [this](Data) {
            Reply reply = DataReply(recycler_.Status());
            recycler_.PayOne();
            return reply;
        });
        AddStoreRequest(table, hdr::recycler::kStoredChannel, 1, [this](Data) {
            return DataReply({0, recycler_.StoredChannel()});
        });
        AddStoreRequest(table, hdr::recycler::kSetStoredChannel, 2, [this](Data d) {
            return recycler_.SetStoredChannel(d[1]) ? Ack() : Nak();
        });
        AddStoreRequest(table, hdr::recycler::kTotalCounts, 1,
                        [this](Data) { return DataReply(recycler_.TotalCounts()); });
        AddStoreRequest(table, hdr::recycler::kHeldCount, 1,
                        [this](Data) { return TwoByteCount(recycler_.Held()); });
        AddStoreRequest(table, hdr::recycler::kRemainingCount, 1,
                        [this](Data) { return TwoByteCount(recycler_.Remaining()); });
        AddStoreRequest(table, hdr::recycler::kStoreToCashbox, 1,
                        [this](Data) { return recycler_.StoreToCashbox(); });
    }

    std::optional<Reply> BillId(uint8_t position) const {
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
    std::optional<Reply> Scaling(Data country) const {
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
    std::optional<Reply> EncryptionSupport(Data pattern) const {
        if (!std::equal(pattern.begin(), pattern.end(), kSupportPattern.begin())) {
            return std::nullopt;
        }
        return DataReply({static_cast<uint8_t>(bnv_ ? 1 : 0), data_.encryptionLevel,
                          static_cast<uint8_t>(bnv_ ? kBnvKeyBits : 0),
                          static_cast<uint8_t>(Des() ? kDesKeyBits : 0),
                          static_cast<uint8_t>(Des() ? kDesBlockBytes : 0), 0});
    }

    // Only a validator at the DES command level knows the request.
    std::optional<Reply> EncryptedMonetaryId(uint8_t position) const {
        if (!Des() || !IsPosition(position)) {
            return std::nullopt;
        }
        const auto id = data_.monetaryIds.find(position);
        SixteenBytes block =
            PlainMonetaryId(position, id == data_.monetaryIds.end() ? nullptr : &id->second);
        DesBlocks(desKey_, block, false);
        return DataReply({block.begin(), block.end()});
    }

    // The store's status enciphered under the DES key around the host's
    // echo bytes; then the next note leaves.
    std::optional<Reply> ProtectedStatus(Data d) {
        if (!Des() || d[0] != 0) {
            return std::nullopt;
        }
        SixteenBytes block = PlainProtectedStatus(d.subspan(1), recycler_.Status());
        DesBlocks(desKey_, block, false);
        recycler_.PayOne();
        return DataReply({block.begin(), block.end()});
    }

    // Sixteen bytes enciphered under the current key: in turn a byte of
    // the current key and the same byte of the new one. A message that
    // does not show the current key is refused.
    std::optional<Reply> SwitchDesKey(Data d) {
        if (!Des()) {
            return std::nullopt;
        }
        SixteenBytes plain{};
        std::copy(d.begin(), d.end(), plain.begin());
        DesBlocks(desKey_, plain, true);
        Block next{};
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (plain[2 * i] != desKey_[i]) {
                return Nak();
            }
            next[i] = plain[2 * i + 1];
        }
        desKey_ = next;
        return Ack();
    }

    // The current interface (15), the interfaces offered (14: their count
    // at byte 125, the codes 16 bytes apart downwards from byte 112), or a
    // switch to one of them (13, then its three letters).
    std::optional<Reply> Interface(Data d) {
        if (d.size() == 2 && d[1] == hdr::ext::kCurrentInterface && !interface_.empty()) {
            return TextReply(interface_);
        }
        if (d.size() == 2 && d[1] == hdr::ext::kListInterfaces) {
            std::vector<uint8_t> out(128, 0);
            out[125] = static_cast<uint8_t>(data_.interfaces.size());
            for (std::size_t k = 0; k < data_.interfaces.size(); ++k) {
                std::copy_n(data_.interfaces[k].begin(), 3, out.begin() + 112 - 16 * k);
            }
            return DataReply(std::move(out));
        }
        if (d.size() == 5 && d[1] == hdr::ext::kSetInterface) {
            const std::string code(d.begin() + 2, d.end());
            const auto& offered = data_.interfaces;
            if (std::find(offered.begin(), offered.end(), code) == offered.end()) {
                return Nak();
            }
            interface_ = code;
            return Ack();
        }
        return std::nullopt;
    }

    // Power-up state; a BNV code switched but never stored is given up.
    Reply Reset(Device& device) {
        intake_.Reset();
        recycler_.Reset();
        if (device.BnvCode() != storedCode_) {
            device.SwitchBnvCode(storedCode_);
        }
        return Ack();
    }

    BillValidatorData data_;
    bool bnv_;
    Block desKey_;
    std::string interface_;
    std::array<uint8_t, 6> storedCode_;
    NoteRecycler recycler_;
    BillIntake intake_;
    KavelModule kavel_;
};

} // namespace

std::unique_ptr<KindModel> MakeBillValidatorModel(const DeviceConfig& config) {
    return std::make_unique<BillValidatorModel>(config);
}

} // namespace ccsim
