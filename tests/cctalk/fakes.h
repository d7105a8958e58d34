// Test doubles for the command layer's outside world: a link library that
// records what it was given and answers from a script, and recorders for the
// operator, the packet log list, event boxes and labels.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cctalk/constants.h"
#include "cctalk/state.h"

namespace tellaro::test {

// One scripted answer of the fake link.
struct ScriptedReply {
    uint8_t status = kReplyReceived;
    uint8_t header = 0; // 0 reply / ACK, 5 NAK
    std::vector<uint8_t> data;
    int16_t timeMs = 12;
};

// What the fake link saw in one call.
struct SentPacket {
    std::vector<uint8_t> tx; // txData[0 .. txLength-1]
    uint8_t destAddress = 0;
    uint8_t checksumType = 0;
    uint8_t bnvEncryption = 0;
    std::array<uint8_t, 6> bnvKey{};
    uint8_t retries = 0;
    std::optional<std::string> commandName; // nullopt when the reference was null
    std::array<int, 4> copyLengthsOnEntry{};
};

// A sent request as the tests compare it: its bytes, header first, and its
// label ("<null>" when the reference was null).
struct SentRequest {
    std::vector<uint8_t> tx;
    std::string label;
    bool operator==(const SentRequest&) const = default;
};
inline void PrintTo(const SentRequest& s, std::ostream* os) {
    *os << s.label << " [";
    for (std::size_t i = 0; i < s.tx.size(); ++i) *os << (i ? ", " : "") << int{s.tx[i]};
    *os << "]";
}

class FakeLink : public LinkLibrary {
public:
    std::deque<ScriptedReply> script; // answered first, in order
    // Answers once the script is used up; nullopt (or no responder) is no reply.
    std::function<std::optional<ScriptedReply>(const SentPacket&)> responder;
    std::vector<SentPacket> sent;
    std::vector<int32_t> opened;
    int closes = 0;

    int16_t OpenCCTComPort(int32_t portNumber) override;
    void CloseCCTComPort() override { ++closes; }
    int32_t CCTSendPacket(CctCommand& command, CctCommandInfoText& info) override;

    std::vector<SentRequest> requests() const {
        std::vector<SentRequest> out;
        for (const SentPacket& s : sent) out.push_back({s.tx, s.commandName.value_or("<null>")});
        return out;
    }
};

struct Message {
    std::string text;
    MessageIcon icon;
};

class RecordingOperator : public Operator {
public:
    std::vector<Message> messages;
    Answer answer = Answer::Yes;
    int yields = 0;
    int programEnds = 0;             // times the program was asked to end
    std::function<void()> onMessage; // runs as each message box shows
    void showMessage(std::string_view text, MessageIcon icon) override {
        messages.push_back({std::string(text), icon});
        if (onMessage) onMessage();
    }
    Answer askYesNoCancel(std::string_view text, MessageIcon icon) override {
        messages.push_back({std::string(text), icon});
        return answer;
    }
    void setBusy(bool) override {}
    void yield() override { ++yields; }
    void endProgram() override { ++programEnds; }
};

class RecordingList : public LogList {
public:
    std::vector<std::string> lines;
    std::optional<std::size_t> selected;
    std::size_t count() const override { return lines.size(); }
    void clear() override { lines.clear(); }
    void addLine(std::string_view line) override { lines.emplace_back(line); }
    void selectLast() override { selected = lines.empty() ? 0 : lines.size() - 1; }
};

class RecordingLogHost : public PacketLogHost {
public:
    RecordingList list;
    int requests = 0;
    LogList& packetLogList() override {
        ++requests;
        return list;
    }
};

// One event block of an event box: its title and its text.
struct EventEntry {
    std::string title;
    std::string text;
    bool operator==(const EventEntry&) const = default;
};
inline void PrintTo(const EventEntry& e, std::ostream* os) {
    *os << "{\"" << e.title << "\": \"" << e.text << "\"}";
}

class RecordingBox : public EventBoxRef {
public:
    std::string text;
    int shownEnd = 0;
    void appendText(std::string_view t) override { text += t; }
    void showEnd() override { ++shownEnd; }
    // The blocks appended so far; text that is not laid out as an event
    // block shows as one entry titled "<malformed>" holding the rest.
    std::vector<EventEntry> entries() const;
};

// A label that keeps what it was last given; the colour is unset until one
// is given.
class RecordingLabel : public LabelRef {
public:
    std::string shown;
    std::optional<Color> color;
    std::string toolTip; // dropped by a new text, as a window's label drops it
    explicit RecordingLabel(std::string initial = {}) : shown(std::move(initial)) {}
    void setText(std::string_view t) override {
        shown = t;
        toolTip.clear();
    }
    std::string text() const override { return shown; }
    void setForeColor(Color c) override { color = c; }
    void setToolTip(std::string_view t) override { toolTip = t; }
};

// A time of day that stands still, and a steady count that moves `stepMs`
// at each reading, so that a wait of the program's runs out at once.
class FixedClock : public Clock {
public:
    LocalDateTime time{2026, 12, 15, 9, 5, 7};
    int64_t ms = 0;
    int64_t stepMs = 50;
    LocalDateTime now() override { return time; }
    int64_t steadyMs() override { return ms += stepMs; }
};

// Hands out the bytes it was given, in order, then zeros.
class ScriptedRandom : public RandomSource {
public:
    std::deque<uint8_t> bytes;
    void fill(std::span<uint8_t> out) override {
        for (uint8_t& b : out) {
            b = bytes.empty() ? 0 : bytes.front();
            if (!bytes.empty()) bytes.pop_front();
        }
    }
};

// Settings in memory, keyed "app|section|key" with the section in upper case.
class MemorySettings : public SettingsStore {
public:
    std::map<std::string, std::string> values;
    static std::string Key(std::string_view app, std::string_view section, std::string_view key);
    std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                           std::string_view fallback) override;
    bool SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) override;
    void Set(std::string_view key, std::string_view value) {
        SaveSetting(kProductName, "Startup", key, value);
    }
};

// A fresh shared state bound to fresh fakes.
struct Bench {
    FakeLink link;
    MemorySettings settings;
    RecordingOperator op;
    RecordingLogHost log;
    FixedClock clock;
    ScriptedRandom random;
    Cct cct;
    Bench() {
        cct.env.link = &link;
        cct.env.op = &op;
        cct.env.packetLog = &log;
        cct.env.clock = &clock;
        cct.env.random = &random;
        cct.env.settings = &settings;
        cct.Defaults = {"123456", "0123456789ABCDEF", "00000000"};
    }
};

// Sets the transmit bytes of a command record, header first.
void SetTx(CctCommand& cmd, std::initializer_list<uint8_t> bytes);

// Replies: the single-byte codes of a text as data; given data; a NAK.
ScriptedReply TextReply(std::string_view text);
ScriptedReply DataReply(std::vector<uint8_t> data);
ScriptedReply NakReply();

// A device behind the fake link that answers each request by its exact bytes
// (header first), else by its header alone. A request it does not know, or
// one given no reply (nullopt), goes unanswered.
class FakeDevice {
public:
    FakeDevice& On(std::vector<uint8_t> request, std::optional<ScriptedReply> reply);
    FakeDevice& OnHeader(uint8_t header, std::optional<ScriptedReply> reply);
    std::optional<ScriptedReply> Answer(const SentPacket& request) const;
    // Makes this device the link's responder; it must outlive the link's use.
    void Serve(FakeLink& link) const;

private:
    std::map<std::vector<uint8_t>, std::optional<ScriptedReply>> exact_;
    std::map<uint8_t, std::optional<ScriptedReply>> byHeader_;
};

} // namespace tellaro::test
