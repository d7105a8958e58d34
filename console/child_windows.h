// The main window's child windows, kept by name: at most one window is open
// under a name, and the main window opens or raises it by that name. Only the
// main window's folder opens windows; the window folders never include it.
//
// How to add a window (the system pay window is the example to follow):
//  1. In its folder (operations/, configuration/), a QWidget whose constructor
//     builds its controls from tables with the builders of ui/controls.h and
//     connects them in one ConnectSignals; it sends nothing and binds nothing.
//  2. A `Load()` that binds its labels and event boxes into the records
//     (BindLabel, BindEventBox), binds the window itself where the command
//     layer holds it (BindWindow<Display>, ui/qt_adapters.h), and does the
//     bus work of loading. While the system runs, a control only leaves a
//     request in the device record for the engine's tick; while halted, a
//     dialog calls command procedures.
//  3. In console/, the opener:
//        auto [w, isNew] = children_.Open<frmThing>(name, [&] { return new frmThing(cct_); });
//        if (isNew) { w->parentWidget()->move(...); w->Load(); }
//        w->parentWidget()->show();
//  4. Its tests build it, call Load and drive its controls by object name.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace tellaro {

// Where a window of `size` goes in a frame of `area`, among the windows at
// `others` whose title bars are `titleHeight` high: the first place from the
// top left where it covers none of them; else where it covers neither the
// whole of `keep` nor a title bar; else where, besides, its own title bar at
// least stays in the frame. With no such place, the top left.
QPoint PlaceInView(QSize area, QSize size, int titleHeight, const std::vector<QRect>& others,
                   std::optional<QRect> keep);

class ChildWindows {
public:
    explicit ChildWindows(QMdiArea* area) : area_(area) {}

    template <class W>
    struct Opened {
        W* window;
        bool isNew; // the caller places it, then calls its Load
    };

    // The window open under `name`; else a new one from `make` (which returns
    // a new W), added to the frame, not yet shown.
    template <class W, class Make>
    Opened<W> Open(const QString& name, Make make, Qt::WindowFlags flags = {}) {
        if (W* open = Find<W>(name)) return {open, false};
        W* w = make();
        Add(name, w, flags);
        return {w, true};
    }

    // Adds `form` under `name` in a frame of its own, replacing (not closing)
    // whatever the name held.
    QMdiSubWindow* Add(const QString& name, QWidget* form, Qt::WindowFlags flags = {});

    // The window open under `name`, or null.
    template <class W = QWidget>
    W* Find(const QString& name) const {
        return qobject_cast<W*>(Window(name));
    }
    QWidget* Window(const QString& name) const;

    // Shows the window of `name` above the others; false when none is open.
    bool Raise(const QString& name) const;

    // Closes and destroys the window of `name`, if any.
    void Close(const QString& name);

    // The names under which a window is open, in order.
    QStringList Names() const;

    // Moves each window of `windows`, in turn, to its PlaceInView among the
    // other shown windows of the frame and those placed before it, keeping
    // `keep` (a shown window, or null) whole in view.
    void PlaceInView(const std::vector<QMdiSubWindow*>& windows, const QWidget* keep) const;

private:
    QMdiArea* area_;
    std::map<QString, QPointer<QWidget>> windows_;
};

} // namespace tellaro
