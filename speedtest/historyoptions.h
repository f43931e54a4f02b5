#pragma once

#include <cstddef>
#include <string>

// What `speedtest history` was asked for.
struct HistoryOptions
{
    enum class Format { Table, Csv, Json };

    Format format = Format::Table;
    size_t limit = 0; // the latest N runs; 0: all
    std::string sinceUtc; // ISO-8601 UTC lower bound; empty: from the first run
    bool clear = false;
};
