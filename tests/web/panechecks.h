#pragma once

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace qex::test {

// True when every pixel is white: the pane as it must look while no page is shown.
inline bool allWhite(const QPixmap &pixmap)
{
    const QImage rgb = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] & 0xffffff) != 0xffffff)
                return false;
    }
    return !rgb.isNull();
}

// Whether any menu is on screen, the browser's own included.
inline bool menuShown()
{
    if (QApplication::activePopupWidget())
        return true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](const QWidget *w) { return w->isVisible() && qobject_cast<const QMenu *>(w); });
}

} // namespace qex::test
