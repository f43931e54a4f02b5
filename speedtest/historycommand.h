#pragma once

#include "options.h"

#include <ostream>

// `speedtest history`: the recorded runs as a table for a person, CSV for a
// spreadsheet or JSON lines for a script; or, with --clear --yes, none.
class HistoryCommand
{
public:
    // Throws EngineError (internal) when the database cannot be read.
    static void run(const Options &options, std::ostream &out);
};
