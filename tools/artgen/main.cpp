// artgen: builds every picture of the game's user interface into src/ui/art.
//
//   artgen ART_DIR                 write all PNGs from the sources in ART_DIR
//   artgen --check ART_DIR         verify the PNGs in ART_DIR; exit 1 on any fault
//   artgen --preview ART_DIR OUT   write enlarged copies to OUT for eyeballing
//   artgen --icon-sheet ART_DIR OUT.png   the launcher icon at the sizes desktops use
//
// The figure, the title-bar icon and the two smallest launcher icons are
// pixel art kept as text maps (figure.txt, icon.txt, icon-16.txt,
// icon-32.txt) next to the PNGs; the larger launcher icons are rendered from
// icon.svg. Everything else is drawn here, so the numbers below are the
// editable source of those pictures. Each picture the window shows also has
// a name@2x.png twice its size for sharp screens. Lettering uses installed
// free fonts by family name and pixel size; artgen refuses to fall back to
// another face so that reruns on a Debian 12 machine give identical files.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// ---------------------------------------------------------------------------
// Colours that must match the rest of the window exactly.

constexpr QRgb kWindowBlue = qRgb(153, 204, 255);  // main window and dialogs
constexpr QRgb kPanelMargin = qRgb(156, 207, 255);
constexpr QRgb kPanelFace = qRgb(229, 228, 228);   // also the score labels' background
constexpr QRgb kDarkGrey = qRgb(102, 102, 102);
constexpr QRgb kGoLettering = qRgb(204, 204, 204);
constexpr QRgb kFooterTop = qRgb(159, 207, 255);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kIconPurple = qRgb(106, 27, 154);

const QString kTitleFamily = QStringLiteral("DejaVu Sans");
// Narrower than DejaVu Sans, so "Submit your score" fits its 107 pixels.
const QString kButtonFamily = QStringLiteral("Liberation Sans");

// ---------------------------------------------------------------------------
// Sizes and layout of the drawn pictures.

constexpr QSize kFigureSize(41, 140);
constexpr QSize kIconSize(27, 32);
constexpr std::array kSquareIconSizes{16, 32, 48, 64, 128, 256};

struct PanelArt {
    const char *file;
    QSize size;
    const char *title;
    // Where the window puts text boxes, buttons or letter cells over the
    // panel: the title must stay out of these.
    QList<QRect> keepClear;
};

const QList<PanelArt> kPanels{
    {"panel_missed.png", {202, 69}, "Missed Letters", {QRect(QPoint(15, 25), QPoint(188, 61))}},
    {"panel_guessword.png", {204, 75}, "Guess Word",
     {QRect(QPoint(15, 33), QPoint(154, 56)), QRect(QPoint(159, 32), QPoint(189, 56))}},
    // Letter cells 0..14 and their underlines; cell 15 is never used.
    {"panel_currentword.png", {389, 62}, "Current Word", {QRect(QPoint(6, 23), QPoint(363, 49))}},
    {"panel_guessletter.png", {109, 69}, "Guess a Letter",
     {QRect(QPoint(22, 31), QPoint(49, 54)), QRect(QPoint(60, 30), QPoint(90, 54))}},
};

constexpr int kPanelInset = 3;   // light-blue margin all round
constexpr int kPanelLine = 2;    // outline width
constexpr int kPanelCut = 10;    // size of the cut-off top-left corner
constexpr int kPanelTitlePx = 11;
constexpr QPoint kPanelTitleAt(13, 10);  // top-left of the title's ink
// The score panel reuses panel_guessletter.png and hides its title under a
// label at this rectangle, so every title has to fit inside it.
constexpr QRect kTitleArea(QPoint(12, 7), QPoint(103, 21));

constexpr QSize kGoSize(31, 25);
constexpr int kGoMargin = 2;
constexpr int kGoLetteringPx = 12;

// The footer is the same from left to right: one column, which the window repeats across.
constexpr QSize kFooterSize(1, 133);
constexpr int kFooterFlatRows = 20;  // rows 0..19 keep the top colour
constexpr int kFooterWhiteRow = 85;

struct ButtonArt {
    const char *file;
    QSize size;
    const char *text;
};

const QList<ButtonArt> kButtons{
    {"btn_newword.png", {90, 21}, "New Word"},
    {"btn_submit.png", {107, 21}, "Submit your score"},
    {"btn_close.png", {90, 21}, "Close"},
    {"btn_highscores.png", {107, 21}, "View high scores"},
};
constexpr int kButtonLetteringPx = 12;

// Figure strips as the main window stacks them: top and height in twips.
struct Strip {
    int top;
    int height;
};
constexpr std::array<Strip, 16> kStrips{{{90, 150},   {195, 135},  {315, 120},  {405, 135},
                                         {540, 135},  {660, 180},  {825, 165},  {975, 165},
                                         {1125, 165}, {1275, 150}, {1425, 135}, {1530, 150},
                                         {1665, 150}, {1800, 150}, {1935, 135}, {2070, 120}}};
constexpr int kTwipsPerPixel = 15;
constexpr int kFigureTopPx = 6;  // window row of the figure's row 0

struct RowSpan {
    int first;
    int last;
};

// The figure rows a strip shows.
RowSpan stripRows(size_t index)
{
    const int first = kStrips[index].top / kTwipsPerPixel - kFigureTopPx;
    return {first, first + kStrips[index].height / kTwipsPerPixel - 1};
}

// ---------------------------------------------------------------------------

[[noreturn]] void die(const QString &message)
{
    std::fprintf(stderr, "artgen: %s\n", qPrintable(message));
    std::exit(1);
}

// Reads a pixel map: '#' comment lines, then a "palette" section of lines
// "<char> <rrggbb> <name>", then a "pixels" section with one text line per
// pixel row.
QImage readPixelMap(const QString &path, QSize expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        die(QStringLiteral("cannot read %1").arg(path));

    enum class Section { Header, Palette, Pixels };
    Section section = Section::Header;
    QHash<QChar, QRgb> palette;
    QStringList rows;
    int lineNo = 0;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        ++lineNo;
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        const QString where = QStringLiteral("%1:%2").arg(path).arg(lineNo);
        if (section == Section::Pixels) {
            if (!line.isEmpty())
                rows.append(line);
            continue;
        }
        const QString trimmed = line.trimmed();
        // '#' may be a pixel character, so comments live only above the palette.
        if (trimmed.isEmpty() || (section == Section::Header && trimmed.startsWith(u'#')))
            continue;
        if (trimmed == u"palette") {
            section = Section::Palette;
            continue;
        }
        if (trimmed == u"pixels") {
            section = Section::Pixels;
            continue;
        }
        if (section != Section::Palette)
            die(where + QStringLiteral(": expected 'palette'"));
        const QStringList parts = trimmed.split(u' ', Qt::SkipEmptyParts);
        bool ok = false;
        const uint value = parts.size() >= 2 ? parts[1].toUInt(&ok, 16) : 0;
        const int digits = parts.size() >= 2 ? int(parts[1].size()) : 0;
        if (parts.size() < 2 || parts[0].size() != 1 || (digits != 6 && digits != 8) || !ok)
            die(where + QStringLiteral(": expected '<char> <rrggbb or rrggbbaa> <name>'"));
        if (palette.contains(parts[0][0]))
            die(where + QStringLiteral(": '%1' defined twice").arg(parts[0]));
        const uint rgb = digits == 8 ? value >> 8 : value;
        const int alpha = digits == 8 ? int(value & 0xff) : 255;
        palette.insert(parts[0][0], qRgba((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha));
    }

    if (rows.size() != expected.height())
        die(QStringLiteral("%1: %2 pixel rows, want %3").arg(path).arg(rows.size()).arg(expected.height()));
    const bool opaque = std::all_of(palette.cbegin(), palette.cend(), [](QRgb c) { return qAlpha(c) == 255; });
    QImage image(expected, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    for (int y = 0; y < rows.size(); ++y) {
        if (rows[y].size() != expected.width())
            die(QStringLiteral("%1: pixel row %2 is %3 wide, want %4")
                    .arg(path).arg(y).arg(rows[y].size()).arg(expected.width()));
        for (int x = 0; x < expected.width(); ++x) {
            const auto colour = palette.constFind(rows[y][x]);
            if (colour == palette.constEnd())
                die(QStringLiteral("%1: pixel row %2 uses '%3', which is not in the palette")
                        .arg(path).arg(y).arg(rows[y][x]));
            image.setPixel(x, y, *colour);
        }
    }
    return image;
}

QFont pixelFont(const QString &family, int pixelSize, QFont::Weight weight, bool antialias)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(antialias ? QFont::PreferAntialias : QFont::NoAntialias);
    const QFontInfo info(font);
    if (info.family() != family)
        die(QStringLiteral("font '%1' is not installed (got '%2')").arg(family, info.family()));
    return font;
}

// The text's ink cropped to its bounding box, as coverage 0..255, with the
// row of the baseline, so callers can centre on the letters rather than on
// the font's line box.
struct Ink {
    QImage coverage;
    int baseline = 0;
};

Ink inkOf(const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    const int pad = metrics.height();
    QImage scratch(metrics.horizontalAdvance(text) + 2 * pad, 3 * pad, QImage::Format_Grayscale8);
    scratch.fill(0);
    const int baseline = pad + metrics.ascent();
    {
        QPainter painter(&scratch);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPoint(pad, baseline), text);
    }
    QRect box;
    for (int y = 0; y < scratch.height(); ++y)
        for (int x = 0; x < scratch.width(); ++x)
            if (qGray(scratch.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    if (box.isEmpty())
        die(QStringLiteral("'%1' rendered no ink").arg(text));
    return {scratch.copy(box), baseline - box.top()};
}

// Puts ink onto the image. With `twoTone` the coverage is cut at one half so
// that only `colour` and the existing pixels remain.
void stamp(QImage &image, const Ink &ink, QPoint topLeft, QRgb colour, bool twoTone)
{
    for (int y = 0; y < ink.coverage.height(); ++y) {
        for (int x = 0; x < ink.coverage.width(); ++x) {
            const int cover = qGray(ink.coverage.pixel(x, y));
            const QPoint at = topLeft + QPoint(x, y);
            if (cover == 0 || !image.rect().contains(at))
                continue;
            if (twoTone) {
                if (cover >= 128)
                    image.setPixel(at, colour);
                continue;
            }
            const QRgb under = image.pixel(at);
            const auto mix = [cover](int a, int b) { return (a * (255 - cover) + b * cover + 127) / 255; };
            image.setPixel(at, qRgb(mix(qRed(under), qRed(colour)), mix(qGreen(under), qGreen(colour)),
                                    mix(qBlue(under), qBlue(colour))));
        }
    }
}

// Centres the letters (ascenders to baseline; descenders hang below) in `box`.
QPoint centred(const Ink &ink, const QRect &box)
{
    return {box.left() + (box.width() - ink.coverage.width()) / 2,
            box.top() + (box.height() - ink.baseline) / 2};
}

void fillRing(QImage &image, const QRect &outer, int width, QRgb colour)
{
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x) {
            const int d = std::min({x - outer.left(), y - outer.top(), outer.right() - x, outer.bottom() - y});
            if (d < width)
                image.setPixel(x, y, colour);
        }
}

QImage blank(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// ---------------------------------------------------------------------------
// Drawn pictures. Each takes the scale it is drawn at: 1 for the pictures the
// window is laid out in, 2 for sharp screens. Every length of the design is
// multiplied by it and lettering is set at that multiple of its pixel size,
// so the 2x pictures are the same design with twice the detail, never
// doubled pixels.

QRect scaled(const QRect &rect, int scale)
{
    return {rect.topLeft() * scale, rect.size() * scale};
}

QImage drawPanel(const PanelArt &art, int scale)
{
    QImage image = blank(art.size * scale, kPanelMargin);
    const int inset = kPanelInset * scale;
    const int line = kPanelLine * scale;
    const int cut = kPanelCut * scale;
    const QRect frame = image.rect().adjusted(inset, inset, -inset, -inset);
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
        for (int x = frame.left(); x <= frame.right(); ++x) {
            const int dx = x - frame.left();
            const int dy = y - frame.top();
            const int beyondCut = dx + dy - cut;
            if (beyondCut < 0)
                continue;  // the cut-off corner keeps the margin colour
            const int d = std::min({dx, dy, frame.right() - x, frame.bottom() - y});
            // The diagonal is one step wider than the straight edges so that
            // it looks as heavy as they do.
            const bool outline = d < line || beyondCut < (kPanelLine + 1) * scale;
            image.setPixel(x, y, outline ? kDarkGrey : kPanelFace);
        }
    }
    const Ink title = inkOf(QString::fromLatin1(art.title),
                            pixelFont(kTitleFamily, kPanelTitlePx * scale, QFont::Normal, true));
    stamp(image, title, kPanelTitleAt * scale, kDarkGrey, false);
    return image;
}

QImage drawGo(int scale)
{
    QImage image = blank(kGoSize * scale, kPanelFace);
    const int margin = kGoMargin * scale;
    const QRect face = image.rect().adjusted(margin, margin, -margin, -margin);
    fillRing(image, face, face.width(), kDarkGrey);
    fillRing(image, face.adjusted(scale, scale, -scale, -scale), scale, kPanelFace);
    const Ink go = inkOf(QStringLiteral("Go"), pixelFont(kTitleFamily, kGoLetteringPx * scale, QFont::Bold, false));
    stamp(image, go, centred(go, face), kGoLettering, true);
    return image;
}

QImage drawFooter(int scale)
{
    QImage image = blank(kFooterSize * scale, kWhite);
    const int flatRows = kFooterFlatRows * scale;
    const int whiteRow = kFooterWhiteRow * scale;
    const int span = whiteRow - (flatRows - 1);
    for (int y = 0; y < whiteRow; ++y) {
        const int step = std::max(0, y - (flatRows - 1));
        const auto lighten = [&](int c) { return c + ((255 - c) * step + span / 2) / span; };
        const QRgb colour = qRgb(lighten(qRed(kFooterTop)), lighten(qGreen(kFooterTop)), lighten(qBlue(kFooterTop)));
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colour);
    }
    return image;
}

QImage drawButton(const ButtonArt &art, int scale)
{
    QImage image = blank(art.size * scale, kDarkGrey);
    fillRing(image, image.rect().adjusted(scale, scale, -scale, -scale), scale, kWhite);
    const Ink text = inkOf(QString::fromLatin1(art.text),
                           pixelFont(kButtonFamily, kButtonLetteringPx * scale, QFont::Normal, false));
    const int inset = 2 * scale;
    stamp(image, text, centred(text, image.rect().adjusted(inset, inset, -inset, -inset)), kWhite, true);
    return image;
}

// Rows of the figure that are the lowest on show after some miss: below them
// the player sees nothing yet.
QSet<int> lastRowsOnShow()
{
    QSet<int> rows;
    int lowest = -1;
    for (size_t i = 0; i < kStrips.size(); ++i) {
        lowest = std::max(lowest, stripRows(i).last);
        if (i % 2 == 1)
            rows.insert(lowest);
    }
    return rows;
}

// The figure at twice the size, by the Scale2x rule: each pixel becomes four,
// and a corner takes a neighbour's colour where two neighbours of the same
// colour meet across it, so diagonals get finer steps instead of bigger ones
// and no colour appears that the map does not have. The lowest row on show
// after a miss never looks at the row below it, or the 2x figure would hint
// at the next part before it is drawn.
QImage scale2x(const QImage &figure)
{
    const QSet<int> cutRows = lastRowsOnShow();
    QImage out(figure.size() * 2, QImage::Format_RGB32);
    const auto at = [&](int x, int y) {
        return figure.pixel(std::clamp(x, 0, figure.width() - 1), std::clamp(y, 0, figure.height() - 1));
    };
    for (int y = 0; y < figure.height(); ++y) {
        for (int x = 0; x < figure.width(); ++x) {
            const QRgb e = at(x, y);
            const QRgb b = at(x, y - 1);
            const QRgb d = at(x - 1, y);
            const QRgb f = at(x + 1, y);
            const QRgb h = cutRows.contains(y) ? e : at(x, y + 1);
            const bool smooth = b != h && d != f;
            out.setPixel(2 * x, 2 * y, smooth && d == b ? d : e);
            out.setPixel(2 * x + 1, 2 * y, smooth && b == f ? f : e);
            out.setPixel(2 * x, 2 * y + 1, smooth && d == h ? d : e);
            out.setPixel(2 * x + 1, 2 * y + 1, smooth && h == f ? f : e);
        }
    }
    return out;
}

// The title-bar icon at 2x: the shapes of icon.txt traced in its own pixel
// units, filled smoothly at twice the resolution.
QImage drawTitleIcon2x()
{
    QImage image = blank(kIconSize * 2, kWhite);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2, 2);
        painter.setPen(Qt::NoPen);

        QPainterPath q;
        q.addEllipse(QPointF(13.5, 9.2), 7.3, 6.9);
        q.addEllipse(QPointF(13.5, 9.2), 4.7, 4.3);
        painter.setBrush(QColor(kIconPurple));
        painter.drawPath(q);
        painter.drawPolygon(QPolygonF{{QPointF(14.0, 13.0), QPointF(16.2, 11.8), QPointF(21.2, 17.4), QPointF(19.0, 18.6)}});

        painter.setBrush(QColor(kBlack));
        painter.drawRect(QRectF(4, 20, 3, 10));  // E: stem and three arms
        painter.drawRect(QRectF(4, 20, 8, 2));
        painter.drawRect(QRectF(4, 24, 7, 2));
        painter.drawRect(QRectF(4, 28, 8, 2));
        painter.drawPolygon(QPolygonF{{QPointF(14, 20), QPointF(17, 20), QPointF(24, 30), QPointF(21, 30)}});
        painter.drawPolygon(QPolygonF{{QPointF(21, 20), QPointF(24, 20), QPointF(17, 30), QPointF(14, 30)}});
    }
    fillRing(image, image.rect(), 2, kBlack);
    return image;
}

// The window's pictures hold a few dozen colours and no alpha channel: stored as 8-bit
// palette PNGs, with every colour exact, they decode in half the time of 24-bit RGB, and
// the game decodes them before its first frame.
void save(const QImage &image, const QDir &dir, const QString &name)
{
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    QList<QRgb> palette;
    for (int y = 0; y < opaque.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(opaque.constScanLine(y));
        for (int x = 0; x < opaque.width(); ++x)
            if (!palette.contains(line[x]))
                palette.append(line[x]);
        if (palette.size() > 256)
            die(QStringLiteral("%1: more than 256 colours, too many for a palette").arg(name));
    }
    const QImage indexed = opaque.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither | Qt::AvoidDither);
    if (indexed.convertToFormat(QImage::Format_RGB32) != opaque)
        die(QStringLiteral("%1: the palette changed a colour").arg(name));
    if (!indexed.save(dir.filePath(name), "PNG"))
        die(QStringLiteral("cannot write %1").arg(dir.filePath(name)));
}

// The launcher icons keep their transparency: 8-bit RGBA, not premultiplied.
void saveWithAlpha(const QImage &image, const QDir &dir, const QString &name)
{
    if (!image.convertToFormat(QImage::Format_RGBA8888).save(dir.filePath(name), "PNG"))
        die(QStringLiteral("cannot write %1").arg(dir.filePath(name)));
}

QImage renderSvg(const QString &path, int size)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        die(QStringLiteral("cannot read %1 as SVG").arg(path));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image;
}

QString at2x(const QString &name)
{
    return name.chopped(4) + QStringLiteral("@2x.png");
}

// Sizes of the small icons drawn by hand; the others are rendered from icon.svg.
bool iconHandDrawn(int size)
{
    return size <= 32;
}

// What the window shows, by their 1x names; each also exists at 2x.
QStringList windowPictures()
{
    QStringList files{QStringLiteral("figure.png"), QStringLiteral("icon.png")};
    for (const PanelArt &panel : kPanels)
        files << QString::fromLatin1(panel.file);
    files << QStringLiteral("go.png") << QStringLiteral("footer.png");
    for (const ButtonArt &button : kButtons)
        files << QString::fromLatin1(button.file);
    return files;
}

QStringList launcherIcons()
{
    QStringList files;
    for (int size : kSquareIconSizes)
        files << QStringLiteral("icon-%1.png").arg(size);
    return files;
}

QStringList allPictureFiles()
{
    QStringList files;
    for (const QString &name : windowPictures())
        files << name << at2x(name);
    return files + launcherIcons();
}

int generate(const QDir &dir)
{
    const QImage figure = readPixelMap(dir.filePath(QStringLiteral("figure.txt")), kFigureSize);
    save(figure, dir, QStringLiteral("figure.png"));
    save(scale2x(figure), dir, QStringLiteral("figure@2x.png"));
    save(readPixelMap(dir.filePath(QStringLiteral("icon.txt")), kIconSize), dir, QStringLiteral("icon.png"));
    save(drawTitleIcon2x(), dir, QStringLiteral("icon@2x.png"));
    for (int scale : {1, 2}) {
        const auto name = [scale](const QString &file) { return scale == 1 ? file : at2x(file); };
        for (const PanelArt &panel : kPanels)
            save(drawPanel(panel, scale), dir, name(QString::fromLatin1(panel.file)));
        save(drawGo(scale), dir, name(QStringLiteral("go.png")));
        save(drawFooter(scale), dir, name(QStringLiteral("footer.png")));
        for (const ButtonArt &button : kButtons)
            save(drawButton(button, scale), dir, name(QString::fromLatin1(button.file)));
    }
    for (int size : kSquareIconSizes) {
        const QString name = QStringLiteral("icon-%1.png").arg(size);
        saveWithAlpha(iconHandDrawn(size)
                          ? readPixelMap(dir.filePath(QStringLiteral("icon-%1.txt").arg(size)), QSize(size, size))
                          : renderSvg(dir.filePath(QStringLiteral("icon.svg")), size),
                      dir, name);
    }
    std::printf("wrote %lld pictures to %s\n", static_cast<long long>(allPictureFiles().size()),
                qPrintable(dir.absolutePath()));
    return 0;
}

// ---------------------------------------------------------------------------
// Checks.

class Checker {
public:
    void expect(bool ok, const QString &what)
    {
        std::printf("%s %s\n", ok ? "ok  " : "FAIL", qPrintable(what));
        if (!ok)
            ++m_failures;
    }
    int failures() const { return m_failures; }

private:
    int m_failures = 0;
};

QString rgbText(QRgb c)
{
    return QStringLiteral("%1,%2,%3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

QSet<QRgb> coloursIn(const QImage &image, const QRect &area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

bool allPixels(const QImage &image, const QRect &area, const std::function<bool(QPoint, QRgb)> &test)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!test(QPoint(x, y), image.pixel(x, y)))
                return false;
    return true;
}

bool ringIs(const QImage &image, const QRect &outer, int width, QRgb colour)
{
    const QRect inner = outer.adjusted(width, width, -width, -width);
    return allPixels(image, outer, [&](QPoint p, QRgb c) { return inner.contains(p) || c == colour; });
}

bool isPurple(QRgb c)
{
    return qRed(c) - qGreen(c) > 50 && qBlue(c) - qGreen(c) > 50;
}

// Reads the PNG header's bit depth and colour type: 8 and 2 mean 24-bit RGB,
// 8 and 6 mean 8-bit RGBA.
// PNG colour types (the IHDR's byte 25).
constexpr char kPngPalette = 3;
constexpr char kPngRgba = 6;

bool isPngOfType(const QString &path, char colourType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(26);
    return head.size() == 26 && head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR"
        && head[24] == 8 && head[25] == colourType;
}

QString nameAt(const QString &file, int scale)
{
    return scale == 1 ? file : at2x(file);
}

// The figure's rules hold at either scale: the strips are cut from it at
// their window rows times the scale.
void checkFigure(Checker &check, const QImage &figure, int scale)
{
    const QString name = nameAt(QStringLiteral("figure.png"), scale);
    const QRect all = figure.rect();
    check.expect(figure.pixel(0, 0) == kWindowBlue, QStringLiteral("%1: background is %2").arg(name, rgbText(kWindowBlue)));
    // A colour almost equal to the window's would show as a faint halo.
    check.expect(allPixels(figure, all, [](QPoint, QRgb c) {
                     const int d = std::max({std::abs(qRed(c) - qRed(kWindowBlue)), std::abs(qGreen(c) - qGreen(kWindowBlue)),
                                             std::abs(qBlue(c) - qBlue(kWindowBlue))});
                     return d == 0 || d > 24;
                 }),
                 QStringLiteral("%1: no pixel is a near miss of the background").arg(name));
    check.expect(!allPixels(figure, QRect(0, 0, figure.width(), 1), [](QPoint, QRgb c) { return c == kWindowBlue; }),
                 QStringLiteral("%1: the rope reaches the top edge").arg(name));

    const auto hasInk = [&](int first, int last) {
        const QRect rows(QPoint(0, first * scale), QPoint(figure.width() - 1, (last + 1) * scale - 1));
        return !allPixels(figure, rows & all, [](QPoint, QRgb c) { return c == kWindowBlue; });
    };
    QList<bool> covered(figure.height(), false);
    for (size_t i = 0; i < kStrips.size(); ++i) {
        const auto [first, last] = stripRows(i);
        for (int y = std::max(first * scale, 0); y <= std::min((last + 1) * scale - 1, figure.height() - 1); ++y)
            covered[y] = true;
        check.expect(hasInk(first, last), QStringLiteral("%1: strip %2 (rows %3-%4) shows something")
                                              .arg(name).arg(i).arg(first * scale).arg((last + 1) * scale - 1));
    }
    for (size_t i = 0; i + 1 < kStrips.size(); i += 2) {
        const int first = stripRows(i).first;
        const int last = stripRows(i + 1).last;
        check.expect(hasInk(first, last), QStringLiteral("%1: miss %2 (strips %3+%4) adds something")
                                              .arg(name).arg(i / 2 + 1).arg(i).arg(i + 1));
    }
    check.expect(!covered.contains(false) && (stripRows(kStrips.size() - 1).last + 1) * scale == figure.height(),
                 QStringLiteral("%1: the strips cover every row exactly down to the last").arg(name));
}

// The 2x figure is the 1x one with finer steps: no new colours, every 2x2
// block keeps its 1x pixel's colour in at least half of it, ink only next to
// ink, and nothing of a part shows before the miss that draws it.
void checkFigure2x(Checker &check, const QImage &figure, const QImage &figure2x)
{
    const QSet<QRgb> palette = coloursIn(figure, figure.rect());
    check.expect(palette.contains(coloursIn(figure2x, figure2x.rect())),
                 QStringLiteral("figure@2x.png: only the colours of figure.png"));
    int faithful = 0;
    int spilled = 0;
    for (int y = 0; y < figure.height(); ++y) {
        for (int x = 0; x < figure.width(); ++x) {
            const QRgb c = figure.pixel(x, y);
            const QRect block(2 * x, 2 * y, 2, 2);
            int same = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    same += figure2x.pixel(block.topLeft() + QPoint(dx, dy)) == c;
            faithful += same >= 2;
            bool blankAround = c == kWindowBlue;
            for (const QPoint n : {QPoint(x - 1, y), QPoint(x + 1, y), QPoint(x, y - 1), QPoint(x, y + 1)})
                if (figure.rect().contains(n) && figure.pixel(n) != kWindowBlue)
                    blankAround = false;
            if (blankAround && !allPixels(figure2x, block, [](QPoint, QRgb b) { return b == kWindowBlue; }))
                ++spilled;
        }
    }
    check.expect(faithful == figure.width() * figure.height(),
                 QStringLiteral("figure@2x.png: each 2x2 block keeps the colour of its figure.png pixel"));
    check.expect(spilled == 0, QStringLiteral("figure@2x.png: ink only where figure.png has ink or its edge"));
    // The lowest row on show after a miss must not smooth towards the row
    // below, which the player has not seen yet: its lower half is its 1x
    // pixels doubled.
    for (const int last : lastRowsOnShow()) {
        const bool own = allPixels(figure2x, QRect(0, 2 * last + 1, figure2x.width(), 1),
                                   [&](QPoint p, QRgb c) { return c == figure.pixel(p.x() / 2, last); });
        check.expect(own, QStringLiteral("figure@2x.png: row %1, the last on show after a miss, shows nothing of the next")
                              .arg(2 * last + 1));
    }
}

void checkIcon(Checker &check, const QString &name, const QImage &icon, int frame)
{
    check.expect(ringIs(icon, icon.rect(), frame, kBlack), QStringLiteral("%1: black frame %2 px").arg(name).arg(frame));
    const QSet<QRgb> inside = coloursIn(icon, icon.rect().adjusted(frame, frame, -frame, -frame));
    check.expect(inside.contains(kWhite) && inside.contains(kBlack)
                     && std::any_of(inside.cbegin(), inside.cend(), isPurple),
                 QStringLiteral("%1: purple and black lettering on white").arg(name));
}

void checkPanel(Checker &check, const PanelArt &art, const QImage &image, int scale)
{
    const QString name = nameAt(QString::fromLatin1(art.file), scale);
    const int inset = kPanelInset * scale;
    const int line = kPanelLine * scale;
    const int cut = kPanelCut * scale;
    const QRect titleArea = scaled(kTitleArea, scale);
    check.expect(ringIs(image, image.rect(), inset, kPanelMargin),
                 QStringLiteral("%1: %2 px margin of %3").arg(name).arg(inset).arg(rgbText(kPanelMargin)));
    const QRect frame = image.rect().adjusted(inset, inset, -inset, -inset);
    check.expect(allPixels(image, frame, [&](QPoint p, QRgb c) {
                     const int dx = p.x() - frame.left();
                     const int dy = p.y() - frame.top();
                     const int d = std::min({dx, dy, frame.right() - p.x(), frame.bottom() - p.y()});
                     return d >= line || dx + dy < cut || c == kDarkGrey;
                 }) && image.pixel(frame.topLeft() + QPoint(cut / 2, cut / 2)) == kDarkGrey,
                 QStringLiteral("%1: %2 px outline of %3 (but for the cut corner)").arg(name).arg(line).arg(rgbText(kDarkGrey)));
    check.expect(image.pixel(frame.topLeft()) == kPanelMargin
                     && image.pixel(frame.topLeft() + QPoint(2, 2) * scale) == kPanelMargin,
                 QStringLiteral("%1: top-left corner cut off").arg(name));
    const QRect face = frame.adjusted(line, line, -line, -line);
    check.expect(allPixels(image, face, [&](QPoint p, QRgb c) {
                     const bool belowCut = (p.x() - frame.left()) + (p.y() - frame.top()) >= (kPanelCut + kPanelLine + 1) * scale;
                     return !belowCut || titleArea.contains(p) || c == kPanelFace;
                 }),
                 QStringLiteral("%1: face is plain %2 outside the title area").arg(name, rgbText(kPanelFace)));
    for (const QRect &box : art.keepClear) {
        const QRect clear = scaled(box, scale);
        check.expect(allPixels(image, clear, [](QPoint, QRgb c) { return c == kPanelFace; }),
                     QStringLiteral("%1: nothing drawn under the control at x %2..%3, y %4..%5")
                         .arg(name).arg(clear.left()).arg(clear.right()).arg(clear.top()).arg(clear.bottom()));
    }
    check.expect(!allPixels(image, titleArea, [](QPoint, QRgb c) { return qGray(c) > 200; }),
                 QStringLiteral("%1: has a dark title").arg(name));
}

void checkGo(Checker &check, const QImage &image, int scale)
{
    const QString name = nameAt(QStringLiteral("go.png"), scale);
    const int margin = kGoMargin * scale;
    const QRect face = image.rect().adjusted(margin, margin, -margin, -margin);
    check.expect(ringIs(image, image.rect(), margin, kPanelFace), QStringLiteral("%1: margin of %2").arg(name, rgbText(kPanelFace)));
    check.expect(ringIs(image, face, scale, kDarkGrey)
                     && ringIs(image, face.adjusted(scale, scale, -scale, -scale), scale, kPanelFace),
                 QStringLiteral("%1: %2 face with a frame set %3 px in").arg(name, rgbText(kDarkGrey)).arg(scale));
    const int in = 2 * scale;
    const QSet<QRgb> inner = coloursIn(image, face.adjusted(in, in, -in, -in));
    check.expect(inner == QSet<QRgb>{kDarkGrey, kGoLettering}, QStringLiteral("%1: lettering in %2 only").arg(name, rgbText(kGoLettering)));
}

void checkFooter(Checker &check, const QImage &image, int scale)
{
    const QString name = nameAt(QStringLiteral("footer.png"), scale);
    const int flatRows = kFooterFlatRows * scale;
    const int whiteRow = kFooterWhiteRow * scale;
    check.expect(allPixels(image, image.rect(), [&](QPoint p, QRgb c) { return c == image.pixel(0, p.y()); }),
                 QStringLiteral("%1: every row is one colour").arg(name));
    check.expect(allPixels(image, QRect(0, 0, 1, flatRows), [](QPoint, QRgb c) { return c == kFooterTop; }),
                 QStringLiteral("%1: rows 0-%2 are %3").arg(name).arg(flatRows - 1).arg(rgbText(kFooterTop)));
    check.expect(allPixels(image, QRect(0, whiteRow, 1, image.height() - whiteRow), [](QPoint, QRgb c) { return c == kWhite; }),
                 QStringLiteral("%1: white from row %2 down").arg(name).arg(whiteRow));
    const int span = whiteRow - (flatRows - 1);
    check.expect(allPixels(image, QRect(0, flatRows, 1, span - 1), [&](QPoint p, QRgb c) {
                     const double t = double(p.y() - (flatRows - 1)) / span;
                     const auto near = [t](int got, int top) { return std::abs(got - (top + (255 - top) * t)) <= 1.0; };
                     return near(qRed(c), qRed(kFooterTop)) && near(qGreen(c), qGreen(kFooterTop)) && near(qBlue(c), qBlue(kFooterTop));
                 }),
                 QStringLiteral("%1: lightens in even steps").arg(name));
}

void checkButton(Checker &check, const ButtonArt &art, const QImage &image, int scale)
{
    const QString name = nameAt(QString::fromLatin1(art.file), scale);
    check.expect(coloursIn(image, image.rect()) == QSet<QRgb>{kDarkGrey, kWhite},
                 QStringLiteral("%1: exactly two colours, %2 and %3").arg(name, rgbText(kDarkGrey), rgbText(kWhite)));
    check.expect(ringIs(image, image.rect(), scale, kDarkGrey)
                     && ringIs(image, image.rect().adjusted(scale, scale, -scale, -scale), scale, kWhite),
                 QStringLiteral("%1: white frame set %2 px in").arg(name).arg(scale));
    const int in = 3 * scale;
    check.expect(coloursIn(image, image.rect().adjusted(in, in, -in, -in)).contains(kWhite), QStringLiteral("%1: lettered").arg(name));
}

// The launcher icon: transparent round its disc, opaque inside it, and the
// climber's rope, top and shoes and the letter tile all present.
void checkLauncherIcon(Checker &check, const QString &name, const QImage &icon)
{
    const int n = icon.width();
    check.expect(qAlpha(icon.pixel(0, 0)) == 0 && qAlpha(icon.pixel(n - 1, 0)) == 0 && qAlpha(icon.pixel(0, n - 1)) == 0
                     && qAlpha(icon.pixel(n - 1, n - 1)) == 0,
                 QStringLiteral("%1: transparent corners").arg(name));
    check.expect(allPixels(icon, QRect(n / 4, n / 3, n / 2, n / 2), [](QPoint, QRgb c) { return qAlpha(c) == 255; }),
                 QStringLiteral("%1: opaque disc").arg(name));
    const auto near = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) <= 12
               && qAlpha(a) == 255;
    };
    const auto has = [&](QRgb colour) {
        return !allPixels(icon, icon.rect(), [&](QPoint, QRgb c) { return !near(c, colour); });
    };
    const QList<std::pair<QRgb, const char *>> parts{{kWindowBlue, "sky"}, {qRgb(0xf0, 0x7c, 0x22), "rope"},
                                                     {kWhite, "white top and tile"}, {qRgb(0xd4, 0x2e, 0x30), "red shoes"},
                                                     {kIconPurple, "purple letter"}};
    for (const auto &[colour, what] : parts)
        check.expect(has(colour), QStringLiteral("%1: shows the %2 (%3)").arg(name, QLatin1String(what), rgbText(colour)));
    check.expect(!allPixels(icon, QRect(0, 0, n, 1), [](QPoint, QRgb c) { return qAlpha(c) == 0; }),
                 QStringLiteral("%1: the rope runs out of the top").arg(name));
}

QSize designSize(const QString &name)
{
    if (name == u"figure.png")
        return kFigureSize;
    if (name == u"icon.png")
        return kIconSize;
    if (name == u"go.png")
        return kGoSize;
    if (name == u"footer.png")
        return kFooterSize;
    for (const PanelArt &panel : kPanels)
        if (name == QLatin1String(panel.file))
            return panel.size;
    for (const ButtonArt &button : kButtons)
        if (name == QLatin1String(button.file))
            return button.size;
    return {};
}

int runChecks(const QDir &dir)
{
    Checker check;
    QHash<QString, QImage> images;
    const auto load = [&](const QString &name, QSize want, char colourType) {
        const QImage image(dir.filePath(name));
        check.expect(!image.isNull() && image.size() == want,
                     QStringLiteral("%1: %2 x %3").arg(name).arg(want.width()).arg(want.height()));
        check.expect(isPngOfType(dir.filePath(name), colourType),
                     QStringLiteral("%1: %2").arg(name, colourType == kPngPalette ? QStringLiteral("8-bit palette, opaque") : QStringLiteral("8-bit RGBA")));
        if (colourType == kPngPalette)
            check.expect(image.colorCount() > 0 && !image.hasAlphaChannel(), QStringLiteral("%1: no transparent colour").arg(name));
        if (!image.isNull() && image.size() == want)
            images.insert(name, image.convertToFormat(colourType == kPngPalette ? QImage::Format_RGB32 : QImage::Format_ARGB32));
    };
    for (const QString &name : windowPictures()) {
        load(name, designSize(name), kPngPalette);
        load(at2x(name), designSize(name) * 2, kPngPalette);
    }
    for (int size : kSquareIconSizes)
        load(QStringLiteral("icon-%1.png").arg(size), QSize(size, size), kPngRgba);

    const QStringList expected = allPictureFiles();
    QStringList stray;
    for (const QString &name : dir.entryList({QStringLiteral("*.png")}, QDir::Files))
        if (!expected.contains(name))
            stray << name;
    check.expect(stray.isEmpty(), QStringLiteral("no stray pictures%1").arg(stray.isEmpty() ? QString() : QStringLiteral(": ") + stray.join(u' ')));

    for (int scale : {1, 2}) {
        const auto get = [&](const QString &file) { return images.value(nameAt(file, scale)); };
        if (const QImage figure = get(QStringLiteral("figure.png")); !figure.isNull())
            checkFigure(check, figure, scale);
        if (const QImage icon = get(QStringLiteral("icon.png")); !icon.isNull())
            checkIcon(check, nameAt(QStringLiteral("icon.png"), scale), icon, scale);
        for (const PanelArt &panel : kPanels)
            if (const QImage image = get(QString::fromLatin1(panel.file)); !image.isNull())
                checkPanel(check, panel, image, scale);
        if (const QImage go = get(QStringLiteral("go.png")); !go.isNull())
            checkGo(check, go, scale);
        if (const QImage footer = get(QStringLiteral("footer.png")); !footer.isNull())
            checkFooter(check, footer, scale);
        for (const ButtonArt &button : kButtons)
            if (const QImage image = get(QString::fromLatin1(button.file)); !image.isNull())
                checkButton(check, button, image, scale);
    }
    if (images.contains(QStringLiteral("figure.png")) && images.contains(QStringLiteral("figure@2x.png")))
        checkFigure2x(check, images[QStringLiteral("figure.png")], images[QStringLiteral("figure@2x.png")]);
    for (const QString &name : launcherIcons())
        if (images.contains(name))
            checkLauncherIcon(check, name, images[name]);

    std::printf("%s: %d fault(s)\n", check.failures() ? "FAILED" : "passed", check.failures());
    return check.failures() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Previews: enlarged copies, and the figure as it grows miss by miss.

QImage enlarged(const QImage &image, int factor)
{
    return image.scaled(image.size() * factor);  // nearest neighbour by default
}

int writePreviews(const QDir &art, const QString &outPath)
{
    QDir out;
    if (!out.mkpath(outPath))
        die(QStringLiteral("cannot create %1").arg(outPath));
    out.setPath(outPath);
    for (const QString &name : allPictureFiles()) {
        const QImage image(art.filePath(name));
        if (image.isNull())
            die(QStringLiteral("cannot read %1").arg(art.filePath(name)));
        const int factor = image.width() > 400 ? 1 : image.width() > 200 ? 2 : name.contains(u'@') ? 4 : 8;
        enlarged(image, factor).save(out.filePath(name));
    }

    // The figure as the window builds it, strip by strip, at both scales.
    for (int scale : {1, 2}) {
        QImage figure(art.filePath(nameAt(QStringLiteral("figure.png"), scale)));
        // Qt reads "@2x" in the name as a device pixel ratio; here a pixel is a pixel.
        figure.setDevicePixelRatio(1);
        const int factor = 4 / scale;
        const int gap = 6 * scale;
        const int missCount = int(kStrips.size()) / 2;
        QImage sheet(QSize((figure.width() + gap) * missCount + gap, figure.height() + 2 * gap) * factor, QImage::Format_RGB32);
        sheet.fill(kWindowBlue);
        for (int miss = 1; miss <= missCount; ++miss) {
            QImage shown = blank(figure.size(), kWindowBlue);
            QPainter painter(&shown);
            for (size_t i = 0; i < size_t(2 * miss); ++i) {
                const QRect rows(QPoint(0, stripRows(i).first * scale), QPoint(figure.width() - 1, (stripRows(i).last + 1) * scale - 1));
                painter.drawImage(rows.topLeft(), figure, rows);
            }
            painter.end();
            QPainter onSheet(&sheet);
            onSheet.drawImage(QPoint((gap + (miss - 1) * (figure.width() + gap)) * factor, gap * factor), enlarged(shown, factor));
        }
        sheet.save(out.filePath(scale == 1 ? QStringLiteral("figure-by-miss.png") : QStringLiteral("figure-by-miss@2x.png")));
    }
    const QImage figure(art.filePath(QStringLiteral("figure.png")));
    constexpr int gap = 6;

    // Actual size and small multiples, to judge what the player really sees.
    QImage sizes = blank(QSize(gap + figure.width() * 6 + 3 * gap, figure.height() * 3 + 2 * gap), kWindowBlue);
    {
        QPainter painter(&sizes);
        int x = gap;
        for (int f = 1; f <= 3; ++f) {
            painter.drawImage(QPoint(x, gap), enlarged(figure, f));
            x += figure.width() * f + gap;
        }
    }
    sizes.save(out.filePath(QStringLiteral("figure-sizes.png")));
    std::printf("previews in %s\n", qPrintable(out.absolutePath()));
    return 0;
}

// The launcher icon at the sizes a desktop shows it, on a light and on a dark
// panel, with the hand-drawn small sizes also enlarged to see their pixels.
int writeIconSheet(const QDir &art, const QString &outFile)
{
    const QList<int> sizes{16, 32, 48, 256};
    constexpr int pad = 16;
    constexpr int zoom = 4;
    const QFont label = pixelFont(kTitleFamily, 13, QFont::Normal, true);
    const int labelHeight = QFontMetrics(label).height();
    QHash<int, QImage> icons;
    for (int size : sizes) {
        icons.insert(size, QImage(art.filePath(QStringLiteral("icon-%1.png").arg(size))));
        if (icons[size].isNull())
            die(QStringLiteral("cannot read icon-%1.png").arg(size));
    }
    int rowWidth = pad;
    for (int size : sizes)
        rowWidth += size + pad;
    const int zoomWidth = pad + (16 + 32 + 48) * zoom + 3 * pad;
    const int width = std::max(rowWidth, zoomWidth);
    const int rowHeight = 256 + labelHeight + 2 * pad;
    const int zoomHeight = 48 * zoom + labelHeight + 2 * pad;
    QImage sheet(width, 2 * rowHeight + 2 * zoomHeight, QImage::Format_RGB32);
    QPainter painter(&sheet);
    painter.setFont(label);
    const QList<QColor> panels{QColor(0xf2, 0xf2, 0xf2), QColor(0x30, 0x32, 0x38)};
    int y = 0;
    for (const QColor &panel : panels) {
        painter.fillRect(QRect(0, y, width, rowHeight), panel);
        painter.setPen(panel.lightness() > 128 ? Qt::black : Qt::white);
        int x = pad;
        for (int size : sizes) {
            painter.drawImage(QPoint(x, y + pad + 256 - size), icons[size]);
            painter.drawText(QRect(x, y + pad + 256 + 4, std::max(size, 24), labelHeight), Qt::AlignLeft, QString::number(size));
            x += size + pad;
        }
        y += rowHeight;
    }
    for (const QColor &panel : panels) {
        painter.fillRect(QRect(0, y, width, zoomHeight), panel);
        painter.setPen(panel.lightness() > 128 ? Qt::black : Qt::white);
        int x = pad;
        for (int size : {16, 32, 48}) {
            const QImage icon = size == 48 ? icons[48] : icons[size];
            painter.drawImage(QPoint(x, y + pad + (48 - size) * zoom), enlarged(icon, zoom));
            painter.drawText(QRect(x, y + pad + 48 * zoom + 4, 120, labelHeight), Qt::AlignLeft,
                             QStringLiteral("%1 px, %2x").arg(size).arg(zoom));
            x += size * zoom + pad;
        }
        y += zoomHeight;
    }
    painter.end();
    if (!sheet.save(outFile))
        die(QStringLiteral("cannot write %1").arg(outFile));
    std::printf("icon sheet in %s\n", qPrintable(outFile));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // Nothing is shown; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments().mid(1);

    if (args.size() == 1 && !args[0].startsWith(u'-'))
        return generate(QDir(args[0]));
    if (args.size() == 2 && args[0] == u"--check")
        return runChecks(QDir(args[1]));
    if (args.size() == 3 && args[0] == u"--preview")
        return writePreviews(QDir(args[1]), args[2]);
    if (args.size() == 3 && args[0] == u"--icon-sheet")
        return writeIconSheet(QDir(args[1]), args[2]);
    std::fprintf(stderr, "usage: artgen ART_DIR | artgen --check ART_DIR | artgen --preview ART_DIR OUT_DIR"
                         " | artgen --icon-sheet ART_DIR OUT.png\n");
    return 2;
}
