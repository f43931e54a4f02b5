#pragma once

#include "options.h"

#include <string>

// Reads the command line. Throws EngineError (usage) for a bad or missing
// argument; help and version come back as Action::Print.
class CommandLine
{
public:
    // `environmentUrl` is the value of NETVANE_SETTINGS_URL, empty if unset.
    static Options parse(int argc, const char *const *argv, const std::string &environmentUrl);
    static bool validSettingsUrl(const std::string &url);
    // True when the arguments ask for JSON, judged before parsing so even a
    // usage error can be reported in the format the caller reads.
    static bool wantsJson(int argc, const char *const *argv);
};
