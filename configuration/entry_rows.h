// What the entry dialogs write into: the rows of the configuration options
// editor's list, by row number. Keys and PINs are kept apart from the list,
// which shows only their masks.
#pragma once

#include <QString>
#include <string>

namespace tellaro {

class EntryRows {
public:
    virtual ~EntryRows() = default;
    // The value column of row `row`.
    virtual void SetRowValue(int row, const QString& value) = 0;
    // The key or PIN that row `row` holds, its value then showing `mask`.
    virtual void SetRowKept(int row, const std::string& text, const QString& mask) = 0;
};

} // namespace tellaro
