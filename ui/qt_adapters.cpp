/*
 * Adapters that turn the command layer's UTF-8 string views into calls on Qt widgets. Each adapter
 * holds a guarded pointer to its widget; once that widget is destroyed, setters return early and
 * getters give an empty text or a count of zero. WindowSink casts its window at each call, so a
 * call reaches the window only while it exists and implements that display.
 */
#include "qt_adapters.h"

#include <QScrollBar>
#include <QTextCursor>

namespace tellaro {

QString ToQString(std::string_view text) {
    // The explicit length means the view does not need a terminating zero.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A new text drops the tooltip that explained the one before.
void QtLabelRef::setText(std::string_view text) {
    if (!label_) return;
    label_->setText(ToQString(text));
    label_->setToolTip(QString());
}

void QtLabelRef::setToolTip(std::string_view text) {
    if (label_) label_->setToolTip(ToQString(text));
}

std::string QtLabelRef::text() const {
    return label_ ? label_->text().toStdString() : std::string();
}

void QtLabelRef::setForeColor(Color color) {
    if (!label_) return;
    QPalette p = label_->palette();
    // WindowText is the palette role a QLabel draws its text with.
    p.setColor(QPalette::WindowText, QColor::fromRgb(color));
    label_->setPalette(p);
}

void QtEventBoxRef::appendText(std::string_view text) {
    if (!box_) return;
    // This cursor is a separate one on the document, so appending leaves the user's cursor and
    // selection where they are.
    QTextCursor c(box_->document());
    c.movePosition(QTextCursor::End);
    // The blocks carry CR LF line ends; the box wants plain new lines.
    c.insertText(ToQString(text).remove(QLatin1Char('\r')));
}

void QtEventBoxRef::showEnd() {
    if (!box_) return;
    // The box's own cursor is moved to the end, so ensureCursorVisible scrolls the last line into
    // view.
    QTextCursor c = box_->textCursor();
    c.movePosition(QTextCursor::End);
    box_->setTextCursor(c);
    box_->ensureCursorVisible();
    box_->update();
}

std::size_t QtLogList::count() const {
    return list_ ? static_cast<std::size_t>(list_->count()) : 0;
}

void QtLogList::clear() {
    if (list_) list_->clear();
}

void QtLogList::addLine(std::string_view line) {
    if (list_) list_->addItem(ToQString(line));
}

void QtLogList::selectLast() {
    // Nothing is selected in an empty list; with 3 lines, row 2 becomes current.
    if (list_ && list_->count() > 0) list_->setCurrentRow(list_->count() - 1);
}

void WindowSink::UpdateDisplay() {
    if (auto* d = As<DeviceDisplay>()) d->UpdateDisplay();
}

void WindowSink::UpdatePaid() {
    if (auto* d = As<SystemPayDisplay>()) d->UpdatePaid();
}

bool WindowSink::Serves(const DeviceRecord& dev) const {
    const auto* d = As<NotePayoutDisplay>();
    // A window that is gone, or that is not a note payout display, serves no device.
    return d && d->Serves(dev);
}

void WindowSink::SetEventStatus(int index, std::string_view text) {
    if (auto* d = As<NotePayoutDisplay>()) d->SetEventStatus(index, text);
}

void WindowSink::CC4UpdateBillCounters() {
    if (auto* d = As<NotePayoutDisplay>()) d->CC4UpdateBillCounters();
}

void WindowSink::SetRate(int row, std::string_view value) {
    if (auto* d = As<RatesChartDisplay>()) d->SetRate(row, value);
}

} // namespace tellaro
