/*
 * Keeps the main window's child windows in a name-to-window map and places them in the MDI frame.
 * The free PlaceInView builds candidate corners from the other windows' edges, sorts them top to
 * bottom and then left to right, and tries them in three ever looser passes. The member
 * PlaceInView feeds it the visible frames and adds each placed window to the obstacles, so later
 * windows avoid it. The map holds QPointer, so a window destroyed elsewhere reads as null rather
 * than dangling.
 */
#include "child_windows.h"

#include <algorithm>

#include "ui/icons.h"

namespace tellaro {

QPoint PlaceInView(QSize area, QSize size, int titleHeight, const std::vector<QRect>& others,
                   std::optional<QRect> keep) {
    // The places worth trying: the frame's top left, beside, below and just
    // under the title bar of each other window.
    std::vector<int> xs{0}, ys{0};
    for (const QRect& o : others) {
        xs.insert(xs.end(), {o.left(), o.right() + 1});
        ys.insert(ys.end(), {o.top() + titleHeight, o.bottom() + 1});
    }
    std::vector<QPoint> places;
    // An x other than 0 is kept only when the whole width fits in the area; x = 0 is always kept,
    // even for a window wider than the area.
    for (int y : ys)
        for (int x : xs)
            if (x >= 0 && y >= 0 && (x == 0 || x + size.width() <= area.width()))
                places.emplace_back(x, y);
    std::sort(places.begin(), places.end(), [](const QPoint& a, const QPoint& b) {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    const auto coversAny = [&](const QRect& r, bool titlesOnly) {
        return std::any_of(others.begin(), others.end(), [&](const QRect& o) {
            return r.intersects(titlesOnly ? QRect(o.topLeft(), QSize(o.width(), titleHeight)) : o);
        });
    };
    enum Pass { kFree, kTitlesInView, kOwnTitleInView };
    for (Pass pass : {kFree, kTitlesInView, kOwnTitleInView}) {
        for (const QPoint& p : places) {
            const QRect r(p, size);
            // In the last pass only the own title bar must fit: with a 30-high title in a 520-high
            // area, y = 500 gives 530 and is skipped, while y = 480 gives 510 and is tried.
            const int bottom = pass == kOwnTitleInView ? p.y() + titleHeight : r.bottom() + 1;
            if (bottom > area.height() || (keep && r.intersects(*keep))) continue;
            if (!coversAny(r, pass != kFree)) return p;
        }
    }
    return {0, 0};
}

QMdiSubWindow* ChildWindows::Add(const QString& name, QWidget* form, Qt::WindowFlags flags) {
    QMdiSubWindow* sub = area_->addSubWindow(form, flags);
    sub->setWindowIcon(ProgramIcon());
    windows_[name] = form;
    return sub;
}

QWidget* ChildWindows::Window(const QString& name) const {
    const auto it = windows_.find(name);
    // A window destroyed elsewhere leaves its name in the map with a null pointer, so Window
    // returns null for it, and Names leaves that name out.
    return it == windows_.end() ? nullptr : it->second.data();
}

bool ChildWindows::Raise(const QString& name) const {
    QWidget* w = Window(name);
    if (!w) return false;
    QWidget* sub = w->parentWidget();
    sub->show();
    sub->raise();
    return true;
}

void ChildWindows::Close(const QString& name) {
    const auto it = windows_.find(name);
    if (it == windows_.end()) return;
    // The frame goes with its window.
    if (QWidget* w = it->second.data()) delete w->parentWidget();
    windows_.erase(it);
}

void ChildWindows::PlaceInView(const std::vector<QMdiSubWindow*>& windows,
                               const QWidget* keep) const {
    std::vector<QRect> others;
    for (const QMdiSubWindow* sub : area_->subWindowList())
        if (sub->isVisible() && std::find(windows.begin(), windows.end(), sub) == windows.end())
            others.push_back(sub->geometry());
    std::optional<QRect> whole;
    if (keep && keep->isVisible()) whole = keep->geometry();
    for (QMdiSubWindow* sub : windows) {
        // The title bar and the frame above the window's contents.
        const int title = sub->widget() ? sub->widget()->mapTo(sub, QPoint()).y() : 0;
        const QPoint at =
            tellaro::PlaceInView(area_->viewport()->size(), sub->size(), title, others, whole);
        sub->move(at);
        others.push_back(sub->geometry());
    }
}

QStringList ChildWindows::Names() const {
    QStringList names;
    for (const auto& [name, w] : windows_)
        if (w) names.append(name);
    return names;
}

} // namespace tellaro
