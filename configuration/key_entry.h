// The behaviour of the key and PIN entry boxes: at every key release the text
// turns upper case, the cursor and the selection staying where they were; the
// whole text is selected when the box takes the focus.
#pragma once

#include <QLineEdit>
#include <functional>

namespace tellaro {

// `onRelease` (optional) runs after the change with the released key, for a
// key that was pressed in the box.
void UpperCaseOnKeyUp(QLineEdit* box, std::function<void(int key)> onRelease = {});
void SelectAllOnFocus(QLineEdit* box);

} // namespace tellaro
