// The behaviour of the key and PIN entry boxes: at every key release the text
// turns upper case with the caret at its end; the whole text is selected when
// the box takes the focus.
#pragma once

#include <QLineEdit>
#include <functional>

namespace tellaro {

// `onRelease` (optional) runs after the change with the released key.
void UpperCaseOnKeyUp(QLineEdit* box, std::function<void(int key)> onRelease = {});
void SelectAllOnFocus(QLineEdit* box);

} // namespace tellaro
