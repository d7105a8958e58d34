// A text held in four bytes: the in-memory packet record keeps its documented
// 32-bit reference to the command label, so the label itself lives in one
// append-only table of the program and the record holds its number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tellaro {

class TextRef {
public:
    TextRef() = default;
    TextRef(std::string_view text) { assign(text); } // NOLINT: texts convert freely
    TextRef& operator=(std::string_view text) {
        assign(text);
        return *this;
    }

    // The text; empty for a reference that was never set.
    const std::string& str() const;
    // Zero-terminated single-byte copy for the link library; null when empty.
    const char* cStrOrNull() const;
    bool empty() const { return id_ == 0; }

    friend bool operator==(const TextRef&, const TextRef&) = default;

private:
    void assign(std::string_view text);
    uint32_t id_ = 0; // 0 = the empty text
};

static_assert(sizeof(TextRef) == 4);

} // namespace tellaro
