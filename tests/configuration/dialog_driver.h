// Driving the configuration dialogs as the operator would: list rows
// double-clicked, keys typed; the modal dialogs they open are acted on with
// `OnModal` (tests/support/on_modal.h).
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "configuration/entry_rows.h"

namespace tellaro::test {

template <class W>
W* Child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

inline void DoubleClickRow(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr) << "row " << row;
    list->setCurrentItem(item);
    item->setSelected(true);
    emit list->itemDoubleClicked(item, 0);
}

// Row `row` reached from the keyboard, from the list's first row down, and
// Enter pressed on it.
inline void EnterOnRow(QTreeWidget* list, int row) {
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < row; ++i) QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentItem(), list->topLevelItem(row));
    QTest::keyClick(list, Qt::Key_Return);
}

// The values column of a list, row by row.
inline std::vector<std::string> Values(const QTreeWidget* list, int column = 1) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.push_back(list->topLevelItem(i)->text(column).toStdString());
    return out;
}

// The payout security level names, in the order every dialog lists and cycles them.
inline const std::vector<std::string> kLevelNames{"None",    "Level 1", "ZTR 1-1", "ZTR 1-2",
                                                  "ZTR 1-3", "ZTR 2-1", "DES"};

inline std::vector<std::string> Items(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
}

// Rows an entry dialog writes into, recorded.
struct RecordingRows : EntryRows {
    std::vector<std::pair<int, std::string>> values;
    std::vector<std::pair<int, std::string>> kept; // row, "text|mask"
    void SetRowValue(int row, const QString& value) override {
        values.emplace_back(row, value.toStdString());
    }
    void SetRowKept(int row, const std::string& text, const QString& mask) override {
        kept.emplace_back(row, text + "|" + mask.toStdString());
    }
};

} // namespace tellaro::test
