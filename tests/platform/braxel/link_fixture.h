// A link test: a pseudo-terminal whose slave is COM1 of a port table file
// that TELLARO_SERIALCOMM names, a scripted peer on its master, and packet
// records filled the way the program fills them.
#pragma once

#include "braxel.h"
#include "framing.h"
#include "pty_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using braxel::ChecksumMode;

struct Request {
    uint8_t dest = 2;
    Bytes tx = {254};
    ChecksumMode mode = ChecksumMode::Simple;
    uint8_t retries = 1;
    int32_t timeoutMs = 1000; // a successful exchange ends at its reply
    const uint8_t* bnvKey = nullptr;
};

// A record as a device record holds it, with the reply fields holding junk
// so that the test sees them written.
tellaro::CctCommand MakeCommand(const Request& r);

tellaro::CctCommand MakeAddressPoll();

// A device's reply frame: to the host, from `device`, header then data.
Bytes DeviceReply(uint8_t device, Bytes headerAndData, ChecksumMode mode = ChecksumMode::Simple);

Bytes CopyBytes(const tellaro::PacketCopy& copy);
Bytes RxData(const tellaro::CctCommand& cmd);

class LinkTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the port table with these lines (COM1 is the peer's slave).
    void WriteTable(const std::string& lines);

    // Sends and measures how long the call took.
    std::chrono::milliseconds Send(tellaro::CctCommand& cmd);

    PtyPeer peer_;
    tellaro::CctCommandInfoText info_{};
    tellaro::test::TempDir dir_;

private:
    std::optional<std::string> savedTable_;
};
