/*
 * Implements how a bill validator takes bills. Read lets at most one offered event happen per
 * call, then returns the buffer. Route settles the escrowed bill, and Reset returns to the
 * inhibited power-up state. The command handlers keep a reference to the intake, which must
 * outlive the table.
 */
#include "bill_intake.h"
#include "headers.h"

#include <utility>

namespace ccsim {

namespace {

constexpr uint8_t kEscrowFlag = 1;    // B of a bill held in escrow
constexpr uint8_t kReturned = 1;      // status: bill returned from escrow
constexpr uint8_t kInhibitedBill = 4; // status: inhibited bill (serial)
constexpr uint8_t kReturnCode = 0;
constexpr uint8_t kExtendCode = 255;
constexpr uint8_t kEscrowEmpty = 254;
constexpr uint8_t kCannotRoute = 255;

bool IsPosition(uint8_t n) { return n >= 1 && n <= kPositions; }

} // namespace

BillIntake::BillIntake(const BufferSetup& setup, StackedHook onStacked)
    : buffer_(setup), onStacked_(std::move(onStacked)) {}

std::vector<uint8_t> BillIntake::Read() {
    TakeOffered();
    return buffer_.Contents();
}

// A bill that cannot happen yet returns before TakeNext, so it stays first and holds back every
// later event, status events included.
void BillIntake::TakeOffered() {
    const Event* next = buffer_.Next();
    if (next == nullptr) {
        return;
    }
    if (next->kind == Event::Kind::Status) {
        buffer_.Record(0, next->code);
    } else if (!accepting_ || escrow_) {
        return;
    } else if ((mask_ >> (next->code - 1) & 1) == 0) {
        buffer_.Record(0, kInhibitedBill);
    } else if (next->kind == Event::Kind::Escrow) {
        buffer_.Record(next->code, kEscrowFlag);
        escrow_ = next->code;
    } else {
        Stack(next->code);
    }
    buffer_.TakeNext();
}

void BillIntake::Stack(uint8_t position) {
    buffer_.Record(position, 0);
    if (onStacked_) {
        onStacked_(position);
    }
}

Reply BillIntake::Route(uint8_t code, uint8_t stackCode) {
    if (!escrow_) {
        return DataReply({kEscrowEmpty});
    }
    if (code == kExtendCode) {
        return Ack();
    }
    // An unknown code leaves the bill in escrow; on a CC1 validator (stack code 2), code 1 answers
    // 255.
    if (code != kReturnCode && code != stackCode) {
        return DataReply({kCannotRoute});
    }
    // Escrow is emptied before the bill is recorded or stacked, so the next offered bill can
    // follow.
    const uint8_t position = *std::exchange(escrow_, std::nullopt);
    if (code == kReturnCode) {
        buffer_.Record(0, kReturned);
    } else {
        Stack(position);
    }
    return Ack();
}

void BillIntake::Reset() {
    buffer_.Reset();
    accepting_ = false;
    mask_ = 0;
    escrow_.reset();
}

bool BillIntake::Offer(const Event& event) {
    // Bill positions outside 1..kPositions are refused here, which keeps the mask shift in
    // TakeOffered from being negative.
    if (event.kind != Event::Kind::Status && !IsPosition(event.code)) {
        return false;
    }
    return buffer_.Offer(event);
}

void AddIntakeCommands(CommandTable& table, BillIntake& intake) {
    using Data = std::span<const uint8_t>;
    table.Add(hdr::kMasterInhibit, Sized(1, [&intake](Device&, Data d) {
                  intake.SetAccepting((d[0] & 1) != 0);
                  return Ack();
              }));
    table.Add(hdr::kInhibitMask, Sized(2, [&intake](Device&, Data d) {
                  // Low byte first: {5, 1} gives mask 0x0105, enabling positions 1, 3 and 9.
                  intake.SetMask(static_cast<uint16_t>(d[0] | d[1] << 8));
                  return Ack();
              }));
    table.Add(hdr::kReadBillEvents,
              Sized(0, [&intake](Device&, Data) { return DataReply(intake.Read()); }));
}

} // namespace ccsim
