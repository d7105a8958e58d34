/*
 * Binds the link, cipher and DES interfaces to functions looked up by name in shared libraries.
 * Each public call first goes through bind (via ready or isBound), which loads the library and
 * fills the pointer slots. Only the first attempt does this work; later calls reuse its result, so
 * a failure is told once. Each slot holds a raw pointer that As casts to the function's type at
 * the call. While a library is unbound, its calls fall back to a neutral result.
 */
#include "bound_libraries.h"

#include <algorithm>

#include "des/zindel.h"
#include "platform/fennick/fennick.h"

namespace tellaro {
namespace {

template <typename Fn>
Fn As(void* p) {
    return reinterpret_cast<Fn>(p);
}

} // namespace

bool LazyLibrary::bind(std::initializer_list<std::pair<const char*, void**>> exports) {
    // Later calls return the first result, so a failed library is neither loaded nor reported
    // again.
    if (tried_) return bound_;
    tried_ = true;
    if (!lib_.open(path_)) {
        if (onFailure_) onFailure_("Cannot load the library " + path_ + ": " + lib_.error());
        return false;
    }
    // A missing export stops the loop with bound_ still false. Slots filled before it stay set,
    // but every caller checks the result before using them.
    for (const auto& [name, slot] : exports) {
        *slot = lib_.symbol(name);
        if (!*slot) {
            if (onFailure_)
                onFailure_("The library " + path_ + " has no function " + name + ": " +
                           lib_.error());
            return false;
        }
    }
    bound_ = true;
    return true;
}

bool BoundLinkLibrary::ready() {
    return bind(
        {{"OpenCCTComPort", &open_}, {"CloseCCTComPort", &close_}, {"CCTSendPacket", &send_}});
}

int16_t BoundLinkLibrary::OpenCCTComPort(int32_t portNumber) {
    return ready() ? As<OpenCCTComPortFn>(open_)(portNumber) : int16_t{0};
}

PortOpenFailure BoundLinkLibrary::LastOpenFailure() {
    // This default is returned unchanged when no reason can be had.
    PortOpenFailure failure{PortOpenReason::None, 0, -1, {}, {}, 0, {}};
    // A link library without the call tells no reason.
    if (ready() && failure_ == nullptr) failure_ = optional("CCTLastOpenFailure");
    if (failure_ != nullptr) As<CCTLastOpenFailureFn>(failure_)(&failure);
    return failure;
}

void BoundLinkLibrary::CloseCCTComPort() {
    if (ready()) As<CloseCCTComPortFn>(close_)();
}

int32_t BoundLinkLibrary::CCTSendPacket(CctCommand& command, CctCommandInfoText& info) {
    if (ready()) return As<CCTSendPacketFn>(send_)(&command, &info);
    // Without the library, the command reads as unanswered: no-reply status, a zeroed empty
    // receive buffer and no NAK.
    command.responseStatus = kNoReply;
    command.rxLength = 0;
    std::fill(std::begin(command.rxData), std::end(command.rxData), uint8_t{0});
    command.nakReceived = 0;
    return 0;
}

bool BoundCipherLibrary::isBound() {
    return bind({{"calcCRC", &crc_},
                 {"EncryptHopperData", &hopper_},
                 {"EncryptHopperData1_2", &hopper12_},
                 {"EncryptCC4Data", &cc4_}});
}

// Unbound, never the input: it holds the device's cipher key.
CrcRecord BoundCipherLibrary::call(void* const& fn, const CrcRecord& input) {
    // fn is taken by reference so the slot is read only after isBound has filled it. Taken by
    // value, a first call would pass a still-null slot.
    return isBound() ? As<CrcRecordFn>(fn)(&input) : CrcRecord{};
}

CrcRecord BoundCipherLibrary::calcCRC(const CrcRecord& input) { return call(crc_, input); }
CrcRecord BoundCipherLibrary::EncryptHopperData(const CrcRecord& input) {
    return call(hopper_, input);
}
CrcRecord BoundCipherLibrary::EncryptHopperData1_2(const CrcRecord& input) {
    return call(hopper12_, input);
}
CrcRecord BoundCipherLibrary::EncryptCC4Data(const CrcRecord& input) { return call(cc4_, input); }

bool BoundDesLibrary::ready() { return bind({{"desKeyGen", &keyGen_}, {"desEnc", &enc_}}); }

void BoundDesLibrary::desKeyGen(DesCipherRecord& record, int32_t direction) {
    // The library takes the direction by address, so the local copy is passed.
    if (ready()) As<DesKeyGenFn>(keyGen_)(&record, &direction);
}

void BoundDesLibrary::desEnc(DesCipherRecord& record) {
    if (ready()) As<DesEncFn>(enc_)(&record);
}

} // namespace tellaro
