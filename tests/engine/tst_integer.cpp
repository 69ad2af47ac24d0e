// Checked 16-bit arithmetic: the counters never wrap.
#include "engine/integer.h"

#include <QTest>

using namespace qex;

Q_DECLARE_METATYPE(std::optional<qex::Integer>)

class TestInteger : public QObject
{
    Q_OBJECT

private slots:
    void arithmeticAtTheLimits_data()
    {
        QTest::addColumn<char>("op");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("expected"); // -99999 for overflow
        // Outside the 16-bit range of -32768..32767, so no real result can equal it.
        const int overflow = -99999;
        QTest::newRow("add reaches the top") << '+' << 32766 << 1 << 32767;
        QTest::newRow("add passes the top") << '+' << 32767 << 1 << overflow;
        QTest::newRow("add reaches the bottom") << '+' << -32767 << -1 << -32768;
        QTest::newRow("add passes the bottom") << '+' << -32768 << -1 << overflow;
        QTest::newRow("subtract reaches the bottom") << '-' << -32767 << 1 << -32768;
        QTest::newRow("subtract passes the bottom") << '-' << -32768 << 1 << overflow;
        // 0 - (-32768) = 32768, one past the top: the bottom has no positive counterpart, so
        // negating it fails.
        QTest::newRow("subtract the bottom from zero") << '-' << 0 << -32768 << overflow;
        // 4681 × 7 = 32767 exactly, the top; the next row's 4682 × 7 = 32774 passes it.
        QTest::newRow("multiply 4681 by 7") << '*' << 4681 << 7 << 32767;
        QTest::newRow("multiply 4682 by 7") << '*' << 4682 << 7 << overflow;
        QTest::newRow("multiply 16383 by 2") << '*' << 16383 << 2 << 32766;
        QTest::newRow("multiply 16384 by 2") << '*' << 16384 << 2 << overflow;
        // -16384 × 2 = -32768 lands exactly on the bottom, while 16384 × 2 = 32768 in the row
        // above overflows.
        QTest::newRow("multiply -16384 by 2") << '*' << -16384 << 2 << -32768;
    }

    void arithmeticAtTheLimits()
    {
        QFETCH(char, op);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, expected);
        const Integer x = Integer(a), y = Integer(b);
        // Any op other than '+' or '-' runs multiply.
        const std::optional<Integer> result = op == '+' ? integer::add(x, y)
                                            : op == '-' ? integer::subtract(x, y)
                                                        : integer::multiply(x, y);
        if (expected == -99999) {
            // Overflow must come back as an empty optional, not as a wrapped value.
            QVERIFY(!result.has_value());
        } else {
            QVERIFY(result.has_value());
            QCOMPARE(int(*result), expected);
        }
    }

    void saturatedAddStaysAtTheLimit_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("ordinary") << 4 << 1 << 5;
        QTest::newRow("reaches the top") << 32766 << 1 << 32767;
        // Saturation clamps 32767 + 1 to 32767 instead of failing.
        QTest::newRow("stays at the top") << 32767 << 1 << 32767;
        QTest::newRow("stays at the bottom") << -32768 << -1 << -32768;
    }

    void saturatedAddStaysAtTheLimit()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, expected);
        // addSaturated returns an Integer, not an optional, so it is converted to int and compared
        // directly.
        QCOMPARE(int(integer::addSaturated(Integer(a), Integer(b))), expected);
    }
};

QTEST_GUILESS_MAIN(TestInteger)
#include "tst_integer.moc"
