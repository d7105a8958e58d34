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
    void setToolTip(std::string_view text) override;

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

// The command layer's reference to a window that may be closed: every call
// reaches the window while it lives and is dropped once it is gone. One type
// serves every window: it forwards each display the window implements.
class WindowSink : public DeviceDisplay,
                   public SystemPayDisplay,
                   public NotePayoutDisplay,
                   public RatesChartDisplay {
public:
    explicit WindowSink(QWidget* window) : window_(window) {}
    void UpdateDisplay() override;
    void UpdatePaid() override;
    bool Serves(const DeviceRecord& dev) const override;
    void SetEventStatus(int index, std::string_view text) override;
    void CC4UpdateBillCounters() override;
    void SetRate(int row, std::string_view value) override;

private:
    // The window as display D, or null once it is gone (or while it is
    // being destroyed, when it is no longer a D).
    template <class D>
    D* As() const {
        return dynamic_cast<D*>(window_.data());
    }
    QPointer<QWidget> window_;
};

// Binds `window` as the display the command layer holds of it.
template <class Display>
std::shared_ptr<Display> BindWindow(QWidget* window) {
    return std::make_shared<WindowSink>(window);
}

} // namespace tellaro
