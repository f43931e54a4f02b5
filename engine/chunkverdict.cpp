#include "engine/chunkverdict.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

ChunkVerdict judgeChunk(const QString &chunk)
{
    ChunkVerdict verdict;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(chunk.toUtf8(), &error);
    // Two objects in one chunk, or part of one, fail here and are lost whole.
    if (doc.isNull() || doc.isEmpty() || error.error != QJsonParseError::NoError)
        return verdict;
    verdict.passes = true;

    if (doc.isObject()) {
        const QJsonObject obj = doc.object();
        if (obj.contains(QLatin1String("type"))) {
            verdict.typed = true;
            // A type that is not a string reads as empty text.
            verdict.type = obj.value(QLatin1String("type")).toString().toLower();
        }
    }
    return verdict;
}
