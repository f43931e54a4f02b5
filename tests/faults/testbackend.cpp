#include "testbackend.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtGlobal>

namespace {

// The fault tests keep to these ports; the shared back end of the other
// tests lies elsewhere.
const int kFirstPort = 28500;
const int kLastPort = 28599;
const int kPortsPerBackend = 4;
const int kStartAttempts = 6;
const int kControlTimeoutMs = 60000;

QString controlScript()
{
    return QStringLiteral(NETVANE_SOURCE_DIR "/backend/ctl");
}

} // namespace

TestBackend::TestBackend(int firstPort)
    : m_firstPort(firstPort)
{ }

TestBackend::~TestBackend()
{
    if (m_running)
        stop();
}

int TestBackend::portFromEnvironment(int fallback)
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("NETVANE_FAULT_PORT", &ok);
    return ok ? port : fallback;
}

bool TestBackend::start()
{
    if (!m_state.isValid()) {
        m_error = QStringLiteral("no temporary folder for the back end's state");
        return false;
    }
    // Another program may hold a port; the next group of four is tried then.
    const int groups = (kLastPort - kFirstPort + 1) / kPortsPerBackend;
    const int firstGroup = qBound(0, (m_firstPort - kFirstPort) / kPortsPerBackend, groups - 1);
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        const int port = kFirstPort + (firstGroup + attempt) % groups * kPortsPerBackend;
        if (runControl({ QStringLiteral("start"), QStringLiteral("--port"), QString::number(port),
                         QStringLiteral("--state"), m_state.path() })) {
            m_port = port;
            m_running = true;
            watchOwner();
            return true;
        }
    }
    return false;
}

bool TestBackend::stop()
{
    const bool stopped
        = runControl({ QStringLiteral("stop"), QStringLiteral("--state"), m_state.path() });
    if (stopped)
        m_running = false;
    return stopped;
}

QString TestBackend::settingsUrl() const
{
    if (m_port == 0)
        return QString();
    return QStringLiteral("http://127.0.0.1:%1/client/").arg(m_port);
}

void TestBackend::watchOwner()
{
    // nginx runs on as a daemon. A test that is killed (a timeout, a crash)
    // never gets to stop it or to remove its state, so a watcher does once
    // the test's process is gone; after a stop the pid file is gone, and the
    // watcher with it.
    const QString script = QStringLiteral(
        "while kill -0 \"$1\" 2>/dev/null && [ -f \"$2/nginx.pid\" ]; do sleep 1; done\n"
        "if [ -f \"$2/nginx.pid\" ]; then \"$3\" stop --state \"$2\"; rm -rf \"$2\"; fi");
    QProcess watcher;
    watcher.setProgram(QStringLiteral("/bin/sh"));
    watcher.setArguments({ QStringLiteral("-c"), script, QStringLiteral("watcher"),
                           QString::number(QCoreApplication::applicationPid()), m_state.path(),
                           controlScript() });
    watcher.setStandardInputFile(QProcess::nullDevice());
    watcher.setStandardOutputFile(QProcess::nullDevice());
    watcher.setStandardErrorFile(QProcess::nullDevice());
    watcher.startDetached();
}

QString TestBackend::errorText() const
{
    return m_error;
}

bool TestBackend::runControl(const QStringList &arguments)
{
    QProcess control;
    control.start(controlScript(), arguments);
    if (!control.waitForFinished(kControlTimeoutMs)) {
        control.kill();
        control.waitForFinished();
        m_error = QStringLiteral("backend/ctl %1 did not finish").arg(arguments.first());
        return false;
    }
    if (control.exitStatus() != QProcess::NormalExit || control.exitCode() != 0) {
        m_error = QString::fromLocal8Bit(control.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}
