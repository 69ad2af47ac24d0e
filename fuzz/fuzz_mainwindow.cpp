// Feeds a freshly started program with events decoded from the input: typed keys, pastes,
// input-method commits, drops, clicks and menu choices, all through the main window's real
// widgets. The word picks and the answers to the result dialogs come from the same bytes.
// After every event the rules that always hold are checked; a broken one aborts, so
// libFuzzer keeps the input.
//
// Built twice from this file: qex_fuzz_mainwindow (libFuzzer, clang only) and
// qex_fuzz_replay (any compiler), which runs the saved inputs as a test.
#include "support/boardreader.h"
#include "support/invariants.h"
#include "support/urlcatcher.h"
#include "ui/application.h"
#include "ui/guessbox.h"
#include "ui/mainwindow.h"
#include "ui/picturebutton.h"
#include "web/adpane.h"
#include "web/addresses.h"
#include "web/scorecode.h"
#include "web/urlopener.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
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
#include <vector>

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

// The boxes' limits as players know them: one letter, and the longest word with room to spare.
constexpr int kLetterBoxLongest = 1;
constexpr int kWordBoxLongest = 17;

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

// Each word is picked through the real formula from r made of 24 input bits, a multiple of
// 2^-24 in [0, 1) as the clock-seeded source makes, so every entry of the list can come up.
class InputWords final : public WordSource
{
public:
    explicit InputWords(Input &in) : m_in(in) {}
    WordEntry nextEntry() override { return words::entry(pickEntryNumber(float(m_in.bits24()) * 0x1p-24f)); }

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

bool verbose()
{
    static const bool on = qEnvironmentVariableIsSet("QEX_FUZZ_VERBOSE");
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

QString nameOf(const QObject *object)
{
    return object ? object->objectName() : QStringLiteral("nothing");
}

class Harness : public QObject
{
    Q_OBJECT
public:
    Harness(const uint8_t *data, size_t size, test::UrlCatcher &desktop)
        : m_in(data, size), m_words(m_in), m_desktop(desktop)
    {
        m_desktop.opened.clear();
        Services services;
        services.words = &m_words;
        services.runDialog = [this](QDialog &dialog) { return answer(dialog); };
        // The pane's browser is no part of what is exercised here; the pane still records
        // where it was sent.
        services.adBrowser = false;
        m_program = startUp(std::move(services));
        m_main = &m_program->mainWindow();
        m_game = &m_program->game();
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
        int strips = 0;
        int score = 0;
        QString wrong, next, guess;
        std::array<QString, Game::kCells> cells;
        bool inPlay() const { return !word.isEmpty(); }
    };

    enum class Play { Letter, Word };

    struct ExpectedPage {
        QString address; // empty: the score cannot be encoded, a message instead
        QWidget *owner;
    };

    // What the window handed the game during one play, as the game reported it.
    struct GamePlay {
        Play kind;
        QString played;
        PlayOutcome outcome;
    };

    // Setup ------------------------------------------------------------------------------

    void findControls()
    {
        m_next = test::control<GuessBox>(m_main, QStringLiteral("txtNextLetter"));
        m_guess = test::control<GuessBox>(m_main, QStringLiteral("txtGuessWord"));
        m_wrong = test::control<QLineEdit>(m_main, QStringLiteral("txtWrongLetters"));
        m_command1 = test::control<PictureButton>(m_main, QStringLiteral("Command1"));
        m_command2 = test::control<PictureButton>(m_main, QStringLiteral("Command2"));
        for (int i = 0; i < Game::kCells; ++i)
            m_cells[std::size_t(i)] = test::control<QLabel>(m_main, test::indexed("Letter1", i));
        for (std::size_t i = 0; i < std::size(kMenuItems); ++i)
            m_menu[i] = test::control<QAction>(m_main, QLatin1String(kMenuItems[i]));
    }

    // The window connected its handlers first, so these run right after each of them.
    void connectObservers()
    {
        connect(m_next, &GuessBox::keyTyped, this, &Harness::letterBoxKey);
        connect(m_command1, &QAbstractButton::clicked, this, [this] { played(Play::Letter); });
        connect(m_command2, &QAbstractButton::clicked, this, [this] { played(Play::Word); });
        connect(m_guess, &QLineEdit::returnPressed, this, [this] { played(Play::Word); });
        connect(&m_program->urlOpener(), &UrlOpener::opened, this, &Harness::urlOpened);
        connect(m_game, &Game::letterPlayed, this, [this](QChar letter, const PlayOutcome &outcome) {
            m_gamePlays.push_back({Play::Letter, QString(letter), outcome});
        });
        connect(m_game, &Game::wordGuessed, this, [this](const QString &guess, const PlayOutcome &outcome) {
            m_gamePlays.push_back({Play::Word, guess, outcome});
        });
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
        s.word = m_game->word();
        s.strips = m_game->stripsShown();
        s.score = m_game->score();
        s.wrong = m_wrong->text();
        s.next = m_next->text();
        s.guess = m_guess->text();
        for (int i = 0; i < Game::kCells; ++i)
            s.cells[std::size_t(i)] = m_cells[std::size_t(i)]->text();
        return s;
    }

    QString wordOfRound() const { return m_game->isRoundInPlay() ? m_game->word() : m_game->lastWord(); }

    // Reporting --------------------------------------------------------------------------

    [[noreturn]] void fail(const QString &what) const
    {
        const QString word = m_game ? m_game->word() : QString();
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

    QString targetName(const QWidget *w) const { return w->objectName(); }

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

    // A key goes where a player's keyboard sends it: a control that takes the focus gets it
    // first, as a click into it would, and the key goes to whatever then has the focus.
    static void key(QWidget *w, Qt::Key code, Qt::KeyboardModifiers modifiers, const QString &text)
    {
        if (w->focusPolicy() != Qt::NoFocus && w->isEnabled() && w->isVisible())
            w->setFocus(Qt::MouseFocusReason);
        QWidget *focus = QApplication::focusWidget();
        QTest::sendKeyEvent(QTest::Click, focus ? focus : w, code, text, modifiers);
    }

    // Text for pastes, input methods and drops: a few units read raw, from the pool, or the
    // word itself with its case changed; or a short pattern repeated into a long text.
    QString text()
    {
        const quint8 head = m_in.byte();
        const int mode = head & 3;
        const int length = head >> 2;
        auto unitOf = [&]() -> QChar {
            switch (mode) {
            case 0: return QChar(m_in.byte());
            case 1: return QChar(m_in.unit());
            default: return poolUnit(m_in.byte());
            }
        };
        if (mode == 3 && length < 32) {
            QString word = wordOfRound();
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
            step(QStringLiteral("key %1 to %2").arg(shown(t), targetName(w)), [&] { key(w, keyFor(t.at(0)), Qt::NoModifier, t); });
            break;
        }
        case 2:
        case 3: { // a typed character from the pool
            const quint8 selector = m_in.byte();
            const QChar c = poolUnit(m_in.byte());
            QWidget *w = target(selector);
            step(QStringLiteral("key %1 to %2").arg(shown(c), targetName(w)), [&] { key(w, keyFor(c), Qt::NoModifier, QString(c)); });
            break;
        }
        case 4:
        case 5: { // Enter
            QWidget *w = target(m_in.byte());
            step(QStringLiteral("Enter to %1").arg(targetName(w)), [&] { key(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); });
            break;
        }
        case 6:
            editingKey();
            break;
        case 7: { // paste
            const quint8 selector = m_in.byte();
            const QString t = text();
            QWidget *w = target(selector);
            step(QStringLiteral("paste of %1 units %2 into %3").arg(t.size()).arg(shown(t.left(40)), targetName(w)), [&] {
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
        case 11: // a menu item
            menu(m_in.byte() % std::size(kMenuItems));
            break;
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
            step(QStringLiteral("%1 in %2").arg(back ? "Shift+Tab" : "Tab", targetName(w)), [&] {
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
        step(QStringLiteral("%1 to %2").arg(QLatin1String(k.name), targetName(w)),
             [&] { key(w, k.code, k.modifiers, QLatin1String(k.text)); });
    }

    // An input method only ever talks to the focused control, and only to one that takes
    // input-method text; the selector may first click into one of the two boxes. The
    // replacement asked for may reach outside the text, as a careless input method's does.
    void inputMethod()
    {
        const quint8 selector = m_in.byte();
        const quint8 how = m_in.byte();
        const QString t = text();
        const int from = qint8(m_in.byte()) % 20;
        const int length = how >> 4;
        if (selector % 3) {
            QLineEdit *box = selector % 3 == 1 ? m_next : m_guess;
            step(QStringLiteral("click into %1").arg(box->objectName()), [&] { QTest::mouseClick(box, Qt::LeftButton); });
        }
        QWidget *w = QApplication::focusWidget();
        if (!w || !m_main->isAncestorOf(w) || !w->testAttribute(Qt::WA_InputMethodEnabled))
            return;
        if (how & 1) {
            // A composition in progress first, as an input method shows it.
            step(QStringLiteral("input-method preedit %1 in %2").arg(shown(t.left(40)), targetName(w)), [&] {
                QInputMethodEvent preedit(t, {});
                QCoreApplication::sendEvent(w, &preedit);
            });
        }
        step(QStringLiteral("input-method commit %1 (replacing %2, %3) in %4").arg(shown(t.left(40))).arg(from).arg(length).arg(targetName(w)), [&] {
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
        step(QStringLiteral("drop of %1 at x %2 on %3").arg(shown(t.left(40))).arg(x).arg(targetName(w)), [&] {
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
        step(QStringLiteral("%1 on %2").arg(twice ? "double click" : "click", targetName(w)), [&] {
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
        switch (item) {
        case 0: break;
        case 1: expectScorePage(); break;
        case 2: m_expected.push_back({addresses::highScores(), m_main}); break;
        case 3: m_expected.push_back({addresses::howToPlay(), m_main}); break;
        case 4: m_expected.push_back({addresses::whatIsQex(), m_main}); break;
        case 5: m_expected.push_back({addresses::aboutGame(), m_main}); break;
        case 6: m_expected.push_back({addresses::home(), m_main}); break;
        }
        step(QStringLiteral("menu %1").arg(action->objectName()), [&] {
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
        step(QStringLiteral("letter %1 of the word typed").arg(shown(c)), [&] { key(m_next, keyFor(c), Qt::NoModifier, QString(c)); });
        if (how & 2) {
            QWidget *w = target(0);
            step(QStringLiteral("Enter to %1").arg(targetName(w)), [&] { key(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); });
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
        step(QStringLiteral("Ctrl+A in txtGuessWord"), [&] { key(m_guess, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01")); });
        step(QStringLiteral("paste of %1 into txtGuessWord").arg(shown(guess)), [&] {
            QGuiApplication::clipboard()->setText(guess);
            key(m_guess, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        });
        switch (how & 3) {
        case 1:
            step(QStringLiteral("Enter to txtGuessWord"), [&] { key(m_guess, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); });
            break;
        case 2:
            step(QStringLiteral("click on Command2"), [&] { QTest::mouseClick(m_command2, Qt::LeftButton); });
            break;
        case 3:
            step(QStringLiteral("Enter to Command2"), [&] { key(m_command2, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); });
            break;
        default: break;
        }
    }

    // One event to the main window, then every check.
    template<typename Send>
    void step(const QString &action, Send send)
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
        if (!m_gamePlays.empty())
            fail(QStringLiteral("the game was played to outside a play of the window"));
        // A player may type a guess while no round is in play; it stays in the box. Whatever
        // the event was sent to, the keyboard may have put it there.
        if (!m_game->isRoundInPlay() && m_guess->text() != m_before.guess)
            m_context.typedBetweenRounds = !m_guess->text().isEmpty();
        check();
    }

    // Checks ----------------------------------------------------------------------------

    void check()
    {
        if (!m_expected.empty())
            fail(QStringLiteral("the page %1 was not opened").arg(m_expected.front().address));
        if (m_desktop.opened.size() != m_opened.size())
            fail(QStringLiteral("%1 addresses reported, %2 handed to the desktop").arg(m_opened.size()).arg(m_desktop.opened.size()));
        for (qsizetype i = 0; i < m_opened.size(); ++i)
            if (m_desktop.opened.at(i).toString() != m_opened.at(i))
                fail(QStringLiteral("the desktop got %1 for %2").arg(m_desktop.opened.at(i).toString(), m_opened.at(i)));
        m_desktop.opened.clear();
        m_opened.clear();

        const QStringList navigations = m_main->adPane()->navigations();
        if (navigations != QStringList{addresses::adPage()})
            fail(QStringLiteral("the ad pane was sent to %1").arg(navigations.join(QStringLiteral(", "))));

        auto clean = [&](const QString &what, const QString &text) {
            const QString bad = forbiddenIn(text);
            if (!bad.isEmpty())
                fail(QStringLiteral("%1 holds %2: %3").arg(what, bad, shown(text)));
        };
        for (int i = 0; i < Game::kCells; ++i)
            clean(QStringLiteral("cell %1").arg(i), m_cells[std::size_t(i)]->text());
        clean(QStringLiteral("txtWrongLetters"), m_wrong->text());
        clean(QStringLiteral("txtNextLetter"), m_next->text());
        clean(QStringLiteral("txtGuessWord"), m_guess->text());
        if (m_next->text().size() > kLetterBoxLongest)
            fail(QStringLiteral("txtNextLetter holds %1 units: %2").arg(m_next->text().size()).arg(shown(m_next->text())));
        if (m_guess->text().size() > kWordBoxLongest)
            fail(QStringLiteral("txtGuessWord holds %1 units: %2").arg(m_guess->text().size()).arg(shown(m_guess->text())));

        const QString broken = test::checkWindow(m_main, *m_game, m_context);
        if (!broken.isEmpty())
            fail(broken);
    }

    // Plays ------------------------------------------------------------------------------

    // How a letter play must end, judged from the board before it.
    static RoundEnd letterOutcome(const Snapshot &b, QChar letter)
    {
        const QChar u = letter.toUpper();
        if (simpleUpper(b.wrong).contains(u))
            return RoundEnd::None; // missed before: costs nothing
        const QString word = simpleUpper(b.word);
        bool found = false, complete = true;
        for (int i = 0; i < word.size() && i < Game::kCells; ++i) {
            const bool hit = word.at(i) == u;
            found = found || hit;
            if (!hit && b.cells[std::size_t(i)].isEmpty())
                complete = false;
        }
        if (found)
            return complete ? RoundEnd::Won : RoundEnd::None;
        return b.strips + Game::kStripsPerMiss >= Game::kStrips ? RoundEnd::Lost : RoundEnd::None;
    }

    // The window must hand the game exactly what the box held, once, and nothing from an
    // empty letter box. Between rounds the game hears the play (so it can say there is no
    // word) and must ignore it.
    void checkHandedToGame(Play kind, const Snapshot &b, RoundEnd expected)
    {
        const std::vector<GamePlay> plays = std::move(m_gamePlays);
        m_gamePlays.clear();
        const bool handed = kind == Play::Word || !b.next.isEmpty();
        if (!handed) {
            if (!plays.empty())
                fail(QStringLiteral("a letter play with nothing to play reached the game"));
            return;
        }
        const QString want = kind == Play::Letter ? b.next.left(1) : b.guess;
        if (plays.size() != 1 || plays.front().kind != kind || plays.front().played != want)
            fail(QStringLiteral("the game got %1 plays (the first %2) for %3")
                     .arg(plays.size()).arg(plays.empty() ? QStringLiteral("none") : shown(plays.front().played), shown(want)));
        if (!b.inPlay() && plays.front().outcome.effect != PlayOutcome::Effect::Ignored)
            fail(QStringLiteral("the game took a play between rounds"));
        if (plays.front().outcome.end != expected)
            fail(QStringLiteral("the game reported end %1, expected %2").arg(int(plays.front().outcome.end)).arg(int(expected)));
    }

    void played(Play kind)
    {
        const Snapshot b = m_before;
        const Snapshot a = snapshot();
        const QStringList dialogs = m_dialogsInPlay;
        m_dialogsInPlay.clear();

        RoundEnd expected = RoundEnd::None;
        bool wrongWord = false;
        QString missed; // the letters missed when the round ends in a loss
        if (kind == Play::Letter) {
            if (!a.next.isEmpty())
                fail(QStringLiteral("a letter play left %1 in the letter box").arg(shown(a.next)));
            if (b.inPlay() && !b.next.isEmpty()) {
                const QChar letter = b.next.front();
                expected = letterOutcome(b, letter);
                missed = b.wrong + letter;
                if (m_main->focusWidget() != m_next)
                    fail(QStringLiteral("after a letter play the focus is on %1, not the letter box").arg(nameOf(m_main->focusWidget())));
            }
        } else if (b.inPlay()) {
            missed = b.wrong;
            if (simpleUpper(b.guess) == simpleUpper(b.word)) {
                expected = RoundEnd::Won;
            } else if (!b.guess.isEmpty()) {
                wrongWord = true;
                expected = b.strips + Game::kStripsPerMiss >= Game::kStrips ? RoundEnd::Lost : RoundEnd::None;
            }
        }
        checkHandedToGame(kind, b, expected);

        const QString want = expected == RoundEnd::Won ? QStringLiteral("frmYouWin")
                             : expected == RoundEnd::Lost ? QStringLiteral("frmYouLose") : QString();
        const QStringList wanted = want.isEmpty() ? QStringList() : QStringList{want};
        if (dialogs != wanted)
            fail(QStringLiteral("a %1 play of %2 on %3 showed [%4], not [%5]")
                     .arg(kind == Play::Letter ? "letter" : "word",
                          shown(kind == Play::Letter ? b.next : b.guess), shown(b.word), dialogs.join(u','), want));

        if (expected == RoundEnd::Won && a.score != qMin(b.score + 1, Game::kMaxScore))
            fail(QStringLiteral("a win took the score from %1 to %2").arg(b.score).arg(a.score));
        if (expected == RoundEnd::Lost && a.score != 0)
            fail(QStringLiteral("the score is %1 after a loss").arg(a.score));
        if (expected == RoundEnd::None && a.score != b.score)
            fail(QStringLiteral("a play that ended nothing took the score from %1 to %2").arg(b.score).arg(a.score));

        if (wrongWord)
            ++m_context.wrongWordGuesses;
        if (expected != RoundEnd::None) {
            // Checked here, before anything typed later in the same event lands in the box.
            if (!a.guess.isEmpty())
                fail(QStringLiteral("the word box kept %1 after the round").arg(shown(a.guess)));
            m_context.ended = expected;
            m_context.missedAtEnd = expected == RoundEnd::Lost ? missed : b.wrong;
            m_context.typedBetweenRounds = false;
            m_context.wrongWordGuesses = 0;
            if (a.inPlay())
                m_context = RoundContext(); // the dialog laid a new round
        }
        m_before = a;
    }

private slots:
    void letterBoxKey()
    {
        // Whatever is typed into the letter box, the focus goes on to the letter button.
        if (m_main->focusWidget() != m_command1)
            fail(QStringLiteral("a key in the letter box left the focus on %1").arg(nameOf(m_main->focusWidget())));
    }

private:
    // Dialogs and pages ------------------------------------------------------------------

    void expectScorePage()
    {
        if (scoreCode(m_game->score()))
            m_expected.push_back({addresses::scorePage(QString()), m_main});
        else
            m_expected.push_back({QString(), m_main});
    }

    // Every address opened must be a page of the site, in the table below, asked for by the
    // last event, for the window it was asked from.
    void urlOpened(const QString &address, QWidget *owner)
    {
        m_opened << address;
        const QString root = addresses::siteRoot();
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
            if (s != m_game->score())
                fail(QStringLiteral("submitted %1 with the score at %2").arg(s).arg(m_game->score()));
        }

        if (m_expected.empty())
            fail(QStringLiteral("opened %1 unasked").arg(address));
        const ExpectedPage expected = m_expected.front();
        m_expected.pop_front();
        const bool matches = expected.address.endsWith(u'=') ? address.startsWith(expected.address) : address == expected.address;
        if (expected.address.isEmpty() || !matches)
            fail(QStringLiteral("opened %1 instead of %2").arg(address, expected.address.isEmpty() ? QStringLiteral("a message") : expected.address));
        if (owner != expected.owner)
            fail(QStringLiteral("opened %1 for %2, not %3").arg(address, nameOf(owner), nameOf(expected.owner)));
    }

    // The dialog runner: every dialog is answered from the input, and none stays open.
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
        if (m_game->isRoundInPlay())
            fail(QStringLiteral("%1 opened with a round in play").arg(name));
        if (test::caption(&dialog, QStringLiteral("lblCorrectWord")) != m_game->lastWord())
            fail(QStringLiteral("%1 does not name the word of the round").arg(name));
        if (test::caption(&dialog, QStringLiteral("lblWinsInARow")) != QString::number(m_game->score()))
            fail(QStringLiteral("%1 does not show the score").arg(name));

        // Without a window manager a dialog does not take the keyboard by itself; a player's
        // click on it would.
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        const QString saved = m_action;
        for (int tries = 0; tries < 4 && dialog.isVisible(); ++tries) {
            const quint8 choice = m_in.byte() % 7;
            m_action = saved + QStringLiteral(", then in %1 answer %2").arg(name).arg(choice);
            if (verbose())
                std::fprintf(stderr, "    %s answer %d\n", qPrintable(name), choice);
            switch (choice) {
            case 0:
            case 6:
                QTest::mouseClick(test::control(&dialog, QStringLiteral("Command1")), Qt::LeftButton);
                break;
            case 1:
                expectScorePage();
                QTest::mouseClick(test::control(&dialog, QStringLiteral("Command2")), Qt::LeftButton);
                break;
            case 2:
                QTest::mouseClick(test::control(&dialog, QStringLiteral("Command3")), Qt::LeftButton);
                break;
            case 3:
                m_expected.push_back({addresses::highScores(), &dialog});
                QTest::mouseClick(test::control(&dialog, QStringLiteral("Command4")), Qt::LeftButton);
                break;
            case 4:
                dialog.close();
                break;
            case 5:
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Escape);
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
    InputWords m_words;
    test::UrlCatcher &m_desktop;
    std::unique_ptr<Program> m_program;
    MainWindow *m_main = nullptr;
    Game *m_game = nullptr;
    GuessBox *m_next = nullptr;
    GuessBox *m_guess = nullptr;
    QLineEdit *m_wrong = nullptr;
    PictureButton *m_command1 = nullptr;
    PictureButton *m_command2 = nullptr;
    std::array<QLabel *, Game::kCells> m_cells{};
    std::array<QAction *, std::size(kMenuItems)> m_menu{};

    RoundContext m_context;
    Snapshot m_before;
    QStringList m_dialogsInPlay; // result dialogs shown since the last play
    std::vector<GamePlay> m_gamePlays; // what the game reported since the last play
    std::deque<ExpectedPage> m_expected;
    QStringList m_opened;
    int m_eventIndex = -1;
    QString m_action;
};

test::UrlCatcher &setUpOnce()
{
    static test::UrlCatcher *desktop = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietMessages);
        static int argc = 1;
        static char name[] = "qex_fuzz_mainwindow";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives as long as the process
        return new test::UrlCatcher;
    }();
    return *desktop;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    test::UrlCatcher &desktop = setUpOnce();
    Harness harness(data, size, desktop);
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
