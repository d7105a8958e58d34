#include "log_list_box.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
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

// Rows as item views draw them in this style, but a row that is neither
// selected, current nor under the pointer is only its text: most rows of a
// paint are of that kind, and the style's own drawing costs several times
// more.
class LogListBox::Painter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        constexpr auto kStyled =
            QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
        if (option.state & kStyled) return QStyledItemDelegate::paint(painter, option, index);
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        // The margin the style leaves on each side of an item view's text.
        const int margin =
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
        const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
        const QPalette::ColorGroup group =
            !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : option.state & QStyle::State_Active   ? QPalette::Active
                                                    : QPalette::Inactive;
        painter->setFont(option.font);
        painter->setPen(option.palette.color(group, QPalette::Text));
        painter->drawText(
            area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, area.width()));
    }
};

LogListBox::LogListBox(QWidget* parent) : QListView(parent), lines_(new Lines(this)) {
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
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (index.isValid()) scrollTo(index);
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
    if (list_ && list_->count() > 0) list_->setCurrentRow(list_->count() - 1);
}

} // namespace tellaro
