// The small controls and builders every window shares. Windows build their
// controls in code, named as the system's documents name them (control arrays
// as `name_index`), placed in twips, so tests find every control by name.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <functional>
#include <initializer_list>
#include <type_traits>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QMenu;
class QTreeWidget;

namespace tellaro {

// Sizes given in twips: 15 twips to a pixel at 96 dpi.
constexpr int Twips(int twips) { return twips / 15; }

// The height of one line of text, in twips.
inline constexpr int kLineHeight = 285;

// A label that tells of presses and double-clicks.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void mousePressed(Qt::MouseButton button, const QPoint& globalPos);
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// An entry box that tells of clicks.
class ClickLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    // A left button pressed and released over the box.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Places `w` at a position and size given in twips.
void Place(QWidget* w, int left, int top, int width, int height);

// The name of element `index` of a control array: "txtPay_3".
QString Indexed(const char* name, int index);

// Widens a label or a button, from its left edge, to what its text needs at
// its font: a width given in twips is where a control starts.
void GrowToText(QWidget* control);

// The right edge of `w` in twips, for the control that stands after it.
int RightTwips(const QWidget* w);

// A plain-text label named `name`, placed in twips, as wide as its text.
template <class Label = QLabel>
Label* NewLabel(QWidget* parent, const QString& name, const QString& text, int left, int top,
                int width, int height = kLineHeight) {
    auto* label = new Label(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    Place(label, left, top, width, height);
    GrowToText(label);
    return label;
}

// A button of any kind (push, radio, check) named `name`, placed in twips,
// as wide as its text. A push button is never a dialog's default by itself:
// Enter presses only the one a window makes its default.
template <class Button>
Button* NewButton(QWidget* parent, const QString& name, const QString& text, int left, int top,
                  int width, int height) {
    auto* button = new Button(text, parent);
    button->setObjectName(name);
    if constexpr (std::is_base_of_v<QPushButton, Button>) button->setAutoDefault(false);
    Place(button, left, top, width, height);
    GrowToText(button);
    return button;
}

// Widens every dialog and top window as it shows so that its caption fits
// beside a window manager's title bar buttons. The main window installs it
// on the application. What a window placed in twips has at its right edge
// follows the widened edge (FollowRightEdge).
class CaptionFit : public QObject {
public:
    using QObject::QObject;
    // The title bar's buttons, icon and margins beside the caption.
    static constexpr int kChrome = 112;
    static int CaptionWidth(const QWidget* window);
    // After `container` grew from `width` by `grown` pixels: a frame or list
    // that runs from its left half to within a margin of its right edge grows
    // as much (and what it holds follows in turn); a push button at the right
    // edge moves as much, with the push buttons in its line in the right half.
    static void FollowRightEdge(QWidget* container, int width, int grown);
    // How far from its container's right edge a control still stands at it.
    static constexpr int kEdgeMargin = 24;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A frame with a title, named `name`; the caller places it.
QGroupBox* NewFrame(QWidget* parent, const QString& name, const QString& title);

// A list view in report mode named `name`, placed in twips: no tree lines,
// one row selected at a time, the columns added by its window.
QTreeWidget* NewListView(QWidget* parent, const QString& name, int left, int top, int width,
                         int height);

// Widens `list`, and each control holding it up to its window, by what its
// columns need beyond its width: the window opens with every column in view.
// What stands to the right of a control that grows, and the push buttons at
// its right edge (as CaptionFit::FollowRightEdge moves them), move along.
void WidenToColumns(QTreeWidget* list);

// Runs `act` on a double-click on a row of `list` and on the keyboard's
// activation of a row (Enter), which first selects the row activated. A
// click that a platform takes as an activation does not act.
void OnRowActivated(QTreeWidget* list, QObject* context, std::function<void()> act);

// A pair (or more) of option buttons as one exclusive group: the Tab key
// reaches the group at its checked button and the arrow keys move in it.
QButtonGroup* NewOptionGroup(QWidget* parent, std::initializer_list<QAbstractButton*> buttons);

// A sunken panel with the text to the right, as totals are shown.
void MakePanel(QLabel* label);

// A menu command named `name`.
QAction* NamedAction(QObject* parent, const char* name, const QString& caption);

// A menu (or popup menu) whose own action carries the name too.
QMenu* NamedMenu(QWidget* parent, const char* name, const QString& caption);

} // namespace tellaro
