// Start-up and round-start figures. Run under QT_QPA_PLATFORM=offscreen or a real display:
//   qex_bench_startup [rounds]
// Prints the time from process start to the first round laid, and the mean cost of
// GetNewWord over many calls.
#include "ui/frmmain.h"
#include "ui/program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Seconds since this process started, from the kernel's record of its start time.
double secondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Field 22 (starttime), counted after the closing parenthesis of the command name.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    return boot.tv_sec + boot.tv_nsec / 1e9 - startTicks / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;

    const auto program = qex::startUp();
    const double startUp = secondsSinceProcessStart();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        program->frmMain().GetNewWord();
    const double perCall = double(timer.nsecsElapsed()) / rounds;

    std::printf("start-up to first round laid: %.1f ms (clock ticks of %ld per second bound its precision)\n",
                startUp * 1000.0, sysconf(_SC_CLK_TCK));
    std::printf("GetNewWord through the main window: %.2f us per call over %d calls\n", perCall / 1000.0, rounds);
    return 0;
}
