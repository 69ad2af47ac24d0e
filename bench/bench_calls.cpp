// Per-call costs of the main window's play handlers, through the real window started by
// qex::startUp, with words chosen by the benchmark and result dialogs answered at once.
//   QT_QPA_PLATFORM=xcb qex_bench_calls [passes]
// Each figure is printed beside a reference measured in the same run: the widget writes the
// call cannot avoid, done directly on the same widgets. Repaints are not counted: they
// happen between calls, outside the timed spans.
#include "probe.h"
#include "support/urlcatcher.h"

#include "game/game.h"
#include "game/wordsource.h"
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "ui/resultdialog_layout.h"
#include "words/wordlist.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

namespace {

qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Picks exactly the entry the benchmark asks for, through the real pick formula, so a new
// word costs what the program's own pick costs, less the clock read.
class ChosenWords final : public qex::WordSource
{
public:
    int number = 1;
    static float rFor(int number) { return (float(number) - 0.5f) / float(qex::words::kCount); }
    qex::WordEntry nextEntry() override { return qex::words::entry(qex::pickEntryNumber(rFor(number))); }
};

// The main window's widgets, found by name, for the references: the writes a call cannot
// avoid, made directly.
struct Board {
    std::array<QLabel *, qex::Game::kCells> cells{};
    std::array<QWidget *, qex::Game::kCells> underlines{};
    std::array<QWidget *, qex::Game::kStrips> strips{};
    QLabel *definition = nullptr;
    QLineEdit *missed = nullptr;
    QLineEdit *letterBox = nullptr;
    QLineEdit *wordBox = nullptr;

    explicit Board(QWidget *main)
    {
        auto find = [main](auto *&out, const QString &name) {
            using T = std::remove_pointer_t<std::remove_reference_t<decltype(out)>>;
            out = main->findChild<T *>(name);
            if (!out)
                qFatal("No control named %s", qPrintable(name));
        };
        auto indexed = [](const char *array, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(i); };
        for (int i = 0; i < qex::Game::kCells; ++i) {
            find(cells[std::size_t(i)], indexed("Letter1", i));
            find(underlines[std::size_t(i)], indexed("WLine1", i));
        }
        for (int i = 0; i < qex::Game::kStrips; ++i)
            find(strips[std::size_t(i)], indexed("Image1", i));
        find(definition, QStringLiteral("LblDef"));
        find(missed, QStringLiteral("txtWrongLetters"));
        find(letterBox, QStringLiteral("txtNextLetter"));
        find(wordBox, QStringLiteral("txtGuessWord"));
    }
};

// Calls timed one by one keep their samples: the median shows what a preempted call or two
// do to the mean on a busy machine. Calls timed back to back have only a mean.
struct Stat {
    double totalNs = 0;
    qint64 calls = 0;
    std::vector<qint64> samples;
    void add(qint64 ns) { totalNs += double(ns); ++calls; samples.push_back(ns); }
    double meanUs() const { return calls ? totalNs / double(calls) / 1e3 : 0; }
    QString medianUs() const
    {
        if (samples.empty())
            return QStringLiteral("-");
        std::vector<qint64> sorted = samples;
        std::nth_element(sorted.begin(), sorted.begin() + qsizetype(sorted.size() / 2), sorted.end());
        return QString::number(double(sorted[sorted.size() / 2]) / 1e3, 'f', 2);
    }
};

// What a round needs from a word: a letter that is in it but does not complete it, and a
// letter that is not in it.
struct WordPlan {
    int number = 0;
    QString word;
    QString hit;
    int hitCell = -1;
    QString miss;
};

bool planFor(int number, const QString &word, WordPlan &plan)
{
    const QString upper = qex::simpleUpper(word);
    const qsizetype gap = upper.indexOf(u' ');
    QChar first;
    bool another = false;
    for (qsizetype i = 0; i < upper.size(); ++i) {
        if (i == gap)
            continue;
        if (first.isNull()) {
            first = upper.at(i);
            plan.hitCell = int(i);
        } else if (upper.at(i) != first) {
            another = true;
        }
    }
    if (first.isNull() || !another)
        return false;
    for (char c = 'Z'; c >= 'A'; --c) {
        if (!upper.contains(QLatin1Char(c))) {
            plan.miss = QString(QLatin1Char(c)).toLower();
            break;
        }
    }
    if (plan.miss.isEmpty())
        return false;
    plan.number = number;
    plan.word = word;
    plan.hit = QString(word.at(plan.hitCell)).toLower();
    return true;
}

void printRow(const char *call, const Stat &game, const char *reference, const Stat *ref)
{
    const QString gameMedian = game.medianUs();
    if (ref) {
        const QString refMedian = ref->medianUs();
        std::printf("  %-46s %9.2f %8s   %9.2f %8s   %6.2f   %s\n", call, game.meanUs(), qPrintable(gameMedian),
                    ref->meanUs(), qPrintable(refMedian), ref->meanUs() > 0 ? game.meanUs() / ref->meanUs() : 0.0,
                    reference);
    } else {
        std::printf("  %-46s %9.2f %8s   %9s %8s   %6s   %s\n", call, game.meanUs(), qPrintable(gameMedian), "-", "-",
                    "-", reference);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qex::describeApplication();
    const int passes = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 2;
    qex::test::UrlCatcher urls; // a benchmark never opens a page

    ChosenWords chosen;
    QStringList dialogsShown;
    qex::Services services;
    services.words = &chosen;
    // A result dialog is built and shown, then closed at once, as if answered instantly.
    services.runDialog = [&dialogsShown](QDialog &dialog) {
        dialogsShown << dialog.objectName();
        dialog.show();
        dialog.reject();
        return dialog.result();
    };
    const auto program = qex::startUp(std::move(services));
    qex::MainWindow &main = program->mainWindow();
    const qex::Game &game = program->game();
    QApplication::setActiveWindow(&main);
    for (QDeadlineTimer wait(5000); !(main.windowHandle() && main.windowHandle()->isExposed()) && !wait.hasExpired();)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const Board board(&main);

    for (int i = 1; i <= qex::words::kCount; ++i) {
        if (qex::pickEntryNumber(ChosenWords::rFor(i)) != i)
            qFatal("The chosen r does not pick entry %d", i);
    }

    std::vector<WordPlan> plans;
    int unplayable = 0;
    for (int i = 1; i <= qex::words::kCount; ++i) {
        WordPlan plan;
        if (planFor(i, qex::words::entry(i).word, plan))
            plans.push_back(plan);
        else
            ++unplayable;
    }

    // The clock's own cost, included once in every per-call figure below.
    qint64 clockNs = 0;
    {
        const int n = 1000000;
        const qint64 begin = nowNs();
        for (int i = 0; i < n; ++i)
            clockNs += nowNs() & 1; // keeps the calls
        clockNs = (nowNs() - begin) / n;
    }

    auto setStrips = [&board](int first, int count, bool shown) {
        for (int s = first; s < first + count; ++s)
            board.strips[std::size_t(s)]->setVisible(shown);
    };

    // A new word over the whole list, back to back, against the writes a new round must make:
    // every cell, underline and strip once, in its new state, the definition and the misses.
    auto newRoundWrites = [&board, &setStrips](const QString &word, const QString &definition) {
        const qsizetype gap = word.indexOf(u' ');
        for (int c = 0; c < qex::Game::kCells; ++c) {
            const bool used = c < word.size();
            board.cells[std::size_t(c)]->setText(used && c == gap ? QStringLiteral(" ") : QString());
            board.underlines[std::size_t(c)]->setVisible(used && c != gap);
        }
        setStrips(0, qex::Game::kStrips, false);
        board.definition->setText(QStringLiteral("  ") + definition);
        board.missed->setText(QString());
    };
    Stat newWord, newRoundRef;
    for (int warm = 0; warm < 2; ++warm) {
        for (int pass = 0; pass < passes * 2; ++pass) {
            qint64 begin = nowNs();
            for (int i = 1; i <= qex::words::kCount; ++i) {
                chosen.number = i;
                main.startNewWord();
            }
            if (warm)
                newWord.totalNs += double(nowNs() - begin), newWord.calls += qex::words::kCount;
            QApplication::processEvents();
            begin = nowNs();
            for (int i = 1; i <= qex::words::kCount; ++i) {
                const qex::WordEntry entry = qex::words::entry(i);
                newRoundWrites(entry.word, entry.definition);
            }
            if (warm)
                newRoundRef.totalNs += double(nowNs() - begin), newRoundRef.calls += qex::words::kCount;
            QApplication::processEvents();
        }
    }

    // Plays in rounds that stay in play: a hit that does not complete the word, a new miss, the
    // same miss again and a wrong word leave six of the eight misses unused. Every eighth
    // round then ends in a win by the whole word. Events (repaints) run between rounds.
    Stat hit, hitRef, newMiss, newMissRef, repeatMiss, wrongWord, wrongWordRef, win, winRef;
    int losses = 0;
    int rounds = 0;
    const QSize winSize = qex::layout::kYouWin.clientSize;
    for (int pass = 0; pass <= passes; ++pass) {
        const bool measured = pass > 0; // the first pass warms up
        for (const WordPlan &plan : plans) {
            chosen.number = plan.number;
            main.startNewWord();
            if (game.word() != plan.word)
                qFatal("Entry %d did not give its word", plan.number);
            ++rounds;
            qint64 t = 0;

            // References first, each undone outside the timed span.
            QLabel *hitCell = board.cells[std::size_t(plan.hitCell)];
            board.letterBox->setText(plan.hit);
            t = nowNs();
            hitCell->setText(plan.hit);
            board.letterBox->clear();
            if (measured)
                hitRef.add(nowNs() - t);
            hitCell->setText(QString());

            t = nowNs();
            board.missed->setText(plan.miss);
            setStrips(0, 2, true);
            if (measured)
                newMissRef.add(nowNs() - t);
            board.missed->setText(QString());

            setStrips(0, 2, false);
            t = nowNs();
            setStrips(0, 2, true);
            if (measured)
                wrongWordRef.add(nowNs() - t);
            setStrips(0, 2, false);

            board.letterBox->setText(plan.hit);
            t = nowNs();
            main.playLetter();
            if (measured)
                hit.add(nowNs() - t);

            board.letterBox->setText(plan.miss);
            t = nowNs();
            main.playLetter();
            if (measured)
                newMiss.add(nowNs() - t);

            board.letterBox->setText(plan.miss);
            t = nowNs();
            main.playLetter();
            if (measured)
                repeatMiss.add(nowNs() - t);

            board.wordBox->setText(QStringLiteral("qqqqq"));
            t = nowNs();
            main.playWord();
            if (measured)
                wrongWord.add(nowNs() - t);

            // A hit, a miss and a wrong word: two misses, four strips.
            if (!game.isRoundInPlay() || game.stripsShown() != 2 * qex::Game::kStripsPerMiss)
                ++losses; // the round did not stay in play as planned

            if (rounds % 8 == 0) {
                QDialog bare(&main);
                bare.resize(winSize);
                t = nowNs();
                bare.show();
                bare.reject();
                if (measured)
                    winRef.add(nowNs() - t);
                QApplication::processEvents();

                board.wordBox->setText(plan.word);
                t = nowNs();
                main.playWord();
                if (measured)
                    win.add(nowNs() - t);
            }
            QApplication::processEvents();
        }
    }

    const int wins = int(dialogsShown.count(QStringLiteral("frmYouWin")));
    const int lost = int(dialogsShown.count(QStringLiteral("frmYouLose")));
    std::printf("Per-call costs through the real main window (no ad pane), microseconds per call\n");
    std::printf("  %-46s %9s %8s   %9s %8s   %6s   %s\n", "call", "game mean", "median", "ref mean", "median",
                "ratio", "reference (ratio of means)");
    printRow("new word (whole list, back to back)", newWord, "the board writes of a new round", &newRoundRef);
    printRow("letter play: hit, round stays in play", hit, "one caption write + letter box cleared", &hitRef);
    printRow("letter play: new miss", newMiss, "missed-letters write + two strips shown", &newMissRef);
    printRow("letter play: same miss again", repeatMiss, "(no widget write needed)", nullptr);
    printRow("whole word: wrong, round stays in play", wrongWord, "two strips shown", &wrongWordRef);
    printRow("whole word: right (win dialog, closed at once)", win, "bare QDialog of that size shown, closed", &winRef);
    std::printf("  calls: new word %lld; plays %lld per kind over %d words (%d words skipped: no letter to\n"
                "  hit without winning); wins %lld. Each per-call figure includes one clock pair (%lld ns).\n",
                newWord.calls, hit.calls, int(plans.size()), unplayable, win.calls, clockNs);
    std::printf("  result dialogs shown: %d win, %d lose; rounds that left play unplanned: %d\n", wins, lost, losses);
    return losses == 0 ? 0 : 1;
}
