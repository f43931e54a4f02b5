#pragma once

#include "historyoptions.h"
#include "unit.h"

#include <curl/curl.h>

#include <string>
#include <vector>

// What the command line asked for.
struct Options
{
    enum class Format { Human, Json };
    enum class Action { Measure, ListServers, Print, History };

    Action action = Action::Measure;
    std::string printText; // help or version, for Action::Print
    Format format = Format::Human;
    bool progress = true;
    Unit unit;
    std::string serverId;
    std::string host;
    std::string settingsUrl;
    double durationSeconds = 10.0;
    long ipResolve = CURL_IPRESOLVE_WHATEVER;
    std::string reportDir;
    std::string historyFile; // empty: the user's data folder
    HistoryOptions history;
    std::vector<std::string> warnings;
};
