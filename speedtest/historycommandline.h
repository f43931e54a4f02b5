#pragma once

#include "options.h"

namespace CLI {
class App;
}

// The `history` subcommand's options, kept apart from the measuring ones.
class HistoryCommandLine
{
public:
    // Adds `history` to `app`; parsing it fills `options` (which must
    // outlive the parse) and sets its action to History.
    static void add(CLI::App &app, Options &options);
};
