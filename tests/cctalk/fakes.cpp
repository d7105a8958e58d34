/*
 * Implements the link, event box, settings and device doubles used by the command-layer tests.
 * CCTSendPacket records each call into `sent` and fills the info record's packet copies. It takes
 * its answer from the front of `script`, and asks `responder` only once that queue is empty.
 * FakeDevice::Serve installs a lambda as that responder, so a device answers whatever the script
 * does not. RecordingBox::entries splits appended text back into title and text pairs.
 * MemorySettings folds only the section to upper case.
 */
#include "tests/cctalk/fakes.h"

#include <algorithm>

namespace tellaro::test {
namespace {

// Copy lengths are stored as uint8_t, so `length` matches the byte count only below 256; copies
// that carry no timing keep timeMs 0.
void Fill(PacketCopy& copy, const std::vector<uint8_t>& bytes, int16_t timeMs = 0) {
    copy.timeMs = timeMs;
    copy.length = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.bytes);
}

} // namespace

int16_t FakeLink::OpenCCTComPort(int32_t portNumber) {
    opened.push_back(portNumber);
    return 1;
}

// The command is captured before anything is written, so copyLengthsOnEntry holds the lengths the
// caller left in the four copies; the probe tests use this to check that they were cleared before
// the send.
int32_t FakeLink::CCTSendPacket(CctCommand& command, CctCommandInfoText& info) {
    SentPacket s;
    s.tx.assign(command.txData, command.txData + command.txLength);
    s.destAddress = command.destAddress;
    s.checksumType = command.checksumType;
    s.bnvEncryption = command.bnvEncryption;
    std::copy(std::begin(command.bnvKey), std::end(command.bnvKey), s.bnvKey.begin());
    s.retries = command.retries;
    if (info.commandName) s.commandName = info.commandName;
    for (int i = 0; i < 4; ++i) s.copyLengthsOnEntry[i] = info.packets[i].length;
    sent.push_back(s);

    // The copies as a link fills them: the plain transmit is header and data,
    // the wire forms are framed (here with a dummy source and check byte).
    std::vector<uint8_t> wireTx{command.destAddress, static_cast<uint8_t>(s.tx.size() - 1), 1};
    // Example: destination 3 and tx {254} give the wire copy {3, 0, 1, 254, 0}: address, data
    // length (tx size minus the header), source 1, the tx bytes, check byte 0.
    wireTx.insert(wireTx.end(), s.tx.begin(), s.tx.end());
    wireTx.push_back(0);
    Fill(info.packets[kPacketSent], wireTx);
    Fill(info.packets[kPacketPlainTx], s.tx);

    // Zeroed on every call, so an unanswered call never leaves the bytes of an earlier reply in
    // rxData.
    std::fill(std::begin(command.rxData), std::end(command.rxData), uint8_t{0});
    std::optional<ScriptedReply> answer;
    // A queued reply is consumed even when a responder is set.
    if (!script.empty()) {
        answer = script.front();
        script.pop_front();
    } else if (responder) {
        answer = responder(s);
    }
    // A reply with any status other than kReplyReceived counts as silence, the same as no reply at
    // all.
    if (!answer || answer->status != kReplyReceived) {
        command.responseStatus = kNoReply;
        command.rxLength = 0;
        command.nakReceived = 0;
        info.packets[kPacketReceived].timeMs = 0;
        return 0;
    }
    const ScriptedReply r = *answer;
    command.responseStatus = kReplyReceived;
    // Header 5 marks a NAK; every other header is an ordinary reply.
    command.nakReceived = r.header == 5 ? 1 : 0;
    command.rxLength = static_cast<uint8_t>(r.data.size());
    std::copy(r.data.begin(), r.data.end(), command.rxData);

    // The plain reply copy holds the data bytes; the wire copy the whole frame,
    // or for the address poll the bytes as heard.
    std::vector<uint8_t> wireRx{1, static_cast<uint8_t>(r.data.size()), command.destAddress,
                                r.header};
    // Example: reply data {0xE8, 0x03} to address 3 gives {1, 2, 3, 0, 0xE8, 0x03, 0}: source 1,
    // length, destination, header, data, check byte.
    wireRx.insert(wireRx.end(), r.data.begin(), r.data.end());
    wireRx.push_back(0);
    // For an address poll the framed copy is dropped, and the received copy is exactly the reply
    // data; only this copy gets the scripted timeMs.
    if (command.broadcastPoll == 1) wireRx = r.data;
    Fill(info.packets[kPacketReceived], wireRx, r.timeMs);
    Fill(info.packets[kPacketPlainRx], r.data);
    return 1;
}

std::vector<EventEntry> RecordingBox::entries() const {
    // A block: "Ev  at hh:mm:ss " and 40 dashes, CR LF, the title, ":" CR LF
    // and five blanks, the text, CR LF CR LF.
    static const std::string kTitleEnd = ":\r\n     ", kBlockEnd = "\r\n\r\n";
    std::vector<EventEntry> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lineEnd = text.find("\r\n", at);
        const std::size_t titleEnd =
            lineEnd == std::string::npos ? lineEnd : text.find(kTitleEnd, lineEnd + 2);
        const std::size_t blockEnd = titleEnd == std::string::npos
                                         ? titleEnd
                                         : text.find(kBlockEnd, titleEnd + kTitleEnd.size());
        // A heading must start with "Ev  at " and its line must be exactly 15 + 1 + 40 = 56
        // characters: "Ev  at hh:mm:ss", one blank, then 40 dashes.
        const bool headed = text.compare(at, 7, "Ev  at ") == 0 && lineEnd == at + 15 + 1 + 40;
        // On the first bad heading or missing terminator, everything from `at` on becomes one
        // "<malformed>" entry and parsing stops.
        if (!headed || blockEnd == std::string::npos) {
            out.push_back({"<malformed>", text.substr(at)});
            break;
        }
        // The text runs to the first CR LF CR LF after the title, so a blank line inside a text
        // would end its block there.
        out.push_back(
            {text.substr(lineEnd + 2, titleEnd - lineEnd - 2),
             text.substr(titleEnd + kTitleEnd.size(), blockEnd - titleEnd - kTitleEnd.size())});
        at = blockEnd + kBlockEnd.size();
    }
    return out;
}

std::string MemorySettings::Key(std::string_view app, std::string_view section,
                                std::string_view key) {
    std::string upper(section);
    // Only the section is folded, so "BKEY" and "bkey" stay distinct keys.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::string(app) + "|" + upper + "|" + std::string(key);
}

std::string MemorySettings::GetSetting(std::string_view app, std::string_view section,
                                       std::string_view key, std::string_view fallback) {
    // A stored empty value is returned as it is; the fallback is used only when the key is absent.
    auto it = values.find(Key(app, section, key));
    return it == values.end() ? std::string(fallback) : it->second;
}

bool MemorySettings::SaveSetting(std::string_view app, std::string_view section,
                                 std::string_view key, std::string_view value) {
    values[Key(app, section, key)] = value;
    return true;
}

void SetTx(CctCommand& cmd, std::initializer_list<uint8_t> bytes) {
    cmd.txLength = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), cmd.txData);
}

ScriptedReply TextReply(std::string_view text) {
    return DataReply(std::vector<uint8_t>(text.begin(), text.end()));
}

ScriptedReply DataReply(std::vector<uint8_t> data) {
    return ScriptedReply{kReplyReceived, kHeaderReply, std::move(data)};
}

ScriptedReply NakReply() { return ScriptedReply{kReplyReceived, kHeaderNak, {}}; }

// A later On with the same bytes replaces the earlier reply. A nullopt reply silences that exact
// request even when its header has an OnHeader reply, because Answer looks up exact matches first.
FakeDevice& FakeDevice::On(std::vector<uint8_t> request, std::optional<ScriptedReply> reply) {
    exact_[std::move(request)] = std::move(reply);
    return *this;
}

FakeDevice& FakeDevice::OnHeader(uint8_t header, std::optional<ScriptedReply> reply) {
    byHeader_[header] = std::move(reply);
    return *this;
}

std::optional<ScriptedReply> FakeDevice::Answer(const SentPacket& request) const {
    if (auto it = exact_.find(request.tx); it != exact_.end()) return it->second;
    if (request.tx.empty()) return std::nullopt;
    if (auto it = byHeader_.find(request.tx[0]); it != byHeader_.end()) return it->second;
    return std::nullopt;
}

void FakeDevice::Serve(FakeLink& link) const {
    // The lambda captures `this`, so the device must outlive every send through the link; a later
    // Serve on another device replaces the responder.
    link.responder = [this](const SentPacket& s) { return Answer(s); };
}

} // namespace tellaro::test
