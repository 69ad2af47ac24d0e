#include "ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace qex::fonts {

namespace {

// The first family of the list that is installed. Qt asks fontconfig for stand-ins for a
// family it cannot find, and again for every family after the first, for each size and
// weight; at start-up that costs more than drawing the window. Should none be installed,
// the first one is asked for and its stand-in comes as it would.
QString firstInstalled(const QStringList &families)
{
    static const QStringList onThisSystem = QFontDatabase::families();
    for (const QString &family : families) {
        if (onThisSystem.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return families.first();
}

QFont make(const QStringList &families, int pixelSize, bool bold)
{
    QFont font;
    font.setFamily(firstInstalled(families));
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
