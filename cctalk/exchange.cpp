#include "exchange.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "command_codes.h"
#include "constants.h"
#include "text_format.h"
#include "wire/masked_packets.h"

namespace tellaro {
namespace {

// The masked headers are one table with the link trace's; it must name the
// commands as this layer sends them.
static_assert(masked::MasksSentData(cc::EnterPinNumber.header) &&
              masked::MasksSentData(cc::EnterNewPinNumber.header) &&
              masked::MasksSentData(cc::SwitchDesKey.header) &&
              masked::MasksSentData(cc::SwitchBnvCode.header));
static_assert(masked::MasksReply(cc::RequestEncryptionSupport.header, "") &&
              masked::MasksReply(cc::RequestCipherKey.header, "") &&
              masked::MasksReply(0, cc::CC4RequestCipher.label));

// Each byte as three decimal digits and a blank, or "*** " when masked.
std::string ByteRun(const PacketCopy& copy, bool masked) {
    std::string run(static_cast<std::size_t>(copy.length) * 4u, ' ');
    char* out = run.data();
    for (int i = 0; i < copy.length; ++i, out += 4) {
        const unsigned b = copy.bytes[i];
        if (masked) {
            out[0] = out[1] = out[2] = '*';
        } else {
            out[0] = static_cast<char>('0' + b / 100);
            out[1] = static_cast<char>('0' + b / 10 % 10);
            out[2] = static_cast<char>('0' + b % 10);
        }
    }
    return run;
}

// One visible character a byte: its ISO 8859-1 character, or a dot for the
// control codes of that set (below 32, and 127 to 159), which a list or a
// text viewer shows as nothing.
std::string CharacterView(const PacketCopy& copy, bool masked) {
    std::string view;
    for (int i = 0; i < copy.length; ++i) {
        uint8_t b = copy.bytes[i];
        if (masked)
            view.push_back('*');
        else if (b >= 32 && (b < 127 || b >= 160))
            AppendSingleByteChar(view, b);
        else
            view.push_back('.');
    }
    return view;
}

std::array<std::string, 10> LogLines(Cct& cct, const CctCommandInfo& info, const CctCommand& cmd,
                                     std::string_view deviceName) {
    const uint8_t header = cmd.txData[0];
    const bool maskTx = masked::MasksSentData(header);
    const bool maskRx = masked::MasksReply(header, info.commandName.str());
    const bool replied = cmd.responseStatus == kReplyReceived;

    std::string plainRx = "No response", wireRx = "No response", chars;
    if (replied) {
        plainRx = ByteRun(info.packets[kPacketPlainRx], maskRx);
        wireRx = ByteRun(info.packets[kPacketReceived], maskRx);
        chars = CharacterView(info.packets[kPacketPlainRx], maskRx);
    }

    std::string head = "Packet# " + std::to_string(cct.PacketCounter) + " ";
    head += deviceName;
    head += " COM " + std::to_string(cmd.portNumber) +
            " Address: " + std::to_string(cmd.destAddress) + "  " + std::string(74, '-') + " " +
            GeneralDateTime(cct.env.clock->now());

    return {head,
            "Command name: " + info.commandName.str(),
            "Plain Transmit data: " + ByteRun(info.packets[kPacketPlainTx], maskTx),
            "Plain Receive data : " + plainRx,
            "Acsii receive data : " + chars,
            " ",
            "Encrypted packet transmit: " + ByteRun(info.packets[kPacketSent], maskTx),
            "Encrypted packet receive : " + wireRx,
            "Reply Time (ms): " + std::to_string(info.packets[kPacketReceived].timeMs),
            " "};
}

// Opened and closed per exchange, so nothing is lost when the program stops.
// Any error ends the write: the list already has the lines, and the result
// tells the main window's status bar. A new file is its owner's only: it
// holds every exchange. The file is ISO 8859-1 text, one byte a character,
// so the character line has one byte for each byte of the reply.
bool AppendToLogFile(const std::string& path, std::span<const std::string> lines) {
    namespace fs = std::filesystem;
    std::string text;
    for (const std::string& line : lines) {
        text += Latin1FromUtf8(line);
        text += "\r\n";
    }
    std::error_code error;
    const bool existed = fs::exists(path, error);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return false;
    if (!existed) {
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, error);
        if (error) {
            std::fclose(file);
            return false;
        }
    }
    // One write of the whole exchange, without a buffer of the stream's own.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

CctCommandInfoText ToTextForm(const CctCommandInfo& info) {
    CctCommandInfoText text{};
    text.commandName = info.commandName.cStrOrNull();
    std::copy(std::begin(info.packets), std::end(info.packets), std::begin(text.packets));
    return text;
}

void CallLinkLibrary(Cct& cct, CctCommand& cmd, CctCommandInfo& info) {
    CctCommandInfoText text = ToTextForm(info);
    cct.env.link->CCTSendPacket(cmd, text);
    std::copy(std::begin(text.packets), std::end(text.packets), std::begin(info.packets));
}

} // namespace

bool SendCommand(Cct& cct, CctCommand& cmd, CctCommandInfo& info, const SendOptions& options) {
    for (PacketCopy& copy : info.packets) copy.length = 0;
    const uint8_t retries = cmd.retries;
    if (MovesMoney(info.commandName.str())) cmd.retries = 1;
    CallLinkLibrary(cct, cmd, info);
    cmd.retries = retries;

    const std::string_view name = options.deviceName.value_or(std::string_view{});
    if (options.logList)
        LogPacket(cct, *options.logList, info, cmd, name);
    else if (options.logged && cct.PacketLogOn)
        LogPacket(cct, cct.env.packetLog->packetLogList(), info, cmd, name);

    if (cmd.responseStatus == kReplyReceived) return true;
    if (options.reportsMissingReply) {
        ++cct.NoResponseCount;
        if (cct.NoResponseBoxHolds == 0)
            cct.env.op->showMessage("No response to " + info.commandName.str(),
                                    MessageIcon::Exclamation);
    }
    return false;
}

void LogPacket(Cct& cct, LogList& list, const CctCommandInfo& info, const CctCommand& cmd,
               std::string_view deviceName) {
    ++cct.PacketCounter;
    const std::array<std::string, 10> lines = LogLines(cct, info, cmd, deviceName);
    if (list.count() >= kLogListLimit) list.clear();
    for (const std::string& line : lines) list.addLine(line);
    list.selectLast();
    if (cct.LogEnabled) {
        const bool written = AppendToLogFile(cct.LogFilePath, lines);
        if (cct.env.packetLog) cct.env.packetLog->LogFileWritten(written);
    }
}

void AddEvent(Cct& cct, EventBoxRef* box, std::string_view title, std::string_view text) {
    if (!box) return;
    std::string block =
        "Ev  at " + TimeOfDay(cct.env.clock->now()) + " " + std::string(40, '-') + "\r\n";
    block += title;
    block += ":\r\n     ";
    block += text;
    block += "\r\n\r\n";
    box->appendText(block);
    box->showEnd();
}

} // namespace tellaro
