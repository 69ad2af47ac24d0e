#pragma once
// What the start-up programs share: the clock since process start, the first-paint probe and
// the lines they print for bench/driver.py ("QEXBENCH <name> <milliseconds>").

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QPlatformSurfaceEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace qexbench {

inline double clockMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Milliseconds since this process started. The driver passes its CLOCK_MONOTONIC reading
// taken just before it spawned us (QEX_BENCH_T0_NS); without it, the kernel's start time is
// used, which only has clock-tick (10 ms) precision.
class StartClock
{
public:
    StartClock()
    {
        if (const char *t0 = std::getenv("QEX_BENCH_T0_NS")) {
            m_clock = CLOCK_MONOTONIC;
            m_startMs = double(std::strtoll(t0, nullptr, 10)) / 1e6;
            return;
        }
        QFile stat(QStringLiteral("/proc/self/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            // Field 22, starttime, counted after the command name's closing parenthesis.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            m_startMs = fields.value(19).toDouble() * 1e3 / double(sysconf(_SC_CLK_TCK));
        }
        m_clock = CLOCK_BOOTTIME;
    }

    double elapsedMs() const { return clockMs(m_clock) - m_startMs; }
    bool precise() const { return m_clock == CLOCK_MONOTONIC; }

private:
    clockid_t m_clock = CLOCK_BOOTTIME;
    double m_startMs = 0;
};

inline void report(const char *name, double value)
{
    std::printf("QEXBENCH %s %.3f\n", name, value);
    std::fflush(stdout);
}

// Watches the application for the main window's first expose and first paint, and reports:
//   first_expose_ms   the window system says the main window is visible
//   first_paint_ms    the first paint event of the main window or any widget in it
//   frame_done_ms     that first paint pass is over (the frame has been flushed)
//   gui_free_ms       work queued during the first paint (the ad pane's browser) is done too
//   page_loaded_ms    an embedded browser finished its page (reported by the program)
//   main_window_surfaces  native windows made for the main window over the whole run, reported
//                     as the program ends: 1 when the window first painted is the one that stays
// and, for some, the process's CPU time at that point (*_cpu_ms).
// The program ends QEX_BENCH_RUN_MS after process start (3000 when unset; 0: when closed), or
// at the first paint when QEX_BENCH_EXIT_AT_FIRST_PAINT is set.
class Probe : public QObject
{
    Q_OBJECT
public:
    explicit Probe(const StartClock &clock)
        : m_clock(clock)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QCoreApplication::aboutToQuit, this,
                [this] { report("main_window_surfaces", m_surfaces); });
        const char *run = std::getenv("QEX_BENCH_RUN_MS");
        const double runMs = run ? std::strtod(run, nullptr) : 3000.0;
        if (runMs > 0)
            QTimer::singleShot(int(qMax(0.0, runMs - m_clock.elapsedMs())), qApp, &QCoreApplication::quit);
    }

    void mark(const char *name) const { report(name, m_clock.elapsedMs()); }
    // CPU time of this process (all its threads) so far: less disturbed by a busy machine.
    static void markCpu(const char *name) { report(name, clockMs(CLOCK_PROCESS_CPUTIME_ID)); }

public slots:
    void pageLoaded(bool ok)
    {
        if (m_pageLoaded)
            return;
        m_pageLoaded = true;
        mark("page_loaded_ms");
        markCpu("page_loaded_cpu_ms");
        report("page_loaded_ok", ok ? 1 : 0);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                   == QPlatformSurfaceEvent::SurfaceCreated
            && isMainWindowHandle(watched))
            ++m_surfaces;
        if (!m_exposed && event->type() == QEvent::Expose && isMainWindowHandle(watched)) {
            m_exposed = true;
            mark("first_expose_ms");
        } else if (!m_painted && event->type() == QEvent::Paint && isInMainWindow(watched)) {
            m_painted = true;
            mark("first_paint_ms");
            markCpu("first_paint_cpu_ms");
            // For a profile of the way to the first frame only (scripts/profile-startup.sh).
            if (std::getenv("QEX_BENCH_EXIT_AT_FIRST_PAINT"))
                std::_Exit(0);
            // Posted events run in order: this one runs once the paint pass is over, and the
            // one it posts runs after whatever the widgets queued while painting.
            QTimer::singleShot(0, this, [this] {
                mark("frame_done_ms");
                QTimer::singleShot(0, this, [this] {
                    mark("gui_free_ms");
                    markCpu("gui_free_cpu_ms");
                });
            });
        }
        return false;
    }

private:
    static bool isInMainWindow(QObject *object)
    {
        auto *widget = qobject_cast<QWidget *>(object);
        return widget && qobject_cast<QMainWindow *>(widget->window());
    }

    static bool isMainWindowHandle(QObject *object)
    {
        auto *window = qobject_cast<QWindow *>(object);
        if (!window)
            return false;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow *>(top) && top->windowHandle() == window)
                return true;
        return false;
    }

    const StartClock &m_clock;
    bool m_exposed = false;
    bool m_painted = false;
    bool m_pageLoaded = false;
    int m_surfaces = 0;
};

} // namespace qexbench
