// Serves a bus on a pseudo-terminal: the host opens the slave side as its
// serial port, the server reads the host's packets from the master side and
// writes the devices' answers back at their time.
#pragma once

#include "sim/bus.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace ccsim {

struct ServerOptions {
    // Paces the line like a 9600 baud wire (ten bits a byte): a device hears
    // a packet when its last byte has crossed, and the echo and every answer
    // arrive byte by byte. Otherwise every write is at once.
    bool paceLine = false;
};

class PtyServer {
public:
    explicit PtyServer(Bus& bus, ServerOptions options = {});
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the pseudo-terminal with its slave side raw. False, with the
    // reason in `error`, when that fails.
    bool Open(std::string& error);
    const std::string& SlavePath() const { return slavePath_; }

    // Serves the bus on a thread of its own; needs a successful Open.
    void Start();
    // Ends the thread and closes the pseudo-terminal: a host that still has
    // the slave open finds its port gone.
    void Stop();

    // Whole packets read from the host so far.
    std::size_t PacketsReceived() const;
    // Those of them sent to `dest` with this header (their fourth byte, which
    // is the header unless the packet is BNV-encrypted).
    std::size_t PacketsReceived(uint8_t dest, uint8_t header) const;
    // Waits until at least `count` packets have been read; false at the
    // deadline.
    bool WaitForPackets(std::size_t count, std::chrono::milliseconds timeout) const;
    // Writes that went out so long after their time that the gap before them
    // may have broken the 50 ms a frame allows between its bytes: this
    // thread was held up (a loaded or paused machine), and a host that ended
    // a frame or timed out meanwhile did right.
    std::size_t LateWrites() const;

private:
    void Serve();
    void CountPacket(std::span<const uint8_t> packet);
    void CountLateWrites(std::size_t late);
    void CloseAll();

    Bus& bus_;
    ServerOptions options_;
    int master_ = -1;
    int slave_ = -1; // held open so the master never sees the host hang up
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::string slavePath_;
    std::thread thread_;

    mutable std::mutex countMutex_;
    mutable std::condition_variable countChanged_;
    std::size_t packets_ = 0;
    std::size_t lateWrites_ = 0;
    std::map<std::pair<uint8_t, uint8_t>, std::size_t> byHeader_; // dest, header
};

} // namespace ccsim
