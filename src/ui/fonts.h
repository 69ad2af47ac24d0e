#pragma once

#include <QFont>

namespace qex::fonts {

// The faces the layout was designed with, asked for by name, each with installed free
// families behind it that keep every fixed caption inside its box.
QFont verdana(int pixelSize, bool bold = false);
QFont georgia(int pixelSize, bool bold = false);
QFont msSansSerif(int pixelSize, bool bold = false);
// The small sans serif that dialog labels use when they set no font of their own.
QFont dialogDefault();

} // namespace qex::fonts
