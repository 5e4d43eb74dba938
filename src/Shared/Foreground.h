#pragma once

class QWidget;

// Brings one of the program's windows in front of the application the user works in. Main thread.
namespace Foreground {

// Activates the program and raises and shows the window; 0.2 s later, when the window is still
// visible and the program still not active, asks accessibility to make the program frontmost and
// raises the window once more.
void bring(QWidget* window);

}  // namespace Foreground
