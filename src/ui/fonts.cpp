#include "ui/fonts.h"

#include <QStringList>

namespace qex::fonts {

namespace {

QFont make(const QStringList &families, int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

QFont verdana(int pixelSize, bool bold)
{
    return make({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")},
                pixelSize, bold);
}

QFont georgia(int pixelSize, bool bold)
{
    return make({QStringLiteral("Georgia"), QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")},
                pixelSize, bold);
}

QFont msSansSerif(int pixelSize, bool bold)
{
    // The narrow face keeps the dialogs' 16-pixel headings on one line in their boxes.
    return make({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans Narrow"),
                 QStringLiteral("DejaVu Sans Condensed")},
                pixelSize, bold);
}

QFont dialogDefault()
{
    return make({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")}, 11, false);
}

} // namespace qex::fonts
