/*
 * Reads a console command file line by line into a CommandTable. ParseCommandLine drops a trailing
 * carriage return, splits fields at commas outside quotation marks, and checks the name, a header
 * from 0 to 255 and a data count from 0 to kMaxDataBytes. ReadCommands keeps accepted commands in
 * file order, refuses duplicate names, stops at INT16_MAX items, and collects one located refusal
 * per bad line. ReadCommandFile opens the path in binary and gives a read with opened false when
 * the file cannot be opened or the stream goes bad.
 */
#include "command_file.h"

#include <array>
#include <charconv>
#include <fstream>
#include <utility>

namespace tellaro {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kFiles{{
    {"CCT", "cctalkCommands.cfg"},
    {"CC1", "cc1Commands.cfg"},
    {"CC2", "cc2Command.cfg"},
    {"CC4", "cc4Command.cfg"},
}};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

struct Field {
    std::string text;
    bool quoted = false;
};

// Splits at the commas outside quotation marks; a quoted field ends at its
// closing mark, after which only blanks may come before the comma.
std::optional<std::vector<Field>> SplitFields(std::string_view line, std::string& refusal) {
    std::vector<Field> fields;
    std::size_t at = 0;
    // Each pass takes one field, so a trailing comma yields a final empty field: "a,1," gives
    // three fields, and the empty data count is then refused.
    while (true) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        Field f;
        if (at < line.size() && line[at] == '"') {
            const std::size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos) {
                refusal = "a quotation mark is not closed";
                return std::nullopt;
            }
            // The quoted text keeps its blanks and cannot hold a quotation mark, since the first
            // following mark closes it.
            f.text = line.substr(at + 1, close - at - 1);
            f.quoted = true;
            at = close + 1;
            while (at < line.size() && IsBlank(line[at])) ++at;
            if (at < line.size() && line[at] != ',') {
                refusal = "text follows a quoted field";
                return std::nullopt;
            }
        } else {
            // An unquoted field runs to the next comma or the end and is trimmed; a quotation mark
            // inside it is plain text.
            const std::size_t comma = std::min(line.find(',', at), line.size());
            f.text = Trim(line.substr(at, comma - at));
            at = comma;
        }
        fields.push_back(std::move(f));
        if (at >= line.size()) return fields;
        ++at; // the comma
    }
}

// A decimal number from 0 to `max`, digits only.
std::optional<int> Number(const Field& f, int max) {
    if (f.quoted || f.text.empty()) return std::nullopt;
    int value = 0;
    const char* end = f.text.data() + f.text.size();
    // ptr != end refuses trailing text such as "12x"; a minus sign parses but fails the value < 0
    // test, and an overflowing value sets ec.
    const auto [ptr, ec] = std::from_chars(f.text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0 || value > max) return std::nullopt;
    return value;
}

CommandLine Refused(std::string reason) { return {std::nullopt, std::move(reason)}; }

// A field's text as a refusal quotes it: cut short when long, so that one
// line of a damaged file cannot fill the message.
std::string Quoted(const std::string& text) {
    constexpr std::size_t kShown = 32;
    return "\"" + (text.size() <= kShown ? text : text.substr(0, kShown) + "\u2026") + "\"";
}

} // namespace

std::optional<std::string_view> CommandFileName(std::string_view interfaceName) {
    for (const auto& [name, file] : kFiles)
        if (name == interfaceName) return file;
    return std::nullopt;
}

CommandLine ParseCommandLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A blank line returns neither a command nor a refusal, and ReadCommands passes over it
    // without a word.
    if (Trim(line).empty()) return {};
    std::string refusal;
    const auto fields = SplitFields(line, refusal);
    if (!fields) return Refused(refusal);
    if (fields->size() < 3) return Refused("a field is missing (name, header, data count)");
    if (fields->size() > 3) return Refused("more than three fields");
    const Field& name = (*fields)[0];
    // The name is tested trimmed, so a quoted "  " is refused, while an accepted quoted name keeps
    // its inner blanks.
    if (Trim(name.text).empty()) return Refused("the command has no name");
    const auto code = Number((*fields)[1], 255);
    if (!code)
        return Refused("the header " + Quoted((*fields)[1].text) + " is not a number 0 to 255");
    const auto count = Number((*fields)[2], kMaxDataBytes);
    if (!count)
        return Refused("the data count " + Quoted((*fields)[2].text) + " is not a number 0 to " +
                       std::to_string(kMaxDataBytes));
    return {CommandDefinition{name.text, static_cast<uint8_t>(*code), static_cast<uint8_t>(*count)},
            {}};
}

std::string RefusedLinesMessage(const std::vector<std::string>& refused) {
    std::string text = "Lines of the command file left out:";
    // With 12 refused lines, the message lists the first ten and ends "… and 2 more lines
    // refused".
    for (std::size_t i = 0; i < refused.size() && i < kRefusedLinesNamed; ++i)
        text += "\n" + refused[i];
    if (refused.size() > kRefusedLinesNamed) {
        const std::size_t more = refused.size() - kRefusedLinesNamed;
        text += "\n\u2026 and " + std::to_string(more) +
                (more == 1 ? " more line" : " more lines") + " refused";
    }
    return text;
}

CommandFileRead ReadCommands(std::istream& in, std::string_view fileName) {
    CommandFileRead read;
    read.opened = true;
    auto& items = read.table.items;
    std::string text;
    // Numbering starts at 1 and counts blank and refused lines too, so every refusal names the
    // file's own line.
    for (int number = 1; std::getline(in, text); ++number) {
        CommandLine line = ParseCommandLine(text);
        const std::string where = std::string(fileName) + " line " + std::to_string(number) + ": ";
        if (!line.refusal.empty()) {
            read.refused.push_back(where + line.refusal);
            continue;
        }
        if (!line.command) continue;
        // The name is the list's key: a second command of that name is refused.
        bool listed = false;
        // The compare is exact and case-sensitive, and each new line scans the whole list.
        for (const CommandDefinition& c : items) listed = listed || c.name == line.command->name;
        if (listed) {
            read.refused.push_back(where + "the name " + Quoted(line.command->name) +
                                   " is listed already");
            continue;
        }
        // The count is an int16_t, so the list stops at INT16_MAX: the overflowing line is
        // refused, and the rest of the file is not read.
        if (items.size() == static_cast<std::size_t>(INT16_MAX)) {
            read.refused.push_back(where + "the list is full");
            break;
        }
        items.push_back(std::move(*line.command));
    }
    read.table.count = static_cast<int16_t>(items.size());
    return read;
}

CommandFileRead ReadCommandFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the default read: opened is false and there are no
    // refusals.
    if (!in) return {};
    CommandFileRead read = ReadCommands(in, path);
    // A folder opens but cannot be read.
    if (in.bad()) return {};
    return read;
}

} // namespace tellaro
