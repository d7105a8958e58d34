#include "text_ref.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace tellaro {
namespace {

// Labels are a small closed set (the command names, plus those of a loaded
// command file), so the table only grows by the distinct texts ever used.
struct TextTable {
    std::mutex mutex;
    std::deque<std::string> texts{std::string()}; // stable addresses; 0 = empty
    std::unordered_map<std::string_view, uint32_t> index;
};

TextTable& Table() {
    static TextTable table;
    return table;
}

} // namespace

void TextRef::assign(std::string_view text) {
    if (text.empty()) {
        id_ = 0;
        return;
    }
    TextTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.index.find(text);
    if (it != t.index.end()) {
        id_ = it->second;
        return;
    }
    t.texts.emplace_back(text);
    id_ = static_cast<uint32_t>(t.texts.size() - 1);
    t.index.emplace(t.texts.back(), id_);
}

const std::string& TextRef::str() const {
    TextTable& t = Table();
    std::lock_guard lock(t.mutex);
    return t.texts[id_];
}

const char* TextRef::cStrOrNull() const { return id_ == 0 ? nullptr : str().c_str(); }

} // namespace tellaro
