// Marks a handler of the main window that holds records of the device table.
#pragma once

namespace tellaro {

// Marks a handler that holds records of the device table for its whole run,
// message boxes and yields included.
class TableInUse {
public:
    explicit TableInUse(int& users) : users_(users) { ++users_; }
    ~TableInUse() { --users_; }
    TableInUse(const TableInUse&) = delete;
    TableInUse& operator=(const TableInUse&) = delete;

private:
    int& users_;
};

} // namespace tellaro
