#include "child_windows.h"

#include "ui/icons.h"

namespace tellaro {

QMdiSubWindow* ChildWindows::Add(const QString& name, QWidget* form, Qt::WindowFlags flags) {
    QMdiSubWindow* sub = area_->addSubWindow(form, flags);
    sub->setWindowIcon(ProgramIcon());
    windows_[name] = form;
    return sub;
}

QWidget* ChildWindows::Window(const QString& name) const {
    const auto it = windows_.find(name);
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

QStringList ChildWindows::Names() const {
    QStringList names;
    for (const auto& [name, w] : windows_)
        if (w) names.append(name);
    return names;
}

} // namespace tellaro
