// The command layer's display sinks over Qt widgets. An adapter whose widget
// is gone drops what it is given, so a record never holds a dangling widget.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTextEdit>
#include <memory>

#include "cctalk/interfaces.h"

namespace tellaro {

QString ToQString(std::string_view text);

class QtLabelRef : public LabelRef {
public:
    explicit QtLabelRef(QLabel* label) : label_(label) {}
    void setText(std::string_view text) override;
    std::string text() const override;
    void setForeColor(Color color) override;

private:
    QPointer<QLabel> label_;
};

class QtEventBoxRef : public EventBoxRef {
public:
    explicit QtEventBoxRef(QTextEdit* box) : box_(box) {}
    void appendText(std::string_view text) override;
    void showEnd() override;

private:
    QPointer<QTextEdit> box_;
};

class QtLogList : public LogList {
public:
    explicit QtLogList(QListWidget* list) : list_(list) {}
    std::size_t count() const override;
    void clear() override;
    void addLine(std::string_view line) override;
    void selectLast() override;

private:
    QPointer<QListWidget> list_;
};

inline std::shared_ptr<LabelRef> BindLabel(QLabel* label) {
    return std::make_shared<QtLabelRef>(label);
}
inline std::shared_ptr<EventBoxRef> BindEventBox(QTextEdit* box) {
    return std::make_shared<QtEventBoxRef>(box);
}

// Sizes given in twips: 15 twips to a pixel at 96 dpi.
constexpr int Twips(int twips) { return twips / 15; }

} // namespace tellaro
