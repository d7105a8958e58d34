// Several fake devices behind one fake link: each address answers as its own
// FakeDevice, and the broadcast address poll gets every address in the order
// the devices were added (the table order discovery builds).
#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "tests/cctalk/fakes.h"

namespace tellaro::test {

class FakeBus {
public:
    // A device that acknowledges every request with no data, except the ones
    // identification reads: its kind, its interface, a hopper's coin, one
    // coin or no bill at each position, a recycler's version. It reports no
    // detection rate until given one.
    FakeDevice& Add(uint8_t address, std::string_view kind,
                    std::string_view interfaceCode = "CCT") {
        order_.push_back(address);
        FakeDevice& d = devices_[address];
        for (int h = 0; h < 256; ++h) d.OnHeader(static_cast<uint8_t>(h), DataReply({}));
        d.OnHeader(245, TextReply(kind));
        d.On({255, 129, 15}, TextReply(interfaceCode));
        d.On({255, 132}, std::nullopt);
        d.OnHeader(171, TextReply("EU100A"));
        d.OnHeader(184, DataReply({255, 255, 255, 255, 255, 255}));
        d.On({184, 1}, TextReply("EU010A"));
        d.OnHeader(157, DataReply({0}));
        d.OnHeader(33, TextReply("RC1"));
        return d;
    }
    FakeDevice& operator[](uint8_t address) { return devices_.at(address); }
    // The device leaves the bus: it answers nothing, not even the address poll.
    void Remove(uint8_t address) {
        std::erase(order_, address);
        devices_.erase(address);
    }

    // The bus stays where it is while the link uses it.
    void Serve(FakeLink& link) {
        link.responder = [this](const SentPacket& p) -> std::optional<ScriptedReply> {
            if (p.destAddress == 0 && !p.tx.empty() && p.tx[0] == 253)
                return order_.empty() ? std::nullopt : std::optional(DataReply(order_));
            auto it = devices_.find(p.destAddress);
            if (it == devices_.end()) return std::nullopt;
            return it->second.Answer(p);
        };
    }

private:
    std::vector<uint8_t> order_;
    std::map<uint8_t, FakeDevice> devices_;
};

// Ciphers that hand back what they are given: the console passes secured
// bytes on and looks only at a reply's check, so any cipher will do.
class PassThroughCiphers : public CipherLibrary {
public:
    CrcRecord calcCRC(const CrcRecord& in) override { return in; }
    CrcRecord EncryptHopperData(const CrcRecord& in) override { return in; }
    CrcRecord EncryptHopperData1_2(const CrcRecord& in) override { return in; }
    CrcRecord EncryptCC4Data(const CrcRecord& in) override { return in; }
};

// The detection rate of a hopper, lowest byte first.
inline ScriptedReply RateReply(int rate) {
    return DataReply({static_cast<uint8_t>(rate & 0xFF), static_cast<uint8_t>(rate >> 8)});
}

} // namespace tellaro::test
