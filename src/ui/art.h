#pragma once

#include <QPixmap>
#include <QString>

namespace qex::art {

// A picture of the game's artwork by name ("go", "figure", "panel_missed"), at the resolution
// that suits the screen, painting at its designed size in logical pixels.
QPixmap picture(const QString &name);

} // namespace qex::art
