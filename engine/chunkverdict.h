#pragma once

#include <QString>

// What the message thread makes of one chunk of engine output.
struct ChunkVerdict
{
    // The chunk is exactly one JSON document, so the window gets it.
    bool passes = false;
    // The document is an object with a "type" member.
    bool typed = false;
    // That member lower-cased; empty when its value is not a string.
    QString type;
};

// Pure, so the filter can be tested and fuzzed without the thread.
ChunkVerdict judgeChunk(const QString &chunk);
