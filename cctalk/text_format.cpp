#include "text_format.h"

#include <cstdio>

namespace tellaro {

std::string GeneralDateTime(const LocalDateTime& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

std::string TimeOfDay(const LocalDateTime& t) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string FormatAmount(double units) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", units);
    return buf;
}

void AppendSingleByteChar(std::string& out, uint8_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
        return;
    }
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

std::string BytesToText(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (uint8_t b : bytes) AppendSingleByteChar(text, b);
    return text;
}

} // namespace tellaro
