// The program's own pictures, drawn rather than shipped: the window icon and
// the toolbar's run-state images.
#pragma once

#include <QIcon>
#include <QString>

namespace tellaro {

// The icon of the main window and of every child window.
QIcon ProgramIcon();

// The toolbar image of one key: "StartSystem" a power symbol, "Run" a play
// triangle, "Halt" a stop square; a null icon for any other key.
QIcon ToolbarImage(const QString& key);

} // namespace tellaro
