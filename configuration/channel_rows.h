// The rows of the hopper channel list as the row editor reaches them: a
// row's texts by column, and the two key texts a row of a trusted channel
// keeps beside what it shows.
#pragma once

#include <string>

class QTreeWidgetItem;

namespace tellaro {

struct KeptKeys {
    std::string bnv;
    std::string des;
};

class ChannelRows {
public:
    virtual ~ChannelRows() = default;
    // The row at `position` (from 1), or null.
    virtual QTreeWidgetItem* ChannelRow(int position) = 0;
    // The key texts the row keeps, or null when it keeps none.
    virtual KeptKeys* RowKeys(int position) = 0;
};

} // namespace tellaro
