// Whether the texts a window shows fit their controls at the font they are
// drawn in: labels, buttons, frame titles, entry boxes, combo box items, list
// headers and cells, and the window's caption in its title bar.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tellaro::test {

// One line per text that does not fit: where, the text, and the pixels it
// needs against those it has. `window` is a dialog, a main window or a child
// window's form (its frame's title bar is then measured).
QStringList CutTexts(const QWidget* window);

} // namespace tellaro::test
