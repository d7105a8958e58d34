// A list box of log lines that grows at its end, for lists that take lines
// on every poll tick. Lines are only appended or cleared, all rows are of one
// height and show one line each, cut with an ellipsis at the right edge, so
// an append costs the same at any length and a paint draws only the rows
// whose picture changed: the view that follows the newest line does not
// redraw the rows that look the same as before. A line that comes again is
// copied from a picture of its row instead of being drawn anew.
#pragma once

#include <QAbstractScrollArea>
#include <QCache>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <vector>

#include "cctalk/interfaces.h"

namespace tellaro {

class LogListBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogListBox(QWidget* parent = nullptr);
    int count() const { return static_cast<int>(lines_.size()); }
    // The line at `row`, or an empty text outside the list.
    QString text(int row) const;
    void addLine(const QString& line);
    void clear();
    // The selected line, -1 when none; selecting one scrolls it into view.
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    // The row under a point of the viewport, -1 when none.
    int rowAt(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class SteadyScrollBar;
    // What one row place of the viewport shows.
    struct Shown {
        QString text; // as drawn, cut to the width
        bool selected = false;
        bool operator==(const Shown&) const = default;
    };
    int Top() const;
    int Places() const;      // rows the viewport shows, the last one maybe cut
    int WholePlaces() const; // rows it shows whole
    Shown WantedAt(int place) const;
    QString Fitted(const QString& line) const;
    const QPixmap* Picture(const QString& text, QPalette::ColorGroup group);
    quint32 GlyphOf(QChar c) const;
    void DrawText(QPainter& painter, int y, const QString& text) const;
    void Settle();
    void Restyle();
    void UpdateRange();
    // Marks for painting the places whose picture changed.
    void Refresh();
    void RefreshAll();

    SteadyScrollBar* bar_ = nullptr;
    bool settled_ = true; // the scroll range and picture hold every line
    std::vector<QString> lines_;
    int current_ = -1;
    int rowHeight_ = 1;
    int textMargin_ = 0;
    double advance_ = 0; // of every character, in a fixed-pitch font; else 0
    double ellipsisWidth_ = 0;
    std::vector<Shown> shown_; // per place, as last marked for painting
    // Rows drawn before, for lines that come again (the same command polled
    // at its next turn): a copy of pixels costs less than drawing the text.
    QCache<QString, QPixmap> pictures_;
    QPalette::ColorGroup picturesGroup_ = QPalette::Active;
    QSet<QString> seen_; // lines drawn once, that get a picture if they come again
    // The glyphs of the plain characters and the ellipsis in a fixed-pitch
    // font, placed by counting instead of by laying the text out.
    QRawFont rawFont_;
    std::vector<quint32> glyphs_;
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
