// What the fuzz targets share: the input as an exact-size copy, and a device
// whose labels and event box record what a decoder shows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/cctalk/fakes.h"

namespace tellaro::fuzz {

using Bytes = std::vector<uint8_t>;

// A heap block of exactly the input's size: a read one byte past the input
// is caught by AddressSanitizer.
inline Bytes ExactCopy(const uint8_t* data, std::size_t size) { return Bytes(data, data + size); }

// At most the bytes one reply or one status list can hold.
inline Bytes ReplySized(const Bytes& input, std::size_t from = 0) {
    if (from >= input.size()) return {};
    const std::size_t n = std::min<std::size_t>(input.size() - from, 255);
    return Bytes(input.begin() + static_cast<std::ptrdiff_t>(from),
                 input.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// Every label and the event box of a device, recording.
struct Sinks {
    std::shared_ptr<test::RecordingLabel> status = std::make_shared<test::RecordingLabel>();
    std::shared_ptr<test::RecordingLabel> event = std::make_shared<test::RecordingLabel>();
    std::shared_ptr<test::RecordingLabel> counter = std::make_shared<test::RecordingLabel>();
    std::shared_ptr<test::RecordingLabel> credit = std::make_shared<test::RecordingLabel>();
    std::shared_ptr<test::RecordingBox> box = std::make_shared<test::RecordingBox>();

    void Bind(Cct& cct, DeviceRecord& dev) const {
        dev.statusLabel = status;
        dev.eventLabel = event;
        dev.counterLabels = {counter, counter, counter};
        dev.levelLabel = counter;
        dev.payEventLabel = counter;
        dev.eventBox = box;
        cct.CreditLabel = credit;
    }
    // Everything shown, as one text to compare.
    std::string Shown() const {
        auto color = [](const test::RecordingLabel& l) {
            return l.color ? std::to_string(*l.color) : std::string("-");
        };
        return status->shown + "|" + color(*status) + "|" + event->shown + "|" + counter->shown +
               "|" + credit->shown + "|" + box->text;
    }
};

} // namespace tellaro::fuzz
