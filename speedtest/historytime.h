#pragma once

#include <optional>
#include <string>

// Times in the history: stored as ISO-8601 UTC text (which sorts like the
// times it names), shown to a person in local time.
class HistoryTime
{
public:
    // A --since argument as the ISO-8601 UTC bound it names: YYYY-MM-DD
    // (local midnight), YYYY-MM-DDTHH:MM[:SS] (local, 'T' or a space), or
    // either of them ending in 'Z' (UTC). Empty when it is none of those.
    static std::optional<std::string> sinceBound(const std::string &text);
    // "2024-05-01T12:34:56.789Z" as "2024-05-01 14:34" in local time; the
    // text as it stands when it is not such a time.
    static std::string local(const std::string &isoUtc);
    // "2024-05-01T12:34:56.789Z" as "2024-05-01 12:34".
    static std::string shortUtc(const std::string &isoUtc);
};
