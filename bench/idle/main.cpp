// The idle window against a bare QMainWindow, side by side in one run: CPU
// time per minute and resident memory of each, on a real X server (Xvfb,
// started here unless DISPLAY names one). A third process shows the window
// and then minimises it, which must cost nothing at all. A fourth is the
// floor for the button's pulse: the bare window with the pulse's clock,
// repainting one pixel where the button repaints its ring.
//
//   bench_idle [seconds] [--against OTHER]
//       seconds   measure for that long (default 60)
//       OTHER     another build's bench_idle: its window is measured too,
//                 in the same run
//
// Each case runs in a process of its own (this program, started again with
// --child CASE), so the figures are the processes' own and nothing else's.
#include "app/netvane.h"
#include "app/startup.h"
#include "widgets/wavebuttongeometry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int kDefaultSeconds = 60;
// A window settles within this long: its start-up work, the server list
// request failing and its toast fading (5 s shown, 1 s fade).
const int kSettleSeconds = 10;
const int kStartTimeoutMs = 30000;
const double kCpuGoalPercent = 0.3;
const double kRssGoalRatio = 1.3;

struct Case
{
    const char *name;
    const char *label;
};

const Case kCases[] = {
    { "bare", "bare QMainWindow" },
    { "ticking", "bare + pulse, 1-pixel paints" },
    { "window", "Netvane window" },
    { "minimised", "Netvane window, minimised" },
};

// The least the pulse can cost: its clock, its rest and its repaints on the
// same steps as the button's, each painting one pixel.
class TickingWidget : public QWidget
{
public:
    explicit TickingWidget(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_pause.setSingleShot(true);
        connect(&m_pause, &QTimer::timeout, &m_timer, qOverload<>(&QTimer::start));
        connect(&m_timer, &QTimer::timeout, this, &TickingWidget::step);
        m_timer.start(kWaveStepMs);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, 1, 1, QColor(28, 191, 255, m_alpha));
    }

private:
    void step()
    {
        const int before = m_alpha;
        if (advanceWavePulse(m_radius, m_alpha, kBase + kWavePulseReach, kBase)) {
            m_timer.stop();
            m_pause.start(kWavePauseMs);
        }
        if (before > 0 || m_alpha > 0)
            repaint(0, 0, 1, 1);
    }

    static constexpr double kBase = 60;
    QTimer m_timer;
    QTimer m_pause;
    double m_radius = kBase;
    int m_alpha = kWaveStartAlpha;
};

// The window as the program opens it: fonts, translator, icon, then shown.
int runChild(int argc, char *argv[], const QByteArray &which)
{
    addBundledPluginPath(argv[0]);
    QApplication app(argc, argv);
    std::unique_ptr<QMainWindow> window;
    if (which == "bare" || which == "ticking") {
        window = std::make_unique<QMainWindow>();
        window->resize(450, 576);
        if (which == "ticking")
            window->setCentralWidget(new TickingWidget(window.get()));
    } else {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/Netvane/images/speedtest.ico")));
        registerApplicationFonts();
        installLocaleTranslator();
        window = std::make_unique<Netvane>();
    }
    window->show();
    if (which == "minimised")
        QTimer::singleShot(1000, window.get(), &QWidget::showMinimized);
    // Tells the driver the window is up.
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}

// utime + stime of a process, in seconds; every thread, living or ended.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces; the fields after it do not.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the whole line; the list starts at field 3.
    const long ticks = fields.value(11).toLong() + fields.value(12).toLong();
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

// The machine's load, for reading the figures: on a busy machine every
// wake-up costs more.
QByteArray loadAverage()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly))
        return QByteArray("?");
    return loadavg.readAll().split(' ').mid(0, 3).join(' ');
}

// The process's resident set in KiB.
long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Starts Xvfb on a free display; returns its name, empty on failure.
QString startXvfb(QProcess &xvfb)
{
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp") });
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb.start();
    if (!xvfb.waitForStarted(kStartTimeoutMs))
        return QString();
    QElapsedTimer waited;
    waited.start();
    while (!xvfb.canReadLine() && waited.elapsed() < kStartTimeoutMs) {
        if (!xvfb.waitForReadyRead(kStartTimeoutMs - int(waited.elapsed())))
            break;
    }
    const QByteArray number = xvfb.readLine().trimmed();
    return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv, argv[2]);

    QCoreApplication app(argc, argv);
    int seconds = kDefaultSeconds;
    QString against;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--against" && i + 1 < argc)
            against = QString::fromLocal8Bit(argv[++i]);
        else if ((seconds = arg.toInt()) <= 0)
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: bench_idle [seconds] [--against OTHER]\n");
        return 2;
    }
    // Each process: the program that runs it, the case and its label.
    struct Run
    {
        QString program;
        QByteArray name;
        QByteArray label;
    };
    std::vector<Run> runs;
    for (const Case &c : kCases)
        runs.push_back({ QCoreApplication::applicationFilePath(), c.name, c.label });
    if (!against.isEmpty())
        runs.push_back({ against, "window", "Netvane window, other build" });

    QProcess xvfb;
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        display = startXvfb(xvfb);
        if (display.isEmpty()) {
            std::fprintf(stderr, "bench_idle: could not start Xvfb (apt-get install xvfb)\n");
            return 1;
        }
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    // Nothing listens there: the server list fails at once, as it does for
    // a user without a network, and the window is otherwise the same.
    env.insert(QStringLiteral("NETVANE_SETTINGS_URL"),
               QStringLiteral("http://127.0.0.1:9/client/"));

    std::vector<std::unique_ptr<QProcess>> children;
    bool started = true;
    for (const Run &run : runs) {
        auto child = std::make_unique<QProcess>();
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::SeparateChannels);
        child->setProgram(run.program);
        child->setArguments({ QStringLiteral("--child"), QString::fromLatin1(run.name) });
        child->start();
        if (!child->waitForStarted(kStartTimeoutMs) || !child->waitForReadyRead(kStartTimeoutMs)
            || !child->readAll().contains("ready")) {
            std::fprintf(stderr, "bench_idle: the %s did not come up\n", run.label.constData());
            started = false;
        }
        children.push_back(std::move(child));
    }

    int status = 0;
    if (started) {
        std::printf("display %s: settling for %d s, then measuring for %d s\n", qPrintable(display),
                    kSettleSeconds, seconds);
        std::fflush(stdout);
        QThread::sleep(kSettleSeconds);
        std::vector<double> before;
        for (const auto &child : children)
            before.push_back(cpuSeconds(child->processId()));
        const QByteArray loadBefore = loadAverage();
        QElapsedTimer measured;
        measured.start();
        QThread::sleep(seconds);
        const double elapsed = measured.elapsed() / 1000.0;
        std::printf("load average %s before, %s after\n", loadBefore.constData(),
                    loadAverage().constData());

        std::printf("%-30s %14s %9s %10s\n", "", "CPU % of a core", "RSS MiB", "RSS / bare");
        long bareRss = 0;
        double windowCpu = 0;
        double windowRatio = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            const qint64 pid = children[i]->processId();
            const double cpu = (cpuSeconds(pid) - before[i]) / elapsed * 100.0;
            const long rss = residentKiB(pid);
            if (i == 0)
                bareRss = rss;
            const double ratio = bareRss > 0 ? double(rss) / double(bareRss) : 0.0;
            if (runs[i].name == "window"
                && runs[i].program == QCoreApplication::applicationFilePath()) {
                windowCpu = cpu;
                windowRatio = ratio;
            }
            std::printf("%-30s %14.3f %9.1f %10.2f\n", runs[i].label.constData(), cpu, rss / 1024.0,
                        ratio);
        }
        const bool met = windowCpu <= kCpuGoalPercent && windowRatio <= kRssGoalRatio;
        std::printf("goal: window idle <= %.1f %% of a core and RSS <= %.1f x bare: %s\n",
                    kCpuGoalPercent, kRssGoalRatio, met ? "met" : "NOT met");
    } else {
        status = 1;
    }

    for (const auto &child : children)
        stop(*child);
    stop(xvfb);
    return status;
}
