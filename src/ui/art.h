#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace qex::art {

// A picture of the game's artwork by name ("go", "figure", "panel_missed"), at the resolution
// that suits the screen, painting at its designed size in logical pixels: name@2x.png with a
// device pixel ratio of 2 when a screen's ratio is above 1, else name.png.
QPixmap picture(const QString &name);

// The application's icon: the same picture as the desktop entry's, at every size it is drawn
// at (16 to 256 pixels), for the window's title bar, the task bar and the window switcher.
QIcon applicationIcon();

} // namespace qex::art
