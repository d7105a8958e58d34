// A serial port opened raw for ccTalk: 8 data bits, no parity, one stop bit,
// no flow control, exclusive. Reads and writes are bounded by deadlines.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wire/packet_records.h"

namespace braxel {

using Clock = std::chrono::steady_clock;

inline constexpr int32_t kDefaultBaudRate = 9600;

enum class ReadStatus { Data, Timeout, Failed };

// Why an open failed: the reason and the errno behind it.
struct OpenRefusal {
    tellaro::PortOpenReason reason = tellaro::PortOpenReason::None;
    int osError = 0;
};

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens `path` at the default baud rate; false when it cannot be opened,
    // is not a terminal, or is held by another process.
    bool Open(const std::string& path);
    // Why the last Open failed; no reason after one that succeeded.
    const OpenRefusal& LastRefusal() const { return refusal_; }
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // False for a rate the line cannot be set to.
    bool SetBaudRate(int32_t baudRate);

    // Drops input that arrived before the exchange.
    bool DiscardInput();

    // Writes all of `bytes` and waits until they have left the port.
    bool Write(std::span<const uint8_t> bytes, Clock::time_point deadline);

    // Appends whatever has arrived to `into`, waiting for it at most until
    // `deadline`. Failed: the line is gone (device unplugged, the other side
    // of a pseudo-terminal closed), as the line tells it (POLLHUP, EIO).
    ReadStatus Read(std::vector<uint8_t>& into, Clock::time_point deadline);

    // The bytes read since the last DiscardInput, one attempt's, kept while
    // the trace is on.
    std::span<const uint8_t> ReceivedThisAttempt() const { return received_; }
    // The device path of the open port.
    const std::string& Path() const { return path_; }

    // Reads woken by bytes that another reader of the line took first, in this
    // port's life: a read that brings no bytes is no hang-up.
    std::size_t TakenReads() const { return takenReads_; }

    // Sleeps until `at` without looking at the line, then appends whatever
    // has arrived; Timeout when nothing has. Bytes that are known to be on
    // their way are thus taken in one wake-up instead of one each.
    ReadStatus ReadAt(std::vector<uint8_t>& into, Clock::time_point at);

    // The time one byte takes on the line: ten bits (8N1) at its baud rate.
    Clock::duration ByteTime() const;

private:
    bool WriteAll(std::span<const uint8_t> bytes, Clock::time_point deadline);
    ReadStatus ReadSome(std::vector<uint8_t>& into, Clock::time_point deadline);
    void NoteBytesTaken();

    int fd_ = -1;
    int32_t baudRate_ = 0;
    OpenRefusal refusal_;
    std::size_t takenReads_ = 0;
    std::string path_;
    std::vector<uint8_t> received_;
};

} // namespace braxel
