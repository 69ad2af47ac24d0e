#pragma once

#include <QRect>
#include <QtGlobal>

namespace qex {

// Layouts are written in twips, as designed (15 twips to a pixel at 96 dpi), and converted
// to the nearest whole pixel.
constexpr int px(int twips)
{
    return (twips + (twips >= 0 ? 7 : -7)) / 15;
}

struct TwipsRect {
    int left;
    int top;
    int width;
    int height;

    constexpr QRect toPixels() const { return QRect(px(left), px(top), px(width), px(height)); }
};

} // namespace qex
