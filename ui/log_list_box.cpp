#include "log_list_box.h"

#include <QGlyphRun>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cmath>

#include "qt_adapters.h"

namespace tellaro {
namespace {

constexpr QChar kEllipsis(0x2026);
// The pixels the pictures of rows drawn before may hold, a few hundred rows.
constexpr qsizetype kPicturePixels = 2'000'000;
constexpr qsizetype kSeenLimit = 4096;
constexpr char16_t kFirstPlain = 0x20, kPastPlain = 0x7F;

bool PlainAscii(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() >= kFirstPlain && c.unicode() < kPastPlain;
    });
}

// Whether every plain character is as wide as the next: a monospaced font
// need not say that it is one.
bool FixedPitch(const QFontMetricsF& metrics) {
    const double width = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char16_t c = kFirstPlain; c < kPastPlain; ++c)
        if (metrics.horizontalAdvance(QChar(c)) != width) return false;
    return width > 0;
}

} // namespace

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

LogListBox::LogListBox(QWidget* parent) : QAbstractScrollArea(parent), pictures_(kPicturePixels) {
    setVerticalScrollBar(bar_ = new SteadyScrollBar(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // lines are cut to the width
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    Restyle();
}

QString LogListBox::text(int row) const {
    return row >= 0 && row < count() ? lines_[static_cast<std::size_t>(row)] : QString();
}

// The scroll range and the picture follow once for the lines of one turn of
// the event loop, or at the next selection.
void LogListBox::addLine(const QString& line) {
    lines_.push_back(line);
    if (settled_) QMetaObject::invokeMethod(this, &LogListBox::Settle, Qt::QueuedConnection);
    settled_ = false;
}

void LogListBox::Settle() {
    if (settled_) return;
    settled_ = true;
    UpdateRange();
    Refresh();
}

void LogListBox::clear() {
    lines_.clear();
    current_ = -1;
    settled_ = true;
    UpdateRange();
    Refresh();
}

void LogListBox::setCurrentRow(int row) {
    if (row < -1 || row >= count()) return;
    current_ = row;
    settled_ = true;
    const int top = Top();
    bar_->Hold();
    UpdateRange();
    if (row >= 0 && row < Top())
        bar_->setValue(row);
    else if (row >= Top() + WholePlaces())
        bar_->setValue(row - WholePlaces() + 1);
    bar_->Release();
    if (Top() == top) Refresh(); // a scroll has refreshed the rows itself
}

int LogListBox::rowAt(QPoint point) const {
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) return -1;
    const int row = Top() + point.y() / rowHeight_;
    return row < count() ? row : -1;
}

int LogListBox::Top() const { return verticalScrollBar()->value(); }

int LogListBox::Places() const {
    return std::max(1, (viewport()->height() + rowHeight_ - 1) / rowHeight_);
}

int LogListBox::WholePlaces() const { return std::max(1, viewport()->height() / rowHeight_); }

// Cut at the right edge with an ellipsis, as list boxes show a long line.
// In a fixed-pitch font every plain character is as wide as the next, so the
// cut is found by counting rather than by laying the text out.
QString LogListBox::Fitted(const QString& line) const {
    const int width = viewport()->width() - 2 * textMargin_;
    if (advance_ <= 0 || !PlainAscii(line))
        return fontMetrics().elidedText(line, Qt::ElideRight, width);
    if (static_cast<double>(line.size()) * advance_ <= width) return line;
    const auto keep = static_cast<qsizetype>(std::floor((width - ellipsisWidth_) / advance_));
    return line.left(std::max<qsizetype>(0, keep)) + kEllipsis;
}

LogListBox::Shown LogListBox::WantedAt(int place) const {
    const int row = Top() + place;
    if (row >= count()) return {};
    return {Fitted(lines_[static_cast<std::size_t>(row)]), row == current_};
}

void LogListBox::Refresh() {
    const auto places = static_cast<std::size_t>(Places());
    if (shown_.size() != places) return RefreshAll();
    const int width = viewport()->width();
    int from = -1; // first place of a run that changed
    const auto flush = [&](int to) {
        if (from >= 0) viewport()->update(0, from * rowHeight_, width, (to - from) * rowHeight_);
        from = -1;
    };
    for (std::size_t place = 0; place < places; ++place) {
        Shown wanted = WantedAt(static_cast<int>(place));
        if (wanted == shown_[place]) {
            flush(static_cast<int>(place));
            continue;
        }
        shown_[place] = std::move(wanted);
        if (from < 0) from = static_cast<int>(place);
    }
    flush(static_cast<int>(places));
}

void LogListBox::RefreshAll() {
    shown_.resize(static_cast<std::size_t>(Places()));
    for (std::size_t place = 0; place < shown_.size(); ++place)
        shown_[place] = WantedAt(static_cast<int>(place));
    viewport()->update();
}

void LogListBox::UpdateRange() {
    const int page = WholePlaces();
    if (bar_->pageStep() != page) bar_->setPageStep(page);
    bar_->setRange(0, std::max(0, count() - page));
}

// The row height and text margin of an item view's text row in this style
// and font.
void LogListBox::Restyle() {
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.font = font();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("0");
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    rowHeight_ = std::max(
        1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
    textMargin_ = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QFontMetricsF metrics(font());
    ellipsisWidth_ = metrics.horizontalAdvance(kEllipsis);
    advance_ = FixedPitch(metrics) ? metrics.horizontalAdvance(QLatin1Char('0')) : 0;
    rawFont_ = QRawFont::fromFont(font());
    QString plain;
    for (char16_t c = kFirstPlain; c < kPastPlain; ++c) plain += QChar(c);
    plain += kEllipsis;
    const QList<quint32> glyphs = rawFont_.glyphIndexesForString(plain);
    glyphs_.assign(glyphs.begin(), glyphs.end());
    // The ellipsis is cut in by counting only when the font has it.
    if (glyphs_.size() != static_cast<std::size_t>(plain.size()) || glyphs_.back() == 0)
        advance_ = 0;
    pictures_.clear();
    seen_.clear();
    UpdateRange();
}

// The glyph of a plain character or the ellipsis, 0 when it has none here.
quint32 LogListBox::GlyphOf(QChar c) const {
    if (c == kEllipsis) return glyphs_.back();
    if (c.unicode() < kFirstPlain || c.unicode() >= kPastPlain) return 0;
    return glyphs_[c.unicode() - kFirstPlain];
}

// In a fixed-pitch font the glyphs are placed by counting; any other text is
// laid out.
void LogListBox::DrawText(QPainter& painter, int y, const QString& text) const {
    const QFontMetrics metrics = fontMetrics();
    const int baseline = y + (rowHeight_ - metrics.height()) / 2 + metrics.ascent();
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    for (qsizetype i = 0; advance_ > 0 && i < text.size(); ++i) {
        const quint32 glyph = GlyphOf(text[i]);
        if (glyph == 0) break;
        glyphs.push_back(glyph);
        positions.push_back(QPointF(textMargin_ + static_cast<double>(i) * advance_, baseline));
    }
    if (glyphs.size() != text.size()) return painter.drawText(QPoint(textMargin_, baseline), text);
    QGlyphRun run;
    run.setRawFont(rawFont_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(0, 0), run);
}

// A row of `text` on the list's background, as wide as the text; none for a
// line drawn only once so far.
const QPixmap* LogListBox::Picture(const QString& text, QPalette::ColorGroup group) {
    if (group != picturesGroup_) {
        pictures_.clear();
        picturesGroup_ = group;
    }
    if (const QPixmap* picture = pictures_.object(text)) return picture;
    if (!seen_.contains(text)) {
        if (seen_.size() >= kSeenLimit) seen_.clear();
        seen_.insert(text);
        return nullptr;
    }
    const int textWidth =
        advance_ > 0 && PlainAscii(text)
            ? static_cast<int>(std::ceil(static_cast<double>(text.size()) * advance_))
            : fontMetrics().horizontalAdvance(text);
    // A glyph may reach a little past its advance.
    const int width = std::min(viewport()->width(), 2 * textMargin_ + textWidth + 2);
    const qreal ratio = devicePixelRatioF();
    auto* picture = new QPixmap(QSize(width, rowHeight_) * ratio);
    picture->setDevicePixelRatio(ratio);
    picture->fill(palette().color(group, QPalette::Base));
    {
        QPainter painter(picture);
        painter.setFont(font());
        painter.setPen(palette().color(group, QPalette::Text));
        DrawText(painter, 0, text);
    }
    pictures_.insert(text, picture, static_cast<qsizetype>(width) * rowHeight_);
    return pictures_.object(text);
}

void LogListBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    const int width = viewport()->width();
    const QRect area = event->rect();
    const int last = std::min(static_cast<int>(shown_.size()) - 1, area.bottom() / rowHeight_);
    for (int place = std::max(0, area.top() / rowHeight_); place <= last; ++place) {
        const Shown& row = shown_[static_cast<std::size_t>(place)];
        const int y = place * rowHeight_;
        if (row.selected) {
            // The selected row as item views draw it in this style.
            QStyleOptionViewItem option;
            option.initFrom(this);
            option.rect = QRect(0, y, width, rowHeight_);
            option.state |= QStyle::State_Selected;
            option.palette.setCurrentColorGroup(group);
            option.font = font();
            option.features = QStyleOptionViewItem::HasDisplay;
            option.text = row.text;
            option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            option.textElideMode = Qt::ElideRight;
            option.showDecorationSelected =
                style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this);
            option.widget = this;
            style()->drawControl(QStyle::CE_ItemViewItem, &option, &painter, this);
        } else if (row.text.isEmpty()) {
            continue;
        } else if (const QPixmap* picture = Picture(row.text, group)) {
            painter.drawPixmap(0, y, *picture);
        } else {
            painter.setPen(palette().color(group, QPalette::Text));
            DrawText(painter, y, row.text);
        }
    }
}

void LogListBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateRange();
    RefreshAll();
}

// The rows are drawn again where they changed instead of moving the picture:
// a list that shows its end looks alike from one line to the next.
void LogListBox::scrollContentsBy(int /*dx*/, int /*dy*/) { Refresh(); }

void LogListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int row = rowAt(event->position().toPoint());
        if (row >= 0) setCurrentRow(row);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void LogListBox::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        const int row = rowAt(event->position().toPoint());
        if (row >= 0) setCurrentRow(row);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void LogListBox::keyPressEvent(QKeyEvent* event) {
    const int page = WholePlaces();
    int row = current_;
    switch (event->key()) {
    case Qt::Key_Up: row = std::max(0, row - 1); break;
    case Qt::Key_Down: row = row + 1; break;
    case Qt::Key_PageUp: row = std::max(0, row - page); break;
    case Qt::Key_PageDown: row = row + page; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count() - 1; break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    if (count() > 0) setCurrentRow(std::clamp(row, 0, count() - 1));
    event->accept();
}

void LogListBox::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        Restyle();
        RefreshAll();
        break;
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange: RefreshAll(); break;
    default: break;
    }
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
