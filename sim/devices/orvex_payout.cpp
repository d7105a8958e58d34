/*
 * Turns the payload of a payout or float command into a PayoutRequest. The header picks one of
 * eight forms in kForms, and the form fixes the request kind and whether currencies are carried.
 * PayloadSize gives the exact length that form needs, and only a payload of that length reaches
 * the Reader. The Reader then reads numbers lowest byte first and currencies as three raw bytes,
 * with no bounds checks of its own.
 */
#include "orvex_payout.h"

#include "headers.h"

#include <array>

namespace ccsim::orvex {

namespace {

using What = PayoutRequest::What;

struct Form {
    uint8_t header;
    What what;
    bool multiCurrency;
};

constexpr std::array<Form, 8> kForms{{
    {hdr::orvex::kPayValue, What::PayValue, false},
    {hdr::orvex::kPayValueMC, What::PayValue, true},
    {hdr::orvex::kFloatValue, What::FloatValue, false},
    {hdr::orvex::kFloatValueMC, What::FloatValue, true},
    {hdr::orvex::kPayCounts, What::PayCounts, false},
    {hdr::orvex::kPayCountsMC, What::PayCounts, true},
    {hdr::orvex::kFloatCounts, What::FloatCounts, false},
    {hdr::orvex::kFloatCountsMC, What::FloatCounts, true},
}};

constexpr std::size_t kValueBytes = 4;
constexpr std::size_t kCountBytes = 2;
constexpr std::size_t kCurrencyBytes = 3;

// A linear scan; a header not in kForms gives null, which ReadPayoutRequest turns into no request.
const Form* FormOf(uint8_t header) {
    for (const Form& f : kForms) {
        if (f.header == header) {
            return &f;
        }
    }
    return nullptr;
}

// Reads the payload from the front.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint32_t Number(std::size_t size) {
        uint32_t n = 0;
        for (std::size_t k = 0; k < size; ++k) {
            // Lowest byte first: bytes 0x34 0x12 read with size 2 give 0x1234.
            n |= uint32_t{bytes_[at_ + k]} << (8 * k);
        }
        at_ += size;
        return n;
    }
    std::string Currency() {
        std::string c(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + kCurrencyBytes));
        at_ += kCurrencyBytes;
        return c;
    }

private:
    std::span<const uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Value forms have a fixed size; count forms are one count byte n and then n entries, so
// multi-currency PayCounts with n = 2 needs 1 + 2 × (2 + 4 + 3) = 19 bytes.
std::size_t PayloadSize(const Form& f, std::span<const uint8_t> payload) {
    const std::size_t currency = f.multiCurrency ? kCurrencyBytes : 0;
    switch (f.what) {
    case What::PayValue: return kValueBytes + currency;
    case What::FloatValue: return 2 * kValueBytes + currency;
    default: break;
    }
    const std::size_t n = payload.empty() ? 0 : payload[0];
    return 1 + n * (kCountBytes + kValueBytes + currency);
}

} // namespace

std::optional<PayoutRequest> ReadPayoutRequest(uint8_t header, std::span<const uint8_t> payload) {
    const Form* form = FormOf(header);
    // The size check has to pass before any read, because Reader indexes the payload without
    // checking it.
    if (form == nullptr || payload.empty() || payload.size() != PayloadSize(*form, payload)) {
        return std::nullopt;
    }
    PayoutRequest r;
    r.what = form->what;
    r.multiCurrency = form->multiCurrency;
    Reader in(payload);
    switch (form->what) {
    // A float payload puts the minimum payout first and then the same amount and currency as a
    // payout, so this case falls through.
    case What::FloatValue: r.minPayout = in.Number(kValueBytes); [[fallthrough]];
    case What::PayValue:
        r.amount = in.Number(kValueBytes);
        if (form->multiCurrency) {
            r.currency = in.Currency();
        }
        break;
    default:
        // The count read here is the same payload[0] that PayloadSize sized the list by; a count
        // of zero gives an empty counts list.
        for (std::size_t n = in.Number(1); n > 0; --n) {
            DenominationCount c;
            c.count = in.Number(kCountBytes);
            c.value = in.Number(kValueBytes);
            if (form->multiCurrency) {
                c.currency = in.Currency();
            }
            r.counts.push_back(std::move(c));
        }
        break;
    }
    return r;
}

} // namespace ccsim::orvex
