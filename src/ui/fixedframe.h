#pragma once

class QWidget;

namespace qex {

// A window whose size never changes (the main window, the result dialogs) stays out of the
// maximised and full-screen states, whoever asks for them. Its minimum and maximum sizes are
// equal, and an X11 window manager is told that it can be neither resized nor maximised, so
// its frame offers no maximise button. Qt's own title bar on Wayland still draws a maximise button and asks the compositor
// for the state when it is clicked; a compositor that grants it then requires the window to
// take the whole screen, and ends the program when it does not. So the request is withdrawn
// at once, before the compositor answers.
void holdFixedFrame(QWidget *window);

} // namespace qex
