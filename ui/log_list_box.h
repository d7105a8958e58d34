// A list of log lines that grows at its end, for lists that take lines on
// every poll tick: a list view over a model that only appends or clears, so a
// screen reader reads its lines, the keyboard moves through them as in any
// list, and Ctrl+C copies the selected ones. All rows are of one height and
// show one line each, cut with an ellipsis at the right edge.
#pragma once

#include <QListView>
#include <QPointer>
#include <QString>

#include "cctalk/interfaces.h"

namespace tellaro {

class LogListBox : public QListView {
    Q_OBJECT
public:
    explicit LogListBox(QWidget* parent = nullptr);
    int count() const;
    // The line at `row`, or an empty text outside the list.
    QString text(int row) const;
    void addLine(const QString& line);
    void clear();
    // The current line, -1 when none; making one current selects it alone
    // and scrolls it into view.
    int currentRow() const { return currentIndex().row(); }
    void setCurrentRow(int row);
    // Makes the last line current once this turn of the event loop is done:
    // the lines of every exchange of one poll tick are laid out together.
    void followLast();
    // The selected lines from the top down, one a line.
    QString selectedText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Lines;
    class Painter;
    class SteadyScrollBar;
    Lines* lines_;
    SteadyScrollBar* bar_;
    bool following_ = false; // the last line is to be made current
};

// The command layer's packet log list over a LogListBox, dropping what it is
// given once the box is gone.
class QtLogListBox : public LogList {
public:
    explicit QtLogListBox(LogListBox* list) : list_(list) {}
    std::size_t count() const override;
    void clear() override;
    void addLine(std::string_view line) override;
    void selectLast() override;

private:
    QPointer<LogListBox> list_;
};

} // namespace tellaro
