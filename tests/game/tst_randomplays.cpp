// Random plays on the game, with every rule of the board checked after each one. The seed
// is printed; QEX_TEST_SEED=N replays a run. scripts/soak.sh runs the same plays by the
// million.
#include "game/randomplays.h"

#include <QTest>

using namespace qex::test;

class TestRandomPlays : public QObject
{
    Q_OBJECT

private slots:
    void twentyThousandPlaysKeepEveryRule()
    {
        const quint64 seed = qEnvironmentVariableIsSet("QEX_TEST_SEED") ? qEnvironmentVariable("QEX_TEST_SEED").toULongLong()
                                                                        : QRandomGenerator::global()->generate64();
        qInfo("seed %llu", static_cast<unsigned long long>(seed));
        RandomPlays run(seed);
        QCOMPARE(run.run(20000), QString());
        // Enough of each ending to mean something.
        QVERIFY2(run.wins > 50 && run.losses > 50, qPrintable(QStringLiteral("%1 wins, %2 losses").arg(run.wins).arg(run.losses)));
    }
};

QTEST_GUILESS_MAIN(TestRandomPlays)
#include "tst_randomplays.moc"
