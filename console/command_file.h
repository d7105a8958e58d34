// The command files of the raw command console: one per interface, one
// command a line as three comma-separated fields (name, header, data-byte
// count), the name maybe in double quotation marks, the numbers in decimal.
// Reading is pure so that every form of line is tested as a table.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellaro {

// The console offers sixteen data-byte boxes after the header's.
inline constexpr int kMaxDataBytes = 16;

struct CommandDefinition {
    std::string name; // list key and command label
    uint8_t code = 0; // the ccTalk header
    uint8_t dataCount = 0;

    bool operator==(const CommandDefinition&) const = default;
};

struct CommandTable {
    int16_t count = 0;
    std::vector<CommandDefinition> items;
};

// The file of an interface name ("CCT", "CC1", "CC2", "CC4"), compared
// exactly; none for any other name.
std::optional<std::string_view> CommandFileName(std::string_view interfaceName);

// One line read: a command, nothing (a blank line), or why it was refused.
struct CommandLine {
    std::optional<CommandDefinition> command;
    std::string refusal; // empty unless refused
};
CommandLine ParseCommandLine(std::string_view line);

struct CommandFileRead {
    bool opened = false;
    CommandTable table;
    // One text per refused line, naming the file and the line.
    std::vector<std::string> refused;
};

// Refused lines named one by one in the operator's message; the rest are
// counted, so that the message box stays within the screen.
inline constexpr std::size_t kRefusedLinesNamed = 10;
// "Lines of the command file left out:", the first kRefusedLinesNamed refused
// lines, then "… and <n> more lines refused".
std::string RefusedLinesMessage(const std::vector<std::string>& refused);

// Every line of the stream; a refused line (malformed, out of range, or a
// name already listed) is reported and the rest is loaded.
CommandFileRead ReadCommands(std::istream& in, std::string_view fileName);
CommandFileRead ReadCommandFile(const std::string& path);

} // namespace tellaro
