// A simulated bus served on a pseudo-terminal of its own, on a thread of the
// test, until it goes: the other end of every end-to-end test.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "bus.h"
#include "sim/line/pty_server.h"

namespace tellaro::test {

class ServedBus {
public:
    explicit ServedBus(const ccsim::BusConfig& config, ccsim::ServerOptions options = {});
    // The bus that bus-file text describes.
    explicit ServedBus(const std::string& busText, ccsim::ServerOptions options = {});
    ~ServedBus();
    ServedBus(const ServedBus&) = delete;
    ServedBus& operator=(const ServedBus&) = delete;

    // False (with a test failure) when the text or the pseudo-terminal failed.
    bool ok() const { return server_ != nullptr; }
    ccsim::Bus& bus() { return *bus_; }
    ccsim::PtyServer& server() { return *server_; }
    const std::string& path() const { return server_->SlavePath(); }
    // Writes the port table `file`, in which this line is the serial port
    // COM1, and points TELLARO_SERIALCOMM at it.
    void NameAsCom1(const std::filesystem::path& file) const;

private:
    void Serve(const ccsim::BusConfig& config, ccsim::ServerOptions options);

    std::unique_ptr<ccsim::Bus> bus_;
    std::unique_ptr<ccsim::PtyServer> server_;
};

} // namespace tellaro::test
