// A hundred tests in a row in one window, each a real engine run against a
// back end of the benchmark's own with one-second phases. Prints the
// window's resident memory after the 10th, 50th and last run, the growth
// between the 10th and the last, and the time a run takes.
#include "faults/testbackend.h"
#include "testrun/netvanetestaccess.h"

#include "app/netvane.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStackedWidget>
#include <QTest>

#include <cstdio>

namespace {

const int kDefaultRuns = 100;
const int kFirstMeasuredRun = 10;
const int kMiddleRun = 50;
const int kRunTimeoutMs = 180000;
const double kGrowthLimitMiB = 5.0;

// The process's resident set in KiB, from /proc/self/status.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // A /proc file has no size, so it is read to its end in one go.
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double mib(long kib)
{
    return kib / 1024.0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's debug lines for every message would drown the figures.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false;qt.qpa.*=false");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : kDefaultRuns;
    if (runs < kFirstMeasuredRun) {
        std::fprintf(stderr, "usage: bench_app100 [runs >= %d]\n", kFirstMeasuredRun);
        return 2;
    }

    TestBackend backend(TestBackend::portFromEnvironment(28580));
    if (!backend.start()) {
        std::fprintf(stderr, "back end did not start: %s\n", qPrintable(backend.errorText()));
        return 1;
    }
    qputenv("NETVANE_SETTINGS_URL", backend.settingsUrl().toUtf8());

    int failures = 0;
    {
        Netvane window;
        window.show();
        auto *combo = window.findChild<QComboBox *>(QStringLiteral("comboBox_test_servers"));
        auto *pages = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget_2"));
        QProcess &engine = NetvaneTestAccess::process(window);
        if (!QTest::qWaitFor([&] { return !combo->currentData().toString().isEmpty(); }, 30000)
            || !useRealEngine(window, "1")) {
            std::fprintf(stderr, "no server list from %s\n", qPrintable(backend.settingsUrl()));
            return 1;
        }

        long rssFirst = 0;
        long rssMiddle = 0;
        long rssLast = 0;
        qint64 measuredMs = 0;
        std::printf("run  seconds  result  VmRSS MiB\n");
        for (int run = 1; run <= runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            NetvaneTestAccess::click(window);
            bool ended = pages->currentIndex() == 1;
            // Over when the start page is back and the engine is gone.
            ended = ended
                && QTest::qWaitFor(
                        [&] {
                            return pages->currentIndex() == 0
                                && engine.state() == QProcess::NotRunning;
                        },
                        kRunTimeoutMs);
            const qint64 elapsed = clock.elapsed();
            const bool complete = ended && toastTexts(window).isEmpty();
            if (!complete)
                ++failures;
            // Let deferred deletions and queued signals of the run settle.
            QTest::qWait(100);
            const long rss = residentKiB();
            if (run == kFirstMeasuredRun)
                rssFirst = rss;
            if (run == kMiddleRun)
                rssMiddle = rss;
            if (run == runs)
                rssLast = rss;
            if (run > kFirstMeasuredRun)
                measuredMs += elapsed;
            std::printf("%3d  %7.1f  %-6s  %9.1f\n", run, elapsed / 1000.0,
                        !ended         ? "stuck"
                            : complete ? "ok"
                                       : "toast",
                        mib(rss));
            std::fflush(stdout);
            if (!ended)
                break;
        }
        const double growth = mib(rssLast - rssFirst);
        std::printf("\nruns: %d, incomplete: %d\n", runs, failures);
        std::printf("VmRSS after run %d: %.1f MiB\n", kFirstMeasuredRun, mib(rssFirst));
        if (runs >= kMiddleRun)
            std::printf("VmRSS after run %d: %.1f MiB\n", kMiddleRun, mib(rssMiddle));
        std::printf("VmRSS after run %d: %.1f MiB\n", runs, mib(rssLast));
        std::printf("growth from run %d to run %d: %.2f MiB (goal: under %.0f MiB)\n",
                    kFirstMeasuredRun, runs, growth, kGrowthLimitMiB);
        std::printf("time per run (runs %d-%d): %.1f s\n", kFirstMeasuredRun + 1, runs,
                    measuredMs / 1000.0 / (runs - kFirstMeasuredRun));
        if (growth >= kGrowthLimitMiB)
            ++failures;
    }
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/speed_test_result"))
        .removeRecursively();
    return failures == 0 ? 0 : 1;
}
