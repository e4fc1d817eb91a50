#pragma once

// What assistive tools are told of the main window and its tabs.
// Qt's accessible tab buttons take their state from the tab bar alone: a tab the window
// withdrew (setTabEnabled false) or hid would still be reported as available; the factory gives
// every tab bar tabs that report their own enabled and visible state, named without the blanks
// their captions begin with. The main window, a plain widget, is reported as a window. A combo
// box given a name is called by it, not by its value.
namespace AccessibleRoles {
void install();
}
