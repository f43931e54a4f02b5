#pragma once

#include "historyrun.h"

#include <vector>

class HistoryStatement;

// The history's tables, how each version of them came from the one
// before, and how a run maps to a row.
class HistorySchema
{
public:
    // The version this engine writes (SQLite's user_version).
    static int version();
    // SQL that takes a database from version i to i + 1, for each i.
    static const std::vector<const char *> &migrations();

    static const char *insertSql();
    // Every column of a run, in the order read() expects.
    static const char *columns();
    static void bind(HistoryStatement &insert, const HistoryRun &run);
    static HistoryRun read(const HistoryStatement &select);
};
