// Random plays on the game by the million, every rule checked after each one; prints what it
// did. Not part of the test suite: scripts/soak.sh runs it.
//
//   qex_soak [PLAYS [SEED]]      PLAYS defaults to 1000000, SEED to a random one
#include "game/randomplays.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qint64 plays = args.size() > 1 ? args.at(1).toLongLong() : 1000000;
    const quint64 seed = args.size() > 2 ? args.at(2).toULongLong() : QRandomGenerator::global()->generate64();
    if (plays <= 0) {
        std::fprintf(stderr, "usage: qex_soak [PLAYS [SEED]]\n");
        return 2;
    }
    qex::test::RandomPlays run(seed);
    QElapsedTimer timer;
    timer.start();
    const QString broken = run.run(plays);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("seed %llu: %lld plays, %lld rounds (%lld won, %lld lost) in %.2f s, %.0f plays/s; %s\n",
                static_cast<unsigned long long>(seed), static_cast<long long>(run.plays),
                static_cast<long long>(run.rounds), static_cast<long long>(run.wins),
                static_cast<long long>(run.losses), seconds, double(run.plays) / seconds,
                broken.isEmpty() ? "0 violations" : qPrintable(QStringLiteral("VIOLATION ") + broken));
    return broken.isEmpty() ? 0 : 1;
}
