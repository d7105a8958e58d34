/*
 * Builds a simulated bus and a pty server over it from a config or bus text, and stops that server
 * on destruction. Failures become test failures and leave no server set. NameAsCom1 writes a
 * one-line port listing naming the served path as COM1 and points TELLARO_SERIALCOMM at that file.
 */
#include "tests/support/served_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "sim/bus_file/bus_file.h"

namespace tellaro::test {

ServedBus::ServedBus(const ccsim::BusConfig& config, ccsim::ServerOptions options) {
    Serve(config, options);
}

ServedBus::ServedBus(const std::string& busText, ccsim::ServerOptions options) {
    std::string error;
    const auto config = ccsim::ParseBusText(busText, error);
    if (!config) {
        ADD_FAILURE() << "bus text: " << error;
        return;
    }
    Serve(*config, options);
}

// server_ is set only after a successful Open, so a failed start is never stopped.
ServedBus::~ServedBus() {
    if (server_) server_->Stop();
}

void ServedBus::NameAsCom1(const std::filesystem::path& file) const {
    std::ofstream(file) << "\\Device\\Serial0 COM1 " << path() << "\n";
    // The final 1 replaces any value set by an earlier bus.
    setenv("TELLARO_SERIALCOMM", file.c_str(), 1);
}

void ServedBus::Serve(const ccsim::BusConfig& config, ccsim::ServerOptions options) {
    bus_ = std::make_unique<ccsim::Bus>(config);
    auto server = std::make_unique<ccsim::PtyServer>(*bus_, options);
    std::string error;
    if (!server->Open(error)) {
        ADD_FAILURE() << error;
        return;
    }
    server->Start();
    server_ = std::move(server);
}

} // namespace tellaro::test
