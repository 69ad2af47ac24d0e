// Feeds a freshly started program with events decoded from the input: typed keys, pastes,
// input-method commits, drops, clicks and menu choices, all through the main window's real
// widgets. The word picks and the answers to the result dialogs come from the same bytes.
// After every event the rules that always hold are checked; a broken one aborts, so
// libFuzzer keeps the input.
//
// Built twice from this file: qex_fuzz_mainwindow (libFuzzer, clang only) and
// qex_fuzz_replay (any compiler), which runs the saved inputs as a test.
#include "support/invariants.h"
#include "ui/controls.h"
#include "ui/frmmain.h"
#include "ui/program.h"
#include "web/adpane.h"
#include "web/site.h"
#include "web/siteroot.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#if QEX_FUZZ_REPLAY
#include <QDir>
#include <QFile>
#include <QFileInfo>
#endif

using namespace qex;
using qex::test::RoundContext;

namespace {

// At most this many events per input, so that one execution stays short.
constexpr int kMaxEvents = 200;

// The bytes of one input, read front to back; zeros once they run out.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    quint8 byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    quint16 unit()
    {
        const quint16 high = byte();
        return quint16(high << 8 | byte());
    }
    quint32 bits24()
    {
        const quint32 high = unit();
        return high << 8 | byte();
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// r from 24 input bits: a multiple of 2^-24 in [0, 1), as the clock-seeded source makes.
class InputRandom final : public RandomSource
{
public:
    explicit InputRandom(Input &in) : m_in(in) {}
    void reseedFromClock() override {}
    float next() override { return float(m_in.bits24()) * 0x1p-24f; }

private:
    Input &m_in;
};

// Units worth trying more often than 1 in 65536: surrogates, controls, separators,
// right-to-left letters, combining marks, format characters and letters whose case
// mappings are unusual.
constexpr std::array<char16_t, 48> kOddUnits{
    0xD83D, 0xDE00, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x0000, 0x0009, 0x000A, 0x000D, 0x001B,
    0x007F, 0x0085, 0x009F, 0x2028, 0x2029, 0x200B, 0x200D, 0x200E, 0x200F, 0x202E, 0x2066,
    0xFEFF, 0xFFFD, 0xFFFF, 0x00A0, 0x00AD, 0x3000, 0x05D0, 0x05D1, 0x0627, 0x0644, 0x0301,
    0x0308, 0x0338, 0x00DF, 0x1E9E, 0x017F, 0x0131, 0x0130, 0x212A, 0x01C5, 0xFB00, 0x03C2,
    0x00E9, 0x00C9, 0x0020, 0x002D};

QChar poolUnit(quint8 b)
{
    // Half of the pool is lower-case ASCII letters, so plays hit words as well as miss them.
    if (b < 0x80)
        return QChar(u'a' + b % 26);
    return QChar(kOddUnits[std::size_t(b - 0x80) % kOddUnits.size()]);
}

const char *kMenuItems[] = {"menuGetNewWord", "MenuRanking", "menuHighScores", "menuHowToPlay",
                            "menuWhatIs", "menuAboutQEXMan", "MenuAbout"};

// Takes every address meant for the default browser, so nothing is ever opened.
class BrowserCapture : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

bool verbose()
{
    static const bool on = qEnvironmentVariableIsSet("QEX_FUZZ_VERBOSE");
    return on;
}

// Set QEX_FUZZ_IM_IN_RANGE to keep input-method replacements inside the text, to fuzz on
// past the out-of-range replacement finding (fuzz/regressions/im-replacement-*).
bool imReplacementInRange()
{
    static const bool on = qEnvironmentVariableIsSet("QEX_FUZZ_IM_IN_RANGE");
    return on;
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The test library warns about every key a widget ignores; that is expected here.
    if (type == QtFatalMsg || type == QtCriticalMsg || verbose())
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg)
        std::abort();
}

QString shown(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return u'"' + out + u'"';
}

// What of a text the rules forbid in the boxes and cells: a lone surrogate or a control
// character. Empty when the text is clean.
QString forbiddenIn(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            return QStringLiteral("a lone high surrogate at %1").arg(i);
        }
        if (c.isLowSurrogate())
            return QStringLiteral("a lone low surrogate at %1").arg(i);
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("the control character U+%1 at %2").arg(c.unicode(), 4, 16, QLatin1Char('0')).arg(i);
    }
    return QString();
}

QString upper(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = c.toUpper();
    return out;
}

class Harness : public QObject
{
    Q_OBJECT
public:
    Harness(const uint8_t *data, size_t size, BrowserCapture &browser)
        : m_in(data, size), m_random(m_in), m_browser(browser)
    {
        m_browser.opened.clear();
        Services services;
        services.random = &m_random;
        services.modal = [this](QDialog &dialog) { return answer(dialog); };
        m_program = startUp(std::move(services));
        m_main = &m_program->frmMain();
        // The embedded browser, when built in, would start on the first paint; it is no part
        // of what is exercised here.
        if (AdPane::isBuiltIn())
            m_main->adPane()->hide();
        findControls();
        connectObservers();
        activate();
        m_action = QStringLiteral("start-up");
        m_before = snapshot();
        check();
    }

    ~Harness() override
    {
        m_program.reset();
        // Drop what the destroyed windows left queued, so nothing builds up across inputs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void run()
    {
        for (int events = 0; events < kMaxEvents && !m_in.atEnd(); ++events) {
            m_eventIndex = events;
            event();
        }
    }

private:
    // The board and boxes as they stand.
    struct Snapshot {
        QString word;
        int stage = 0;
        int score = 0;
        QString wrong, next, guess;
        std::array<QString, kBoardCells> cells;
        bool inPlay() const { return !word.isEmpty(); }
    };

    enum class Play { Letter, Word };
    enum class Outcome { None, Win, Lose };

    struct ExpectedPage {
        QString address; // empty: the score cannot be encoded, a message instead
        QWidget *owner;
    };

    // Setup ------------------------------------------------------------------------------

    template<typename T>
    T *named(const QObject *root, const QString &name)
    {
        T *found = root->findChild<T *>(name);
        if (!found)
            fail(QStringLiteral("no control named %1").arg(name));
        return found;
    }

    void findControls()
    {
        m_next = named<TextBox>(m_main, QStringLiteral("txtNextLetter"));
        m_guess = named<TextBox>(m_main, QStringLiteral("txtGuessWord"));
        m_wrong = named<TextBox>(m_main, QStringLiteral("txtWrongLetters"));
        m_command1 = named<PictureBox>(m_main, QStringLiteral("Command1"));
        m_command2 = named<PictureBox>(m_main, QStringLiteral("Command2"));
        for (int i = 0; i < kBoardCells; ++i)
            m_cells[std::size_t(i)] = named<QLabel>(m_main, QStringLiteral("Letter1(%1)").arg(i));
        for (std::size_t i = 0; i < std::size(kMenuItems); ++i)
            m_menu[i] = named<QAction>(m_main, QLatin1String(kMenuItems[i]));
    }

    // The handlers are connected first, so these run right after each of them.
    void connectObservers()
    {
        connect(m_next, &TextBox::keyPressed, this, &Harness::letterBoxKey);
        connect(m_guess, &TextBox::keyPressed, this, &Harness::wordKey);
        connect(m_command2, &PictureBox::keyPressed, this, &Harness::wordKey);
        connect(m_command2, &PictureBox::clicked, this, &Harness::wordClick);
        connect(m_command1, &PictureBox::keyPressed, this, &Harness::letterKey);
        connect(m_command1, &PictureBox::clicked, this, &Harness::letterClick);
        connect(&m_program->site(), &Site::urlOpened, this, &Harness::urlOpened);
    }

    // Without a window manager nothing activates the main window again after a dialog.
    void activate()
    {
        if (QApplication::activeWindow() != m_main)
            QApplication::setActiveWindow(m_main);
    }

    Snapshot snapshot() const
    {
        Snapshot s;
        const GameState &state = m_program->state();
        s.word = state.CurrentWord;
        s.stage = state.WrongStage;
        s.score = state.Score;
        s.wrong = m_wrong->text();
        s.next = m_next->text();
        s.guess = m_guess->text();
        for (int i = 0; i < kBoardCells; ++i)
            s.cells[std::size_t(i)] = m_cells[std::size_t(i)]->text();
        return s;
    }

    // Reporting --------------------------------------------------------------------------

    [[noreturn]] void fail(const QString &what) const
    {
        QString word;
        if (m_program)
            word = m_program->state().CurrentWord;
        std::fprintf(stderr, "\n*** qex fuzz: %s\n    event %d: %s\n    word in play: %s\n",
                     qPrintable(what), m_eventIndex, qPrintable(m_action), qPrintable(shown(word)));
        std::fflush(stderr);
        std::abort();
    }

    // Events -----------------------------------------------------------------------------

    QWidget *target(quint8 selector)
    {
        switch (selector % 8) {
        case 3: return m_next;
        case 4: return m_guess;
        case 5: return m_wrong;
        case 6: return m_command1;
        case 7: return m_command2;
        default: {
            QWidget *focus = QApplication::focusWidget();
            return focus && m_main->isAncestorOf(focus) ? focus : m_main;
        }
        }
    }

    QString targetName(const QWidget *w) const { return w == m_main ? QStringLiteral("frmMain") : w->objectName(); }

    // A key as a keyboard reports it: Enter, Backspace and the like by their own key codes,
    // a letter by its upper-case code, anything else as an unknown key with its text.
    static Qt::Key keyFor(QChar c)
    {
        switch (c.unicode()) {
        case 8: return Qt::Key_Backspace;
        case 9: return Qt::Key_Tab;
        case 13: return Qt::Key_Return;
        case 27: return Qt::Key_Escape;
        case 127: return Qt::Key_Delete;
        default: break;
        }
        if (c.unicode() >= 0x20 && !c.isSurrogate() && c.category() != QChar::Other_Control)
            return Qt::Key(c.toUpper().unicode());
        return Qt::Key_unknown;
    }

    void key(QWidget *w, Qt::Key code, Qt::KeyboardModifiers modifiers, const QString &text)
    {
        QTest::sendKeyEvent(QTest::Click, w, code, text, modifiers);
    }

    // Text for pastes, input methods and drops: a few units read raw, from the pool, or the
    // word itself with its case changed; or a short pattern repeated into a long text.
    QString text()
    {
        const quint8 head = m_in.byte();
        const int mode = head & 3;
        int length = head >> 2;
        auto unitOf = [&]() -> QChar {
            switch (mode) {
            case 0: return QChar(m_in.byte());
            case 1: return QChar(m_in.unit());
            default: return poolUnit(m_in.byte());
            }
        };
        if (mode == 3 && length < 32) {
            QString word = m_program->state().CurrentWord;
            if (word.isEmpty())
                word = m_program->state().LastWord;
            const quint16 flips = m_in.unit();
            for (qsizetype i = 0; i < word.size(); ++i)
                if (flips >> (i % 16) & 1)
                    word[i] = word[i].isUpper() ? word[i].toLower() : word[i].toUpper();
            for (int i = 0; i < length % 4; ++i)
                word += poolUnit(m_in.byte());
            return word;
        }
        QString out;
        if (length >= 60) {
            QString pattern;
            for (int i = 0; i < length - 59; ++i)
                pattern += unitOf();
            const int repeats = (m_in.byte() + 1) * 16;
            out.reserve(pattern.size() * repeats);
            for (int i = 0; i < repeats; ++i)
                out += pattern;
            return out;
        }
        for (int i = 0; i < length && !m_in.atEnd(); ++i)
            out += unitOf();
        return out;
    }

    QString wordOfRound() const
    {
        const GameState &state = m_program->state();
        return state.CurrentWord.isEmpty() ? state.LastWord : state.CurrentWord;
    }

    void event()
    {
        const quint8 op = m_in.byte();
        switch (op % 16) {
        case 0:
        case 1: { // a typed 16-bit unit, sometimes two in one key event
            const quint8 selector = m_in.byte();
            QString t(QChar(m_in.unit()));
            if (selector & 0x80)
                t += QChar(m_in.unit());
            QWidget *w = target(selector);
            step(QStringLiteral("key %1 to %2").arg(shown(t), targetName(w)), w, [&] { key(w, keyFor(t.at(0)), Qt::NoModifier, t); });
            break;
        }
        case 2:
        case 3: { // a typed character from the pool
            const quint8 selector = m_in.byte();
            const QChar c = poolUnit(m_in.byte());
            QWidget *w = target(selector);
            step(QStringLiteral("key %1 to %2").arg(shown(c), targetName(w)), w, [&] { key(w, keyFor(c), Qt::NoModifier, QString(c)); });
            break;
        }
        case 4:
        case 5: { // Enter
            QWidget *w = target(m_in.byte());
            step(QStringLiteral("Enter to %1").arg(targetName(w)), w, [&] { key(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); });
            break;
        }
        case 6:
            editingKey();
            break;
        case 7: { // paste
            const quint8 selector = m_in.byte();
            const QString t = text();
            QWidget *w = target(selector);
            step(QStringLiteral("paste of %1 units %2 into %3").arg(t.size()).arg(shown(t.left(40)), targetName(w)), w, [&] {
                QGuiApplication::clipboard()->setText(t);
                key(w, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
            });
            break;
        }
        case 8:
            inputMethod();
            break;
        case 9:
            drop();
            break;
        case 10:
            click();
            break;
        case 11: { // a menu item
            const std::size_t item = m_in.byte() % std::size(kMenuItems);
            menu(item);
            break;
        }
        case 12:
            menu(0); // Get New Word
            break;
        case 13:
            letterOfTheWord();
            break;
        case 14:
            guessOfTheWord();
            break;
        case 15: { // Tab or Shift+Tab through the focus chain
            const bool back = m_in.byte() & 1;
            QWidget *w = target(0);
            step(QStringLiteral("%1 in %2").arg(back ? "Shift+Tab" : "Tab", targetName(w)), nullptr, [&] {
                key(w, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier,
                    back ? QString() : QStringLiteral("\t"));
            });
            break;
        }
        }
    }

    void editingKey()
    {
        struct Key {
            Qt::Key code;
            Qt::KeyboardModifiers modifiers;
            const char *text;
            const char *name;
        };
        static const Key keys[] = {
            {Qt::Key_Backspace, Qt::NoModifier, "\b", "Backspace"},
            {Qt::Key_Delete, Qt::NoModifier, "\x7f", "Delete"},
            {Qt::Key_Left, Qt::NoModifier, "", "Left"},
            {Qt::Key_Right, Qt::NoModifier, "", "Right"},
            {Qt::Key_Home, Qt::NoModifier, "", "Home"},
            {Qt::Key_End, Qt::NoModifier, "", "End"},
            {Qt::Key_Left, Qt::ShiftModifier, "", "Shift+Left"},
            {Qt::Key_Home, Qt::ShiftModifier, "", "Shift+Home"},
            {Qt::Key_End, Qt::ShiftModifier, "", "Shift+End"},
            {Qt::Key_A, Qt::ControlModifier, "\x01", "Ctrl+A"},
            {Qt::Key_Z, Qt::ControlModifier, "\x1a", "Ctrl+Z"},
            {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1a", "Ctrl+Shift+Z"},
            {Qt::Key_Y, Qt::ControlModifier, "\x19", "Ctrl+Y"},
            {Qt::Key_X, Qt::ControlModifier, "\x18", "Ctrl+X"},
            {Qt::Key_C, Qt::ControlModifier, "\x03", "Ctrl+C"},
            {Qt::Key_V, Qt::ControlModifier, "\x16", "Ctrl+V"},
            {Qt::Key_Insert, Qt::ShiftModifier, "", "Shift+Insert"},
            {Qt::Key_Delete, Qt::ShiftModifier, "", "Shift+Delete"},
            {Qt::Key_Backspace, Qt::ControlModifier, "", "Ctrl+Backspace"},
            {Qt::Key_Delete, Qt::ControlModifier, "", "Ctrl+Delete"},
            {Qt::Key_K, Qt::ControlModifier, "\x0b", "Ctrl+K"},
            {Qt::Key_M, Qt::ControlModifier, "\r", "Ctrl+M"},
            {Qt::Key_J, Qt::ControlModifier, "\n", "Ctrl+J"},
            {Qt::Key_Enter, Qt::KeypadModifier, "\r", "keypad Enter"},
            {Qt::Key_Escape, Qt::NoModifier, "\x1b", "Escape"},
            {Qt::Key_Space, Qt::NoModifier, " ", "Space"},
        };
        const quint8 selector = m_in.byte();
        const Key &k = keys[m_in.byte() % std::size(keys)];
        QWidget *w = target(selector);
        step(QStringLiteral("%1 to %2").arg(QLatin1String(k.name), targetName(w)), w,
             [&] { key(w, k.code, k.modifiers, QLatin1String(k.text)); });
    }

    // An input method only ever talks to the focused control, and only to one that takes
    // input-method text; the selector may first click into one of the two boxes.
    void inputMethod()
    {
        const quint8 selector = m_in.byte();
        const quint8 how = m_in.byte();
        const QString t = text();
        int from = qint8(m_in.byte()) % 20;
        int length = how >> 4;
        if (selector % 3) {
            QLineEdit *box = selector % 3 == 1 ? m_next : m_guess;
            step(QStringLiteral("click into %1").arg(box->objectName()), nullptr, [&] { QTest::mouseClick(box, Qt::LeftButton); });
        }
        QWidget *w = QApplication::focusWidget();
        if (!w || !m_main->isAncestorOf(w) || !w->testAttribute(Qt::WA_InputMethodEnabled))
            return;
        if (imReplacementInRange()) {
            // Only what a well-behaved input method asks: a replacement inside the text.
            if (auto *box = qobject_cast<QLineEdit *>(w)) {
                const int cursor = box->cursorPosition();
                from = qBound(-cursor, from, int(box->text().size()) - cursor);
                length = qMin(length, int(box->text().size()) - cursor - from);
            }
        }
        if (how & 1) {
            // A composition in progress first, as an input method shows it.
            step(QStringLiteral("input-method preedit %1 in %2").arg(shown(t.left(40)), targetName(w)), w, [&] {
                QInputMethodEvent preedit(t, {});
                QCoreApplication::sendEvent(w, &preedit);
            });
        }
        step(QStringLiteral("input-method commit %1 (replacing %2, %3) in %4").arg(shown(t.left(40))).arg(from).arg(length).arg(targetName(w)), w, [&] {
            QInputMethodEvent commit;
            commit.setCommitString(t, from, length);
            QCoreApplication::sendEvent(w, &commit);
        });
    }

    void drop()
    {
        const quint8 selector = m_in.byte();
        const int x = m_in.byte();
        const QString t = text();
        QWidget *w = target(selector);
        step(QStringLiteral("drop of %1 at x %2 on %3").arg(shown(t.left(40))).arg(x).arg(targetName(w)), w, [&] {
            QMimeData data;
            data.setText(t);
            const QPointF at(x % qMax(1, w->width()), w->height() / 2);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &enter);
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &dropped);
        });
    }

    void click()
    {
        const quint8 how = m_in.byte();
        const int x = m_in.byte();
        QWidget *const widgets[] = {m_command1, m_command2, m_next, m_guess};
        QWidget *w = widgets[how % 4];
        const bool twice = how & 4;
        const QPoint at = w == m_command1 || w == m_command2 ? QPoint() : QPoint(x % qMax(1, w->width()), w->height() / 2);
        step(QStringLiteral("%1 on %2").arg(twice ? "double click" : "click", targetName(w)), nullptr, [&] {
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
            if (twice) {
                // The second press of a double click arrives as a double-click event.
                QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
            }
        });
    }

    void menu(std::size_t item)
    {
        QAction *action = m_menu[item];
        const QString root = QStringLiteral(QEX_SITE_ROOT);
        switch (item) {
        case 0: break;
        case 1: expectScorePage(); break;
        case 2: m_expected.push_back({root + QStringLiteral("/hGetScoreList.asp"), m_main}); break;
        case 3: m_expected.push_back({root + QStringLiteral("/hHowToPlay.asp"), m_main}); break;
        case 4: m_expected.push_back({root + QStringLiteral("/hWhatIsQEX.asp"), m_main}); break;
        case 5: m_expected.push_back({root + QStringLiteral("/hDetails.asp"), m_main}); break;
        case 6: m_expected.push_back({root, m_main}); break;
        }
        step(QStringLiteral("menu %1").arg(action->objectName()), nullptr, [&] {
            action->trigger();
            if (item == 0)
                m_context = RoundContext(); // a new round
        });
    }

    // A character of the word in play, or of the last one, typed into the letter box and
    // perhaps played with Enter where the focus then is.
    void letterOfTheWord()
    {
        const quint8 how = m_in.byte();
        const QString word = wordOfRound();
        QChar c = word.isEmpty() ? QChar(u'e') : word.at(m_in.byte() % word.size());
        if (how & 1)
            c = c.isUpper() ? c.toLower() : c.toUpper();
        step(QStringLiteral("letter %1 of the word typed").arg(shown(c)), m_next, [&] { key(m_next, keyFor(c), Qt::NoModifier, QString(c)); });
        if (how & 2) {
            QWidget *w = target(0);
            step(QStringLiteral("Enter to %1").arg(targetName(w)), w, [&] { key(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); });
        }
    }

    // The word itself, its case changed here and there, pasted over the word box and
    // perhaps played with Enter or a click.
    void guessOfTheWord()
    {
        const quint8 how = m_in.byte();
        QString guess = wordOfRound();
        const quint16 flips = m_in.unit();
        for (qsizetype i = 0; i < guess.size(); ++i)
            if (flips >> (i % 16) & 1)
                guess[i] = guess[i].isUpper() ? guess[i].toLower() : guess[i].toUpper();
        switch (how >> 2 & 3) {
        case 1: guess += u' '; break;
        case 2: guess.chop(1); break;
        case 3: guess += poolUnit(m_in.byte()); break;
        default: break;
        }
        step(QStringLiteral("Ctrl+A in txtGuessWord"), m_guess, [&] { key(m_guess, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01")); });
        step(QStringLiteral("paste of %1 into txtGuessWord").arg(shown(guess)), m_guess, [&] {
            QGuiApplication::clipboard()->setText(guess);
            key(m_guess, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        });
        switch (how & 3) {
        case 1:
            step(QStringLiteral("Enter to txtGuessWord"), m_guess, [&] { key(m_guess, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); });
            break;
        case 2:
            step(QStringLiteral("click on Command2"), nullptr, [&] { QTest::mouseClick(m_command2, Qt::LeftButton); });
            break;
        case 3:
            step(QStringLiteral("Enter to Command2"), m_command2, [&] { key(m_command2, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); });
            break;
        default: break;
        }
    }

    // One event to the main window, then every check. typedInto is the control the event
    // may put text into, if any.
    template<typename Send>
    void step(const QString &action, QWidget *typedInto, Send send)
    {
        activate();
        m_action = action;
        if (verbose())
            std::fprintf(stderr, "  event %d: %s\n", m_eventIndex, qPrintable(action));
        m_before = snapshot();
        send();
        activate();
        if (!m_dialogsInPlay.isEmpty())
            fail(QStringLiteral("a result dialog (%1) opened outside a play").arg(m_dialogsInPlay.join(u',')));
        // A player may type a guess while no round is in play; it stays in the box.
        if (typedInto == m_guess && m_program->state().CurrentWord.isEmpty())
            m_context.typedBetweenRounds = !m_guess->text().isEmpty();
        check();
    }

    // Checks ----------------------------------------------------------------------------

    void check()
    {
        if (!m_expected.empty())
            fail(QStringLiteral("the page %1 was not opened").arg(m_expected.front().address));
        if (m_browser.opened.size() != m_opened.size())
            fail(QStringLiteral("%1 addresses reported, %2 handed to the desktop").arg(m_opened.size()).arg(m_browser.opened.size()));
        for (qsizetype i = 0; i < m_opened.size(); ++i)
            if (m_browser.opened.at(i).toString() != m_opened.at(i))
                fail(QStringLiteral("the desktop got %1 for %2").arg(m_browser.opened.at(i).toString(), m_opened.at(i)));
        m_browser.opened.clear();
        m_opened.clear();

        const QStringList navigations = m_main->adPane()->navigations();
        if (navigations != QStringList{QStringLiteral(QEX_SITE_ROOT "/qexAD.htm")})
            fail(QStringLiteral("the ad pane was sent to %1").arg(navigations.join(QStringLiteral(", "))));

        auto clean = [&](const QString &what, const QString &text) {
            const QString bad = forbiddenIn(text);
            if (!bad.isEmpty())
                fail(QStringLiteral("%1 holds %2: %3").arg(what, bad, shown(text)));
        };
        for (int i = 0; i < kBoardCells; ++i)
            clean(QStringLiteral("cell %1").arg(i), m_cells[std::size_t(i)]->text());
        clean(QStringLiteral("txtWrongLetters"), m_wrong->text());
        clean(QStringLiteral("txtNextLetter"), m_next->text());
        clean(QStringLiteral("txtGuessWord"), m_guess->text());
        if (m_next->text().size() > 1)
            fail(QStringLiteral("txtNextLetter holds %1 units: %2").arg(m_next->text().size()).arg(shown(m_next->text())));
        if (m_guess->text().size() > 17)
            fail(QStringLiteral("txtGuessWord holds %1 units: %2").arg(m_guess->text().size()).arg(shown(m_guess->text())));

        const QString broken = test::checkInvariants(m_main, m_program->state(), m_context);
        if (!broken.isEmpty())
            fail(broken);
    }

    // Plays ------------------------------------------------------------------------------

    // What a letter play must end in, judged from the board before it.
    static Outcome letterOutcome(const Snapshot &b, const QString &letter)
    {
        const QString u = upper(letter);
        if (upper(b.wrong).contains(u))
            return Outcome::None; // missed before: costs nothing
        const QString word = upper(b.word);
        bool found = false, complete = true;
        for (int i = 0; i < word.size() && i < kBoardCells; ++i) {
            const bool hit = word.mid(i, u.size()) == u;
            found = found || hit;
            if (!hit && b.cells[std::size_t(i)].isEmpty())
                complete = false;
        }
        if (found)
            return complete ? Outcome::Win : Outcome::None;
        return b.stage + 2 >= kFigureStages ? Outcome::Lose : Outcome::None;
    }

    void played(Play kind)
    {
        const Snapshot b = m_before;
        const Snapshot a = snapshot();
        const QStringList dialogs = m_dialogsInPlay;
        m_dialogsInPlay.clear();

        Outcome expected = Outcome::None;
        bool wrongWord = false;
        QString missed; // the letters missed when the round ends in a loss
        if (kind == Play::Letter) {
            const QString letter = b.next;
            if (!a.next.isEmpty())
                fail(QStringLiteral("a letter play left %1 in the letter box").arg(shown(a.next)));
            if (b.inPlay() && !letter.isEmpty()) {
                expected = letterOutcome(b, letter);
                missed = b.wrong + letter;
                if (m_main->focusWidget() != m_next)
                    fail(QStringLiteral("after a letter play the focus is on %1, not the letter box")
                             .arg(m_main->focusWidget() ? m_main->focusWidget()->objectName() : QStringLiteral("nothing")));
            }
        } else if (b.inPlay()) {
            missed = b.wrong;
            if (upper(b.guess) == upper(b.word)) {
                expected = Outcome::Win;
            } else if (!b.guess.isEmpty()) {
                wrongWord = true;
                expected = b.stage + 2 >= kFigureStages ? Outcome::Lose : Outcome::None;
            }
        }

        const QString want = expected == Outcome::Win ? QStringLiteral("frmYouWin")
                             : expected == Outcome::Lose ? QStringLiteral("frmYouLose") : QString();
        const QStringList wanted = want.isEmpty() ? QStringList() : QStringList{want};
        if (dialogs != wanted)
            fail(QStringLiteral("a %1 play of %2 on %3 showed [%4], not [%5]")
                     .arg(kind == Play::Letter ? "letter" : "word",
                          shown(kind == Play::Letter ? b.next : b.guess), shown(b.word), dialogs.join(u','), want));

        if (expected == Outcome::Win && a.score != qMin(b.score + 1, 32767))
            fail(QStringLiteral("a win took the score from %1 to %2").arg(b.score).arg(a.score));
        if (expected == Outcome::Lose && a.score != 0)
            fail(QStringLiteral("the score is %1 after a loss").arg(a.score));
        if (expected == Outcome::None && a.score != b.score)
            fail(QStringLiteral("a play that ended nothing took the score from %1 to %2").arg(b.score).arg(a.score));

        if (wrongWord)
            ++m_context.wrongWordGuesses;
        if (expected != Outcome::None) {
            // Checked here, before anything typed later in the same event lands in the box.
            if (!a.guess.isEmpty())
                fail(QStringLiteral("the word box kept %1 after the round").arg(shown(a.guess)));
            m_context.ended = expected == Outcome::Win ? RoundContext::Ended::Won : RoundContext::Ended::Lost;
            m_context.wrongAtEnd = expected == Outcome::Lose ? missed : b.wrong;
            m_context.typedBetweenRounds = false;
            if (a.inPlay())
                m_context = RoundContext(); // the dialog laid a new round
        }
        m_before = a;
    }

private slots:
    void letterBoxKey(qint16)
    {
        // Whatever is typed into the letter box, the focus goes on to the letter button.
        if (m_main->focusWidget() != m_command1)
            fail(QStringLiteral("a key in the letter box left the focus on %1")
                     .arg(m_main->focusWidget() ? m_main->focusWidget()->objectName() : QStringLiteral("nothing")));
    }
    void letterKey(qint16 code)
    {
        if (code == 13)
            played(Play::Letter);
    }
    void letterClick() { played(Play::Letter); }
    void wordKey(qint16 code)
    {
        if (code == 13)
            played(Play::Word);
    }
    void wordClick() { played(Play::Word); }

private:
    // Dialogs and pages ------------------------------------------------------------------

    void expectScorePage()
    {
        const int score = m_program->state().Score;
        if (score >= 0 && score <= 4681)
            m_expected.push_back({QStringLiteral(QEX_SITE_ROOT "/hGetScore.asp?score="), m_main});
        else
            m_expected.push_back({QString(), m_main});
    }

    void urlOpened(const QString &address, QWidget *owner)
    {
        m_opened << address;
        const QString root = QStringLiteral(QEX_SITE_ROOT);
        static const QStringList paths{QString(), QStringLiteral("/hDetails.asp"), QStringLiteral("/hGetScoreList.asp"),
                                       QStringLiteral("/hHowToPlay.asp"), QStringLiteral("/hWhatIsQEX.asp")};
        static const QRegularExpression scorePath(QStringLiteral("^/hGetScore\\.asp\\?score=W(0|[1-9][0-9]*)I(0|[1-9][0-9]*)L(0|[1-9][0-9]*)O(0|[1-9][0-9]*)$"));
        if (!address.startsWith(root))
            fail(QStringLiteral("opened %1, outside the site").arg(shown(address)));
        const QString path = address.mid(root.size());
        const QRegularExpressionMatch score = scorePath.match(path);
        if (!paths.contains(path) && !score.hasMatch())
            fail(QStringLiteral("opened %1, not a page of the site").arg(shown(address)));
        if (score.hasMatch()) {
            const int s = score.captured(4).toInt();
            const int leading = score.captured(4).at(0).digitValue();
            if (score.captured(1).toInt() != 2 * s + 1015 || score.captured(2).toInt() != s - leading
                || score.captured(3).toInt() != 7 * s)
                fail(QStringLiteral("the score code in %1 does not add up").arg(address));
            if (s != m_program->state().Score)
                fail(QStringLiteral("submitted %1 with the score at %2").arg(s).arg(m_program->state().Score));
        }

        if (m_expected.empty())
            fail(QStringLiteral("opened %1 unasked").arg(address));
        const ExpectedPage expected = m_expected.front();
        m_expected.pop_front();
        const bool matches = expected.address.endsWith(u'=') ? address.startsWith(expected.address) : address == expected.address;
        if (expected.address.isEmpty() || !matches)
            fail(QStringLiteral("opened %1 instead of %2").arg(address, expected.address.isEmpty() ? QStringLiteral("a message") : expected.address));
        if (owner != expected.owner)
            fail(QStringLiteral("opened %1 for %2, not %3").arg(address, owner ? owner->objectName() : QStringLiteral("no window"),
                                                                expected.owner->objectName()));
    }

    // The modal runner: every dialog is answered from the input, and none stays open.
    int answer(QDialog &dialog)
    {
        const QString name = dialog.objectName();
        if (name != u"frmYouWin" && name != u"frmYouLose") {
            if (name == u"msgScoreTooHigh" && !m_expected.empty() && m_expected.front().address.isEmpty())
                m_expected.pop_front();
            else
                fail(QStringLiteral("an unexpected dialog %1").arg(name));
            dialog.reject();
            return dialog.result();
        }
        m_dialogsInPlay << name;
        const GameState &state = m_program->state();
        if (!state.CurrentWord.isEmpty())
            fail(QStringLiteral("%1 opened with a round in play").arg(name));
        if (named<QLabel>(&dialog, QStringLiteral("lblCorrectWord"))->text() != state.LastWord)
            fail(QStringLiteral("%1 does not name the word of the round").arg(name));
        if (named<QLabel>(&dialog, QStringLiteral("lblWinsInARow"))->text() != QString::number(state.Score))
            fail(QStringLiteral("%1 does not show the score").arg(name));

        dialog.show();
        const QString saved = m_action;
        for (int tries = 0; tries < 4 && dialog.isVisible(); ++tries) {
            const quint8 choice = m_in.byte() % 7;
            m_action = saved + QStringLiteral(", then in %1 answer %2").arg(name).arg(choice);
            if (verbose())
                std::fprintf(stderr, "    %s answer %d\n", qPrintable(name), choice);
            switch (choice) {
            case 0:
            case 6:
                QTest::mouseClick(named<QWidget>(&dialog, QStringLiteral("Command1")), Qt::LeftButton);
                break;
            case 1:
                expectScorePage();
                QTest::mouseClick(named<QWidget>(&dialog, QStringLiteral("Command2")), Qt::LeftButton);
                break;
            case 2:
                QTest::mouseClick(named<QWidget>(&dialog, QStringLiteral("Command3")), Qt::LeftButton);
                break;
            case 3:
                m_expected.push_back({QStringLiteral(QEX_SITE_ROOT "/hGetScoreList.asp"), &dialog});
                QTest::mouseClick(named<QWidget>(&dialog, QStringLiteral("Command4")), Qt::LeftButton);
                break;
            case 4:
                dialog.close();
                break;
            case 5:
                QTest::keyClick(&dialog, Qt::Key_Escape);
                break;
            }
            if (!m_expected.empty())
                fail(QStringLiteral("%1 did not open %2").arg(name, m_expected.front().address));
        }
        m_action = saved;
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }

    Input m_in;
    InputRandom m_random;
    BrowserCapture &m_browser;
    std::unique_ptr<Program> m_program;
    FrmMain *m_main = nullptr;
    TextBox *m_next = nullptr;
    TextBox *m_guess = nullptr;
    TextBox *m_wrong = nullptr;
    PictureBox *m_command1 = nullptr;
    PictureBox *m_command2 = nullptr;
    std::array<QLabel *, kBoardCells> m_cells{};
    std::array<QAction *, std::size(kMenuItems)> m_menu{};

    RoundContext m_context;
    Snapshot m_before;
    QStringList m_dialogsInPlay; // result dialogs shown since the last play
    std::deque<ExpectedPage> m_expected;
    QStringList m_opened;
    int m_eventIndex = -1;
    QString m_action;
};

BrowserCapture &setUpOnce()
{
    static BrowserCapture *browser = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietMessages);
        static int argc = 1;
        static char name[] = "qex_fuzz_mainwindow";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives as long as the process
        auto *capture = new BrowserCapture;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), capture, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), capture, "open");
        return capture;
    }();
    return *browser;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BrowserCapture &browser = setUpOnce();
    Harness harness(data, size, browser);
    harness.run();
    return 0;
}

#if QEX_FUZZ_REPLAY
// Runs the harness over saved inputs: every file of the directories named, and files named
// directly. Fails when there is nothing to run.
int main(int argc, char **argv)
{
    setUpOnce();
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const QFileInfo given(QString::fromLocal8Bit(argv[i]));
        QStringList files;
        if (given.isDir()) {
            for (const QFileInfo &f : QDir(given.filePath()).entryInfoList(QDir::Files, QDir::Name))
                files << f.filePath();
        } else if (given.isFile()) {
            files << given.filePath();
        }
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            std::printf("%s (%lld bytes)\n", qPrintable(path), qlonglong(bytes.size()));
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
            ++inputs;
        }
    }
    std::printf("%d inputs replayed, every check held\n", inputs);
    return inputs > 0 ? 0 : 1;
}
#endif

#include "fuzz_mainwindow.moc"
