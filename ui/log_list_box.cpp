#include "log_list_box.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCache>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "qt_adapters.h"

namespace tellaro {

// The lines, appended one at a time or cleared all at once.
class LogListBox::Lines : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || index.parent().isValid()) return {};
        return text(index.row());
    }
    QString text(int row) const {
        return row >= 0 && row < rowCount() ? lines_[static_cast<std::size_t>(row)] : QString();
    }
    void Append(const QString& line) {
        const int row = rowCount();
        beginInsertRows({}, row, row);
        lines_.push_back(line);
        endInsertRows();
    }
    void Clear() {
        beginResetModel();
        lines_.clear();
        endResetModel();
    }

private:
    std::vector<QString> lines_;
};

namespace {

QPalette::ColorGroup GroupOf(const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
}

} // namespace

// Rows as item views draw them in this style, but a row that is neither
// selected, current nor under the pointer is only its text: most rows of a
// paint are of that kind, and the style's own drawing costs several times
// more. Each row fills its own background, which the view does not: a fill
// as tall as the view is split among threads, which costs more than it saves.
class LogListBox::Painter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QPalette::ColorGroup group = GroupOf(option);
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Base));
        constexpr auto kStyled =
            QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
        if (option.state & kStyled) return QStyledItemDelegate::paint(painter, option, index);
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        // The margin the style leaves on each side of an item view's text.
        const int margin =
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
        const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
        const QStaticText& text = Fitted(index.data().toString(), option, area.width());
        painter->setFont(option.font);
        painter->setPen(option.palette.color(group, QPalette::Text));
        // Centred in the height of the row, as the style does.
        painter->drawStaticText(
            QPointF(area.left(), area.top() + (area.height() - text.size().height()) / 2), text);
    }

private:
    // Most lines come again at the next poll of the same device: a line is
    // cut to the width and laid out once, and drawn from that while it is
    // among the last few hundred.
    const QStaticText& Fitted(const QString& line, const QStyleOptionViewItem& option,
                              int width) const {
        if (width != width_ || option.font != font_) {
            texts_.clear();
            width_ = width;
            font_ = option.font;
        }
        if (const QStaticText* text = texts_.object(line)) return *text;
        auto* text = new QStaticText(option.fontMetrics.elidedText(line, Qt::ElideRight, width));
        text->setTextFormat(Qt::PlainText);
        text->prepare(QTransform(), option.font);
        texts_.insert(line, text);
        return *text;
    }
    static constexpr qsizetype kKeptLines = 512;
    mutable QCache<QString, QStaticText> texts_{kKeptLines};
    mutable int width_ = -1;
    mutable QFont font_;
};

// A scroll bar that repaints only when its picture changed: a list that
// grows at its end while it shows its end keeps its handle where it was.
// While held, the steps of one change (range, then value) are judged
// together at the release.
class LogListBox::SteadyScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    void Hold() { held_ = true; }
    void Release() {
        held_ = false;
        if (Look() != painted_) update();
    }

protected:
    void sliderChange(SliderChange change) override {
        if (change != SliderOrientationChange && (held_ || Look() == painted_)) return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override {
        painted_ = Look();
        QScrollBar::paintEvent(event);
    }

private:
    struct Picture {
        QRect handle;
        bool atMinimum = false, atMaximum = false, enabled = false;
        bool operator==(const Picture&) const = default;
    };
    Picture Look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum(), minimum() < maximum()};
    }
    bool held_ = false;
    Picture painted_;
};

LogListBox::LogListBox(QWidget* parent)
    : QListView(parent), lines_(new Lines(this)), bar_(new SteadyScrollBar(Qt::Vertical, this)) {
    setVerticalScrollBar(bar_);
    // The rows and the paint below them fill the view: nothing behind it is
    // painted first.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setModel(lines_);
    setItemDelegate(new Painter(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // lines are cut, not scrolled to
    setTextElideMode(Qt::ElideRight);
}

int LogListBox::count() const { return lines_->rowCount(); }

QString LogListBox::text(int row) const { return lines_->text(row); }

void LogListBox::addLine(const QString& line) { lines_->Append(line); }

void LogListBox::clear() { lines_->Clear(); }

void LogListBox::setCurrentRow(int row) {
    if (row < -1 || row >= count()) return;
    const QModelIndex index = lines_->index(row);
    // The lines added since the last selection are laid out here: the scroll
    // range grows and the view follows in one change.
    bar_->Hold();
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (index.isValid()) scrollTo(index);
    bar_->Release();
}

void LogListBox::followLast() {
    if (following_) return;
    following_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            following_ = false;
            setCurrentRow(count() - 1);
        },
        Qt::QueuedConnection);
}

// Below the last row the view shows its background.
void LogListBox::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    const QModelIndex last = lines_->index(count() - 1);
    const int below = last.isValid() ? visualRect(last).bottom() + 1 : 0;
    const QRect rest = event->rect().intersected(
        QRect(0, below, viewport()->width(), viewport()->height() - below));
    if (rest.isEmpty()) return;
    QPainter painter(viewport());
    painter.fillRect(rest, palette().brush(QPalette::Base));
}

QString LogListBox::selectedText() const {
    QModelIndexList picked = selectionModel()->selectedIndexes();
    std::sort(picked.begin(), picked.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList texts;
    for (const QModelIndex& index : picked) texts << text(index.row());
    return texts.join(QLatin1Char('\n'));
}

// A list view copies only its current line; this one copies every selected
// line.
void LogListBox::keyPressEvent(QKeyEvent* event) {
    if (!event->matches(QKeySequence::Copy)) return QListView::keyPressEvent(event);
    if (selectionModel()->hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
    event->accept();
}

std::size_t QtLogListBox::count() const {
    return list_ ? static_cast<std::size_t>(list_->count()) : 0;
}

void QtLogListBox::clear() {
    if (list_) list_->clear();
}

void QtLogListBox::addLine(std::string_view line) {
    if (list_) list_->addLine(ToQString(line));
}

void QtLogListBox::selectLast() {
    if (list_) list_->followLast();
}

} // namespace tellaro
