#pragma once

#include <QFont>

namespace qex::fonts {

// The faces the layout was designed with, each with free families behind it that keep every
// fixed caption inside its box: a font names the first of them that is installed.
QFont verdana(int pixelSize, bool bold = false);
QFont georgia(int pixelSize, bool bold = false);
QFont msSansSerif(int pixelSize, bool bold = false);
// The small sans serif that dialog labels use when they set no font of their own.
QFont dialogDefault();

} // namespace qex::fonts
