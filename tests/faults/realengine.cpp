/*
 * Points the window's engine copy at a shell wrapper that execs the real engine taken from the
 * application's resources. The binary is copied once into the window's temporary folder and made
 * owner-readable and executable. Failures of the copy or the permission change return false;
 * otherwise the result of writeScript is returned.
 */
#include "realengine.h"

#include "testrun/netvanetestaccess.h"

#include <QFile>

bool useRealEngine(Netvane &window, const QByteArray &durationSeconds)
{
    const QString folder = NetvaneTestAccess::tempPath(window);
#ifdef Q_OS_WIN
    const QString resource = QStringLiteral(":/netvaneapp/speedtest/speedtest.exe");
#else
    const QString resource = QStringLiteral(":/netvaneapp/speedtest/speedtest");
#endif
    const QString engine = folder + QStringLiteral("/engine");
    // An engine file already present is reused, so repeated calls skip the copy.
    if (!QFile::exists(engine)) {
        if (!QFile::copy(resource, engine)
            || !QFile::setPermissions(engine, QFileDevice::ReadOwner | QFileDevice::ExeOwner))
            return false;
    }
    // exec: the window's process is the engine itself, so killing it kills
    // the engine.
    return writeScript(engineCopyPath(window),
                       "exec '" + engine.toUtf8() + "' \"$@\" --duration " + durationSeconds
                           + " --report-dir '" + folder.toUtf8() + "/reports'");
}
