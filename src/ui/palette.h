#pragma once

#include <QColor>

namespace qex::colours {

inline constexpr QRgb kWindow = qRgb(153, 204, 255);    // every window and the figure's ground
inline constexpr QRgb kPanelFace = qRgb(229, 228, 228); // the grey face of the panel pictures
inline constexpr QRgb kScoreText = qRgb(64, 64, 64);

} // namespace qex::colours
