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
    // commit() takes no notice of a write that fails only when the buffer
    // is flushed, as on a full disk, and would put the cut-off file in place
    // of the previous one; flushing first catches it.
    const QByteArray bytes = QJsonDocument(result).toJson(QJsonDocument::Compact);
    QString error;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        error = file.errorString();
        file.cancelWriting();
    }
    if (!file.commit())
        QMessageLogger().warning("Couldn't save the test result to %s: %s", qUtf8Printable(path),
                                 qUtf8Printable(error.isEmpty() ? file.errorString() : error));
}
