/*
 * Writes status entries as the bytes of a status reply. kLayouts maps each code to the data that
 * follows it, and LayoutOf keeps lookups inside the table. AppendStatus writes the code byte and
 * then, through a Writer, either the raw byte, the single-currency data or the multi-currency
 * data. StatusList joins the entries in their given order.
 */
#include "orvex_status.h"

#include <array>

namespace ccsim::orvex {

namespace {

constexpr Layout N = Layout::None;
constexpr Layout V = Layout::Value;
constexpr Layout A = Layout::Amounts;
constexpr Layout P = Layout::PartAmounts;
constexpr Layout B = Layout::Byte;

// The layout of each code 0..53.
constexpr std::array<Layout, code::Last + 1> kLayouts{
    /* 0 */ N,  A, A, N, N, A, A, A, A, A,
    /* 10 */ P, P, A, V, N, N, V, N, N, N,
    /* 20 */ V, V, N, N, N, N, N, N, V, V,
    /* 30 */ N, N, N, B, B, N, B, N, N, N,
    /* 40 */ N, N, N, N, N, N, N, N, A, N,
    /* 50 */ N, N, N, N,
};

// Lowest byte first: 0x01020304 becomes 04 03 02 01.
void AppendValue(std::vector<uint8_t>& out, uint32_t value) {
    for (int k = 0; k < 4; ++k) {
        out.push_back(static_cast<uint8_t>(value >> (8 * k) & 0xFF));
    }
}

// Always three bytes: a longer currency is cut to its first three letters, and a shorter one is
// padded with zeros.
void AppendCurrency(std::vector<uint8_t>& out, const std::string& currency) {
    for (std::size_t k = 0; k < 3; ++k) {
        out.push_back(k < currency.size() ? static_cast<uint8_t>(currency[k]) : uint8_t{0});
    }
}

// Holds references to the output and the default currency, so it must not outlive the AppendStatus
// call that builds it.
class Writer {
public:
    Writer(std::vector<uint8_t>& out, const std::string& defaultCurrency)
        : out_(out), defaultCurrency_(defaultCurrency) {}

    void Value(const Amount& a) { AppendValue(out_, a.value); }
    void Requested(const Amount& a) { AppendValue(out_, a.requested); }
    void Currency(const Amount& a) {
        // An amount with no currency is written in the default currency.
        AppendCurrency(out_, a.currency.empty() ? defaultCurrency_ : a.currency);
    }
    // The count of a multi-currency list; a reply has room for fewer than 255.
    void Count(std::size_t n) { out_.push_back(static_cast<uint8_t>(n)); }
    void Byte(uint8_t b) { out_.push_back(b); }

private:
    std::vector<uint8_t>& out_;
    const std::string& defaultCurrency_;
};

void AppendSingle(Writer& w, Layout layout, const StatusEntry& e) {
    // Only the first amount fits the single-currency form; an entry with none writes zeros, so a
    // PartAmounts code still gives eight bytes.
    const Amount first = e.amounts.empty() ? Amount{} : e.amounts.front();
    switch (layout) {
    case Layout::Value:
    case Layout::Amounts: w.Value(first); break;
    case Layout::PartAmounts:
        w.Value(first);
        w.Requested(first);
        break;
    default: break;
    }
}

void AppendMulti(Writer& w, Layout layout, const StatusEntry& e) {
    switch (layout) {
    // Value carries a single amount even in the multi-currency form, so any further amounts are
    // dropped.
    case Layout::Value: {
        const Amount first = e.amounts.empty() ? Amount{} : e.amounts.front();
        w.Value(first);
        w.Currency(first);
        break;
    }
    case Layout::Amounts:
        // Two amounts here give a count byte 2 and then two groups of four value bytes and three
        // currency bytes, 15 bytes after the code.
        w.Count(e.amounts.size());
        for (const Amount& a : e.amounts) {
            w.Value(a);
            w.Currency(a);
        }
        break;
    case Layout::PartAmounts:
        w.Count(e.amounts.size());
        for (const Amount& a : e.amounts) {
            w.Value(a);
            w.Requested(a);
            w.Currency(a);
        }
        break;
    default: break;
    }
}

} // namespace

Layout LayoutOf(uint8_t c) { return c < kLayouts.size() ? kLayouts[c] : Layout::None; }

void AppendStatus(std::vector<uint8_t>& out, const StatusEntry& entry, bool multiCurrency,
                  const std::string& defaultCurrency) {
    Writer w(out, defaultCurrency);
    w.Byte(entry.code);
    const Layout layout = LayoutOf(entry.code);
    // The Byte layout writes entry.byte the same way in both currency forms.
    if (layout == Layout::Byte) {
        w.Byte(entry.byte);
    } else if (multiCurrency) {
        AppendMulti(w, layout, entry);
    } else {
        AppendSingle(w, layout, entry);
    }
}

std::vector<uint8_t> StatusList(std::span<const StatusEntry> entries, bool multiCurrency,
                                const std::string& defaultCurrency) {
    std::vector<uint8_t> out;
    for (const StatusEntry& e : entries) {
        AppendStatus(out, e, multiCurrency, defaultCurrency);
    }
    return out;
}

} // namespace ccsim::orvex
