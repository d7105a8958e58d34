// Driving the configuration dialogs as the operator would: modal dialogs
// acted on from a timer once they show, list rows double-clicked, keys typed.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configuration/entry_rows.h"

namespace tellaro::test {

// Runs `act` once on the dialog named `name` when it next shows; a dialog
// that never shows leaves `act` unrun (`ran()` tells).
class OnDialog {
public:
    OnDialog(const char* name, std::function<void(QDialog*)> act)
        : name_(name), act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Poll(); });
        timer_.start(5);
    }
    bool ran() const { return ran_; }

private:
    void Poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (d && d->objectName() == name_ && d->isVisible()) {
                timer_.stop();
                ran_ = true;
                act_(d);
                return;
            }
        }
    }
    QString name_;
    std::function<void(QDialog*)> act_;
    QTimer timer_;
    bool ran_ = false;
};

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

// The values column of a list, row by row.
inline std::vector<std::string> Values(const QTreeWidget* list, int column = 1) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.push_back(list->topLevelItem(i)->text(column).toStdString());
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
