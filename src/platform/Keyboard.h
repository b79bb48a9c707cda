#pragma once

#include <QList>

class QRadioButton;
class QWidget;

namespace platform {

// Enter and the keypad's Enter press the push button that has the focus, in every window of the
// program, as Space does. Where the focus is elsewhere Enter is left to the window (a message box
// takes its default button; the program's own windows have none). Covers the buttons `window` holds
// now.
void pressFocusedButtonOnEnter(QWidget *window);

// Makes an option group one stop of the Tab order, the selected button: Tab and Shift+Tab land on
// it and leave the group from it, and the arrows still move the selection within the group.
void tabToSelectedOption(const QList<QRadioButton *> &group);

} // namespace platform
