/*
 * Builds packet records and runs a link test around a pseudo-terminal. MakeCommand turns a Request
 * into a tellaro::CctCommand, and the reply helpers read results back out. LinkTest::SetUp saves
 * TELLARO_SERIALCOMM, writes a port table mapping COM1 to the peer's slave, and points the
 * variable at it. TearDown closes the port and then restores the variable. Send times one
 * CCTSendPacket call.
 */
#include "link_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

// Every field starts zeroed; the request fields are filled in, and the reply fields are preset to
// 0xEE so a test can tell which ones the call wrote.
tellaro::CctCommand MakeCommand(const Request& r) {
    tellaro::CctCommand cmd{};
    cmd.baudRate = 9600;
    cmd.replyTimeoutMs = r.timeoutMs;
    cmd.portNumber = 1;
    cmd.destAddress = r.dest;
    cmd.retries = r.retries;
    cmd.txLength = static_cast<uint8_t>(r.tx.size());
    std::copy(r.tx.begin(), r.tx.end(), cmd.txData);
    // Crc16 maps to checksum type 1 and every other mode to 0.
    cmd.checksumType = r.mode == ChecksumMode::Crc16 ? 1 : 0;
    if (r.bnvKey != nullptr) {
        cmd.bnvEncryption = 1;
        std::memcpy(cmd.bnvKey, r.bnvKey, sizeof cmd.bnvKey);
    }
    cmd.responseStatus = 0xEE;
    cmd.rxLength = 0xEE;
    std::memset(cmd.rxData, 0xEE, sizeof cmd.rxData);
    cmd.nakReceived = 0xEE;
    return cmd;
}

tellaro::CctCommand MakeAddressPoll() {
    // Sent to address 0 with header 253 and a 2000 ms time-out; the baud rate and port number are
    // then cleared and the broadcast flag set.
    tellaro::CctCommand cmd = MakeCommand({.dest = 0, .tx = {253}, .timeoutMs = 2000});
    cmd.baudRate = 0;
    cmd.portNumber = 0;
    cmd.broadcastPoll = 1;
    return cmd;
}

Bytes DeviceReply(uint8_t device, Bytes headerAndData, ChecksumMode mode) {
    return braxel::BuildPacket(braxel::kHostAddress, device, headerAndData, mode);
}

Bytes CopyBytes(const tellaro::PacketCopy& copy) {
    return Bytes(copy.bytes, copy.bytes + copy.length);
}

Bytes RxData(const tellaro::CctCommand& cmd) {
    return Bytes(cmd.rxData, cmd.rxData + cmd.rxLength);
}

void LinkTest::SetUp() {
    // Kept so TearDown can put the caller's value back, or unset it if there was none.
    if (const char* old = std::getenv("TELLARO_SERIALCOMM")) {
        savedTable_ = old;
    }
    // Writes the table with COM1 alone before the variable points at it.
    WriteTable("");
    setenv("TELLARO_SERIALCOMM", (dir_.str() + "/serialcomm.txt").c_str(), 1);
}

void LinkTest::TearDown() {
    CloseCCTComPort();
    if (savedTable_) {
        setenv("TELLARO_SERIALCOMM", savedTable_->c_str(), 1);
    } else {
        unsetenv("TELLARO_SERIALCOMM");
    }
}

void LinkTest::WriteTable(const std::string& lines) {
    std::ofstream(dir_.str() + "/serialcomm.txt")
        << "\\Device\\Serial0 COM1 " << peer_.slavePath() << "\n"
        << lines;
}

std::chrono::milliseconds LinkTest::Send(tellaro::CctCommand& cmd) {
    const auto start = Clock::now();
    CCTSendPacket(&cmd, &info_);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}
