// Per-call costs of the game's handlers, through the real main window started by
// qex::startUp, with words chosen by the benchmark and result dialogs answered at once.
//   QT_QPA_PLATFORM=xcb qex_bench_calls [passes]
// Each figure is printed beside a reference measured in the same run: the widget writes the
// call cannot avoid, done directly on the same widgets. Repaints are not counted: they
// happen between calls, outside the timed spans.
#include "probe.h"

#include "engine/random.h"
#include "ui/frmmain.h"
#include "ui/program.h"
#include "ui/resultdialog_layout.h"
#include "words/wordlist.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>

#include <algorithm>
#include <vector>

namespace {

qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Picks exactly the list index the benchmark asks for, through the real pick formula.
class ChosenWords final : public qex::RandomSource
{
public:
    int index = 1;
    void reseedFromClock() override {}
    float next() override { return (float(index) - 0.5f) / float(qex::kWordCount); }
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
    int index = 0;
    QString word;
    QString hit;
    int hitCell = -1;
    QString miss;
};

bool planFor(int index, const QString &word, WordPlan &plan)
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
    plan.index = index;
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
    QApplication::setApplicationName(QStringLiteral("QEX Hangman"));
    const int passes = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 2;
    qexbench::UrlSink urls;

    ChosenWords random;
    QStringList dialogsShown;
    qex::Services services;
    services.random = &random;
    // A result dialog is built and shown, then closed at once, as if answered instantly.
    services.modal = [&dialogsShown](QDialog &dialog) {
        dialogsShown << dialog.objectName();
        dialog.show();
        dialog.reject();
        return dialog.result();
    };
    const auto program = qex::startUp(std::move(services));
    qex::FrmMain &main = program->frmMain();
    const qex::GameState &state = program->state();
    QApplication::setActiveWindow(&main);
    for (QDeadlineTimer wait(5000); !(main.windowHandle() && main.windowHandle()->isExposed()) && !wait.hasExpired();)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    auto *letterBox = main.findChild<QLineEdit *>(QStringLiteral("txtNextLetter"));
    auto *wordBox = main.findChild<QLineEdit *>(QStringLiteral("txtGuessWord"));
    if (!letterBox || !wordBox)
        qFatal("The guess boxes are missing");

    for (int i = 1; i <= qex::kWordCount; ++i) {
        random.index = i;
        if (qex::pickWordIndex(random.next()) != i)
            qFatal("The chosen r does not pick index %d", i);
    }

    std::vector<WordPlan> plans;
    int unplayable = 0;
    for (int i = 1; i <= qex::kWordCount; ++i) {
        WordPlan plan;
        if (planFor(i, state.Words(i), plan))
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

    // GetNewWord over the whole list, back to back, against the writes a new round must make.
    auto newRoundWrites = [&main](const QString &word, const QString &definition) {
        for (int c = 0; c < qex::kBoardCells; ++c) {
            main.setLetterCaption(c, QString());
            main.setUnderlineVisible(c, false);
        }
        for (int s = 0; s < qex::kFigureStages; ++s)
            main.setStageVisible(s, false);
        main.setDefinitionCaption(QStringLiteral("  ") + definition);
        const qsizetype gap = word.indexOf(u' ');
        for (qsizetype c = 0; c < word.size() && c < qex::kBoardCells; ++c) {
            if (c == gap)
                main.setLetterCaption(int(c), QStringLiteral(" "));
            else
                main.setUnderlineVisible(int(c), true);
        }
        main.setWrongLetters(QString());
    };
    Stat getNewWord, newRoundRef;
    for (int warm = 0; warm < 2; ++warm) {
        for (int pass = 0; pass < passes * 2; ++pass) {
            qint64 begin = nowNs();
            for (int i = 1; i <= qex::kWordCount; ++i) {
                random.index = i;
                main.GetNewWord();
            }
            if (warm)
                getNewWord.totalNs += double(nowNs() - begin), getNewWord.calls += qex::kWordCount;
            QApplication::processEvents();
            begin = nowNs();
            for (int i = 1; i <= qex::kWordCount; ++i)
                newRoundWrites(state.Words(i), state.Definitions(i));
            if (warm)
                newRoundRef.totalNs += double(nowNs() - begin), newRoundRef.calls += qex::kWordCount;
            QApplication::processEvents();
        }
    }

    // Plays in rounds that stay in play: a hit that does not complete the word, a new miss, the
    // same miss again and a wrong word leave four of the eight misses unused. Every eighth
    // round then ends in a win by the whole word. Events (repaints) run between rounds.
    Stat hit, hitRef, newMiss, newMissRef, repeatMiss, wrongWord, wrongWordRef, win, winRef;
    int losses = 0;
    int rounds = 0;
    const QSize winSize = qex::layout::kFrmYouWin.clientSize;
    for (int pass = 0; pass <= passes; ++pass) {
        const bool measured = pass > 0; // the first pass warms up
        for (const WordPlan &plan : plans) {
            random.index = plan.index;
            main.GetNewWord();
            if (state.CurrentWord != plan.word)
                qFatal("Index %d did not give its word", plan.index);
            ++rounds;
            qint64 t = 0;

            // References first, each undone outside the timed span.
            letterBox->setText(plan.hit);
            t = nowNs();
            main.setLetterCaption(plan.hitCell, plan.hit);
            main.setNextLetterText(QString());
            if (measured)
                hitRef.add(nowNs() - t);
            main.setLetterCaption(plan.hitCell, QString());

            t = nowNs();
            main.setWrongLetters(plan.miss);
            main.setStageVisible(0, true);
            main.setStageVisible(1, true);
            if (measured)
                newMissRef.add(nowNs() - t);
            main.setWrongLetters(QString());

            main.setStageVisible(0, false);
            main.setStageVisible(1, false);
            t = nowNs();
            main.setStageVisible(0, true);
            main.setStageVisible(1, true);
            if (measured)
                wrongWordRef.add(nowNs() - t);
            main.setStageVisible(0, false);
            main.setStageVisible(1, false);

            letterBox->setText(plan.hit);
            t = nowNs();
            main.Command1_Click();
            if (measured)
                hit.add(nowNs() - t);

            letterBox->setText(plan.miss);
            t = nowNs();
            main.Command1_Click();
            if (measured)
                newMiss.add(nowNs() - t);

            letterBox->setText(plan.miss);
            t = nowNs();
            main.Command1_Click();
            if (measured)
                repeatMiss.add(nowNs() - t);

            wordBox->setText(QStringLiteral("qqqqq"));
            t = nowNs();
            main.Command2_Click();
            if (measured)
                wrongWord.add(nowNs() - t);

            if (state.CurrentWord.isEmpty() || state.WrongStage != 4)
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

                wordBox->setText(plan.word);
                t = nowNs();
                main.Command2_Click();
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
    printRow("GetNewWord (whole list, back to back)", getNewWord, "the board writes of a new round", &newRoundRef);
    printRow("letter play: hit, round stays in play", hit, "one caption write + letter box cleared", &hitRef);
    printRow("letter play: new miss", newMiss, "missed-letters write + two strips shown", &newMissRef);
    printRow("letter play: same miss again", repeatMiss, "(no widget write needed)", nullptr);
    printRow("whole word: wrong, round stays in play", wrongWord, "two strips shown", &wrongWordRef);
    printRow("whole word: right (win dialog, closed at once)", win, "bare QDialog of that size shown, closed", &winRef);
    std::printf("  calls: GetNewWord %lld; plays %lld per kind over %d words (%d words skipped: no letter to\n"
                "  hit without winning); wins %lld. Each per-call figure includes one clock pair (%lld ns).\n",
                getNewWord.calls, hit.calls, int(plans.size()), unplayable, win.calls, clockNs);
    std::printf("  result dialogs shown: %d win, %d lose; rounds that left play unplanned: %d\n", wins, lost, losses);
    return losses == 0 ? 0 : 1;
}
