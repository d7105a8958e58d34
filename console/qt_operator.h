// The person at the console, over Qt: message boxes titled with the product
// name, the busy pointer and the yield to the message loop.
#pragma once

#include "cctalk/interfaces.h"

namespace tellaro {

class QtOperator : public Operator {
public:
    QtOperator() = default;
    QtOperator(const QtOperator&) = delete;
    QtOperator& operator=(const QtOperator&) = delete;
    ~QtOperator() override;

    void showMessage(std::string_view text, MessageIcon icon) override;
    Answer askYesNoCancel(std::string_view text, MessageIcon icon) override;
    void setBusy(bool busy) override;
    void yield() override;
    // Leaves every event loop, the modal ones included; main() then returns.
    void endProgram() override;

private:
    bool busy_ = false; // the override cursor is set once, and taken back once
};

} // namespace tellaro
