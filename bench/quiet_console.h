// What a benchmark of discovery or start-up puts where the operator, the
// settings store and the status window stand: nothing asked, nothing stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cctalk/interfaces.h"
#include "console/discovery.h"

namespace tellaro::bench {

class QuietOperator : public Operator {
public:
    std::vector<std::string> messages;
    void showMessage(std::string_view text, MessageIcon) override { messages.emplace_back(text); }
    Answer askYesNoCancel(std::string_view, MessageIcon) override { return Answer::No; }
    void setBusy(bool) override {}
    void yield() override {}
    void endProgram() override {}
};

// No setting stored: every key takes the installation's default.
class EmptySettings : public SettingsStore {
public:
    std::string GetSetting(std::string_view, std::string_view, std::string_view,
                           std::string_view fallback) override {
        return std::string(fallback);
    }
    bool SaveSetting(std::string_view, std::string_view, std::string_view,
                     std::string_view) override {
        return false;
    }
};

class Label : public LabelRef {
public:
    void setText(std::string_view t) override { text_ = t; }
    std::string text() const override { return text_; }
    void setForeColor(Color) override {}

private:
    std::string text_;
};

class Host : public DiscoveryHost {
public:
    Label status;
    LabelRef& ShowStatusWindow() override { return status; }
    void SetArrowPointer() override {}
    void EnableHopperOptions(bool) override {}
};

} // namespace tellaro::bench
