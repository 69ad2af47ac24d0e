// artgen: builds every picture of the game's user interface into src/ui/art.
//
//   artgen ART_DIR                 write all PNGs from the sources in ART_DIR
//   artgen --check ART_DIR         verify the PNGs in ART_DIR; exit 1 on any fault
//   artgen --preview ART_DIR OUT   write enlarged copies to OUT for eyeballing
//
// The figure and the small icon are pixel art kept as text maps (figure.txt,
// icon.txt) next to the PNGs. Everything else is drawn here, so the numbers
// below are the editable source of those pictures. Lettering uses installed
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

constexpr QSize kFooterSize(395, 133);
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
        if (parts.size() < 2 || parts[0].size() != 1 || parts[1].size() != 6 || !ok)
            die(where + QStringLiteral(": expected '<char> <rrggbb> <name>'"));
        if (palette.contains(parts[0][0]))
            die(where + QStringLiteral(": '%1' defined twice").arg(parts[0]));
        palette.insert(parts[0][0], qRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff));
    }

    if (rows.size() != expected.height())
        die(QStringLiteral("%1: %2 pixel rows, want %3").arg(path).arg(rows.size()).arg(expected.height()));
    QImage image(expected, QImage::Format_RGB32);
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
// Drawn pictures.

QImage drawPanel(const PanelArt &art)
{
    QImage image = blank(art.size, kPanelMargin);
    const QRect frame = image.rect().adjusted(kPanelInset, kPanelInset, -kPanelInset, -kPanelInset);
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
        for (int x = frame.left(); x <= frame.right(); ++x) {
            const int dx = x - frame.left();
            const int dy = y - frame.top();
            const int beyondCut = dx + dy - kPanelCut;
            if (beyondCut < 0)
                continue;  // the cut-off corner keeps the margin colour
            const int d = std::min({dx, dy, frame.right() - x, frame.bottom() - y});
            // The diagonal is one step wider than the straight edges so that
            // it looks as heavy as they do.
            const bool outline = d < kPanelLine || beyondCut < kPanelLine + 1;
            image.setPixel(x, y, outline ? kDarkGrey : kPanelFace);
        }
    }
    const Ink title = inkOf(QString::fromLatin1(art.title), pixelFont(kTitleFamily, kPanelTitlePx, QFont::Normal, true));
    stamp(image, title, kPanelTitleAt, kDarkGrey, false);
    return image;
}

QImage drawGo()
{
    QImage image = blank(kGoSize, kPanelFace);
    const QRect face = image.rect().adjusted(kGoMargin, kGoMargin, -kGoMargin, -kGoMargin);
    fillRing(image, face, face.width(), kDarkGrey);
    fillRing(image, face.adjusted(1, 1, -1, -1), 1, kPanelFace);
    const Ink go = inkOf(QStringLiteral("Go"), pixelFont(kTitleFamily, kGoLetteringPx, QFont::Bold, false));
    stamp(image, go, centred(go, face), kGoLettering, true);
    return image;
}

QImage drawFooter()
{
    QImage image = blank(kFooterSize, kWhite);
    const int span = kFooterWhiteRow - (kFooterFlatRows - 1);
    for (int y = 0; y < kFooterWhiteRow; ++y) {
        const int step = std::max(0, y - (kFooterFlatRows - 1));
        const auto lighten = [&](int c) { return c + ((255 - c) * step + span / 2) / span; };
        const QRgb colour = qRgb(lighten(qRed(kFooterTop)), lighten(qGreen(kFooterTop)), lighten(qBlue(kFooterTop)));
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colour);
    }
    return image;
}

QImage drawButton(const ButtonArt &art)
{
    QImage image = blank(art.size, kDarkGrey);
    fillRing(image, image.rect().adjusted(1, 1, -1, -1), 1, kWhite);
    const Ink text = inkOf(QString::fromLatin1(art.text), pixelFont(kButtonFamily, kButtonLetteringPx, QFont::Normal, false));
    stamp(image, text, centred(text, image.rect().adjusted(2, 2, -2, -2)), kWhite, true);
    return image;
}

// icon.svg's frame is 8 of 256 units; here it is rounded to whole pixels so
// that it stays crisp at every size.
int iconFrameWidth(int size)
{
    return std::max(1, (size + 16) / 32);
}

// The square icons follow icon.svg: the same shapes in a 256-unit square.
QImage drawSquareIcon(int size)
{
    QImage image = blank(QSize(size, size), kWhite);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 256.0, size / 256.0);
        painter.setPen(Qt::NoPen);

        QPainterPath ring;
        ring.addEllipse(QPointF(128, 82), 62, 62);
        ring.addEllipse(QPointF(128, 82), 40, 40);
        painter.setBrush(QColor(kIconPurple));
        painter.drawPath(ring);
        painter.drawPolygon(QPolygonF{{QPointF(126, 108), QPointF(148, 96), QPointF(190, 140), QPointF(168, 152)}});

        painter.setBrush(QColor(kBlack));
        painter.drawRect(QRectF(44, 160, 24, 72));   // E: stem and three arms
        painter.drawRect(QRectF(44, 160, 68, 20));
        painter.drawRect(QRectF(44, 186, 60, 20));
        painter.drawRect(QRectF(44, 212, 68, 20));
        painter.drawPolygon(QPolygonF{{QPointF(128, 160), QPointF(154, 160), QPointF(212, 232), QPointF(186, 232)}});
        painter.drawPolygon(QPolygonF{{QPointF(186, 160), QPointF(212, 160), QPointF(154, 232), QPointF(128, 232)}});
    }
    fillRing(image, image.rect(), iconFrameWidth(size), kBlack);
    return image;
}

void save(const QImage &image, const QDir &dir, const QString &name)
{
    // 24-bit RGB: no alpha channel at all.
    if (!image.convertToFormat(QImage::Format_RGB888).save(dir.filePath(name), "PNG"))
        die(QStringLiteral("cannot write %1").arg(dir.filePath(name)));
}

QStringList allPictureFiles()
{
    QStringList files{QStringLiteral("figure.png"), QStringLiteral("icon.png")};
    for (int size : kSquareIconSizes)
        files << QStringLiteral("icon-%1.png").arg(size);
    for (const PanelArt &panel : kPanels)
        files << QString::fromLatin1(panel.file);
    files << QStringLiteral("go.png") << QStringLiteral("footer.png");
    for (const ButtonArt &button : kButtons)
        files << QString::fromLatin1(button.file);
    return files;
}

int generate(const QDir &dir)
{
    save(readPixelMap(dir.filePath(QStringLiteral("figure.txt")), kFigureSize), dir, QStringLiteral("figure.png"));
    save(readPixelMap(dir.filePath(QStringLiteral("icon.txt")), kIconSize), dir, QStringLiteral("icon.png"));
    for (int size : kSquareIconSizes)
        save(drawSquareIcon(size), dir, QStringLiteral("icon-%1.png").arg(size));
    for (const PanelArt &panel : kPanels)
        save(drawPanel(panel), dir, QString::fromLatin1(panel.file));
    save(drawGo(), dir, QStringLiteral("go.png"));
    save(drawFooter(), dir, QStringLiteral("footer.png"));
    for (const ButtonArt &button : kButtons)
        save(drawButton(button), dir, QString::fromLatin1(button.file));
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

// Reads the PNG header: bit depth 8 and colour type 2 mean 24-bit RGB.
bool isRgb24Png(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(26);
    return head.size() == 26 && head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR"
        && head[24] == 8 && head[25] == 2;
}

void checkFigure(Checker &check, const QImage &figure)
{
    const QRect all = figure.rect();
    check.expect(figure.pixel(0, 0) == kWindowBlue, QStringLiteral("figure.png: background is %1").arg(rgbText(kWindowBlue)));
    // A colour almost equal to the window's would show as a faint halo.
    check.expect(allPixels(figure, all, [](QPoint, QRgb c) {
                     const int d = std::max({std::abs(qRed(c) - qRed(kWindowBlue)), std::abs(qGreen(c) - qGreen(kWindowBlue)),
                                             std::abs(qBlue(c) - qBlue(kWindowBlue))});
                     return d == 0 || d > 24;
                 }),
                 QStringLiteral("figure.png: no pixel is a near miss of the background"));
    check.expect(!allPixels(figure, QRect(0, 0, figure.width(), 1), [](QPoint, QRgb c) { return c == kWindowBlue; }),
                 QStringLiteral("figure.png: the rope reaches the top edge"));

    const auto hasInk = [&](int first, int last) {
        const QRect rows(QPoint(0, first), QPoint(figure.width() - 1, last));
        return !allPixels(figure, rows & all, [](QPoint, QRgb c) { return c == kWindowBlue; });
    };
    QList<bool> covered(figure.height(), false);
    for (size_t i = 0; i < kStrips.size(); ++i) {
        const auto [first, last] = stripRows(i);
        for (int y = std::max(first, 0); y <= std::min(last, figure.height() - 1); ++y)
            covered[y] = true;
        check.expect(hasInk(first, last), QStringLiteral("figure.png: strip %1 (rows %2-%3) shows something")
                                              .arg(i).arg(first).arg(last));
    }
    for (size_t i = 0; i + 1 < kStrips.size(); i += 2) {
        const int first = stripRows(i).first;
        const int last = stripRows(i + 1).last;
        check.expect(hasInk(first, last), QStringLiteral("figure.png: miss %1 (strips %2+%3, rows %4-%5) adds something")
                                              .arg(i / 2 + 1).arg(i).arg(i + 1).arg(first).arg(last));
    }
    check.expect(!covered.contains(false) && stripRows(kStrips.size() - 1).last == figure.height() - 1,
                 QStringLiteral("figure.png: the strips cover every row exactly down to the last"));
}

void checkIcon(Checker &check, const QString &name, const QImage &icon, int frame)
{
    check.expect(ringIs(icon, icon.rect(), frame, kBlack), QStringLiteral("%1: black frame %2 px").arg(name).arg(frame));
    const QSet<QRgb> inside = coloursIn(icon, icon.rect().adjusted(frame, frame, -frame, -frame));
    check.expect(inside.contains(kWhite) && inside.contains(kBlack)
                     && std::any_of(inside.cbegin(), inside.cend(), isPurple),
                 QStringLiteral("%1: purple and black lettering on white").arg(name));
}

void checkPanel(Checker &check, const PanelArt &art, const QImage &image)
{
    const QString name = QString::fromLatin1(art.file);
    check.expect(ringIs(image, image.rect(), kPanelInset, kPanelMargin),
                 QStringLiteral("%1: %2 px margin of %3").arg(name).arg(kPanelInset).arg(rgbText(kPanelMargin)));
    const QRect frame = image.rect().adjusted(kPanelInset, kPanelInset, -kPanelInset, -kPanelInset);
    check.expect(allPixels(image, frame, [&](QPoint p, QRgb c) {
                     const int dx = p.x() - frame.left();
                     const int dy = p.y() - frame.top();
                     const int d = std::min({dx, dy, frame.right() - p.x(), frame.bottom() - p.y()});
                     return d >= kPanelLine || dx + dy < kPanelCut || c == kDarkGrey;
                 }) && image.pixel(frame.topLeft() + QPoint(kPanelCut / 2, kPanelCut / 2)) == kDarkGrey,
                 QStringLiteral("%1: %2 px outline of %3 (but for the cut corner)").arg(name).arg(kPanelLine).arg(rgbText(kDarkGrey)));
    check.expect(image.pixel(frame.topLeft()) == kPanelMargin && image.pixel(frame.topLeft() + QPoint(2, 2)) == kPanelMargin,
                 QStringLiteral("%1: top-left corner cut off").arg(name));
    const QRect face = frame.adjusted(kPanelLine, kPanelLine, -kPanelLine, -kPanelLine);
    check.expect(allPixels(image, face, [&](QPoint p, QRgb c) {
                     const bool belowCut = (p.x() - frame.left()) + (p.y() - frame.top()) >= kPanelCut + kPanelLine + 1;
                     return !belowCut || kTitleArea.contains(p) || c == kPanelFace;
                 }),
                 QStringLiteral("%1: face is plain %2 outside the title area").arg(name, rgbText(kPanelFace)));
    for (const QRect &box : art.keepClear)
        check.expect(allPixels(image, box, [](QPoint, QRgb c) { return c == kPanelFace; }),
                     QStringLiteral("%1: nothing drawn under the control at x %2..%3, y %4..%5")
                         .arg(name).arg(box.left()).arg(box.right()).arg(box.top()).arg(box.bottom()));
    check.expect(!allPixels(image, kTitleArea, [](QPoint, QRgb c) { return qGray(c) > 200; }),
                 QStringLiteral("%1: has a dark title").arg(name));
}

void checkGo(Checker &check, const QImage &image)
{
    const QRect face = image.rect().adjusted(kGoMargin, kGoMargin, -kGoMargin, -kGoMargin);
    check.expect(ringIs(image, image.rect(), kGoMargin, kPanelFace), QStringLiteral("go.png: margin of %1").arg(rgbText(kPanelFace)));
    check.expect(ringIs(image, face, 1, kDarkGrey) && ringIs(image, face.adjusted(1, 1, -1, -1), 1, kPanelFace),
                 QStringLiteral("go.png: %1 face with a frame set 1 px in").arg(rgbText(kDarkGrey)));
    const QSet<QRgb> inner = coloursIn(image, face.adjusted(2, 2, -2, -2));
    check.expect(inner == QSet<QRgb>{kDarkGrey, kGoLettering}, QStringLiteral("go.png: lettering in %1 only").arg(rgbText(kGoLettering)));
}

void checkFooter(Checker &check, const QImage &image)
{
    check.expect(allPixels(image, image.rect(), [&](QPoint p, QRgb c) { return c == image.pixel(0, p.y()); }),
                 QStringLiteral("footer.png: every row is one colour"));
    check.expect(allPixels(image, QRect(0, 0, 1, kFooterFlatRows), [](QPoint, QRgb c) { return c == kFooterTop; }),
                 QStringLiteral("footer.png: rows 0-%1 are %2").arg(kFooterFlatRows - 1).arg(rgbText(kFooterTop)));
    check.expect(allPixels(image, QRect(0, kFooterWhiteRow, 1, image.height() - kFooterWhiteRow),
                           [](QPoint, QRgb c) { return c == kWhite; }),
                 QStringLiteral("footer.png: white from row %1 down").arg(kFooterWhiteRow));
    const int span = kFooterWhiteRow - (kFooterFlatRows - 1);
    check.expect(allPixels(image, QRect(0, kFooterFlatRows, 1, span - 1), [&](QPoint p, QRgb c) {
                     const double t = double(p.y() - (kFooterFlatRows - 1)) / span;
                     const auto near = [t](int got, int top) { return std::abs(got - (top + (255 - top) * t)) <= 1.0; };
                     return near(qRed(c), qRed(kFooterTop)) && near(qGreen(c), qGreen(kFooterTop)) && near(qBlue(c), qBlue(kFooterTop));
                 }),
                 QStringLiteral("footer.png: lightens in even steps"));
}

void checkButton(Checker &check, const ButtonArt &art, const QImage &image)
{
    const QString name = QString::fromLatin1(art.file);
    check.expect(coloursIn(image, image.rect()) == QSet<QRgb>{kDarkGrey, kWhite},
                 QStringLiteral("%1: exactly two colours, %2 and %3").arg(name, rgbText(kDarkGrey), rgbText(kWhite)));
    check.expect(ringIs(image, image.rect(), 1, kDarkGrey) && ringIs(image, image.rect().adjusted(1, 1, -1, -1), 1, kWhite),
                 QStringLiteral("%1: white frame set 1 px in").arg(name));
    check.expect(coloursIn(image, image.rect().adjusted(3, 3, -3, -3)).contains(kWhite), QStringLiteral("%1: lettered").arg(name));
}

int runChecks(const QDir &dir)
{
    Checker check;
    QHash<QString, QSize> sizes{{QStringLiteral("figure.png"), kFigureSize},
                                {QStringLiteral("icon.png"), kIconSize},
                                {QStringLiteral("go.png"), kGoSize},
                                {QStringLiteral("footer.png"), kFooterSize}};
    for (int size : kSquareIconSizes)
        sizes.insert(QStringLiteral("icon-%1.png").arg(size), QSize(size, size));
    for (const PanelArt &panel : kPanels)
        sizes.insert(QString::fromLatin1(panel.file), panel.size);
    for (const ButtonArt &button : kButtons)
        sizes.insert(QString::fromLatin1(button.file), button.size);

    QHash<QString, QImage> images;
    const QStringList expected = allPictureFiles();
    for (const QString &name : expected) {
        const QImage image(dir.filePath(name));
        const QSize want = sizes.value(name);
        check.expect(!image.isNull() && image.size() == want,
                     QStringLiteral("%1: %2 x %3").arg(name).arg(want.width()).arg(want.height()));
        check.expect(isRgb24Png(dir.filePath(name)), QStringLiteral("%1: 24-bit RGB, no alpha").arg(name));
        if (!image.isNull() && image.size() == want)
            images.insert(name, image.convertToFormat(QImage::Format_RGB32));
    }
    const QStringList present = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
    QStringList stray;
    for (const QString &name : present)
        if (!expected.contains(name))
            stray << name;
    check.expect(stray.isEmpty(), QStringLiteral("no stray pictures%1").arg(stray.isEmpty() ? QString() : QStringLiteral(": ") + stray.join(u' ')));

    if (images.contains(QStringLiteral("figure.png")))
        checkFigure(check, images[QStringLiteral("figure.png")]);
    if (images.contains(QStringLiteral("icon.png")))
        checkIcon(check, QStringLiteral("icon.png"), images[QStringLiteral("icon.png")], 1);
    for (int size : kSquareIconSizes) {
        const QString name = QStringLiteral("icon-%1.png").arg(size);
        if (images.contains(name))
            checkIcon(check, name, images[name], iconFrameWidth(size));
    }
    for (const PanelArt &panel : kPanels)
        if (images.contains(QString::fromLatin1(panel.file)))
            checkPanel(check, panel, images[QString::fromLatin1(panel.file)]);
    if (images.contains(QStringLiteral("go.png")))
        checkGo(check, images[QStringLiteral("go.png")]);
    if (images.contains(QStringLiteral("footer.png")))
        checkFooter(check, images[QStringLiteral("footer.png")]);
    for (const ButtonArt &button : kButtons)
        if (images.contains(QString::fromLatin1(button.file)))
            checkButton(check, button, images[QString::fromLatin1(button.file)]);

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
        const int factor = image.width() > 200 ? 2 : 8;
        enlarged(image, factor).save(out.filePath(name));
    }

    const QImage figure(art.filePath(QStringLiteral("figure.png")));
    constexpr int factor = 4;
    constexpr int gap = 6;
    const int missCount = int(kStrips.size()) / 2;
    QImage sheet(QSize((figure.width() + gap) * missCount + gap, figure.height() + 2 * gap) * factor, QImage::Format_RGB32);
    sheet.fill(kWindowBlue);
    for (int miss = 1; miss <= missCount; ++miss) {
        QImage shown = blank(figure.size(), kWindowBlue);
        QPainter painter(&shown);
        for (size_t i = 0; i < size_t(2 * miss); ++i) {
            const QRect rows(QPoint(0, stripRows(i).first), QPoint(figure.width() - 1, stripRows(i).last));
            painter.drawImage(rows.topLeft(), figure, rows);
        }
        painter.end();
        QPainter onSheet(&sheet);
        onSheet.drawImage(QPoint((gap + (miss - 1) * (figure.width() + gap)) * factor, gap * factor), enlarged(shown, factor));
    }
    sheet.save(out.filePath(QStringLiteral("figure-by-miss.png")));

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
    std::fprintf(stderr, "usage: artgen ART_DIR | artgen --check ART_DIR | artgen --preview ART_DIR OUT_DIR\n");
    return 2;
}
