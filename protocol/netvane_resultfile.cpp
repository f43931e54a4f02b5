// Keeping the day's result beside the program.
#include "app/netvane.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtGlobal>

void Netvane::saveTestResult(const QJsonObject &result)
{
    const QString date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    const QString path = QStringLiteral("%1/speed_test_result/%2_result.json")
                             .arg(QCoreApplication::applicationDirPath(), date);
    // A folder that cannot be made shows up as a file that cannot be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());

    // The day's file is replaced as a whole: a crash or a full disk leaves
    // the previous file, never a truncated one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QMessageLogger().warning("Couldn't open save file.");
        return;
    }
    file.write(QJsonDocument(result).toJson(QJsonDocument::Compact));
    if (!file.commit())
        QMessageLogger().warning("Couldn't save the test result to %s: %s", qUtf8Printable(path),
                                 qUtf8Printable(file.errorString()));
}
