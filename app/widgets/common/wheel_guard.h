#pragma once

class QApplication;

namespace reelsmith {

// The mouse wheel over a combo box or a spin box (QComboBox, QAbstractSpinBox) of any window of
// the application: such a box takes the wheel only while it has the keyboard focus. Otherwise the
// wheel goes on to the widgets around it, as it would over a label, so that a page scrolling under
// the pointer never changes (and saves) a box that slides beneath it. The boxes get Qt::StrongFocus
// in place of Qt::WheelFocus, so that the wheel alone never gives one the focus. Installed once on
// the application; a second call does nothing.
void guard_wheel_of_unfocused_boxes(QApplication &app);

} // namespace reelsmith
