/*
 * Turns the program's arguments into Options. wantsJson scans the raw arguments before any
 * parsing, while parse builds a CLI11 app whose options fill locals and Options fields. After
 * parsing, parse converts the strings and checks combinations CLI11 cannot express. It then
 * chooses the settings URL: the flag first, then the environment value, then the built-in default.
 * Help and version come back as text to print, and every other parse failure becomes a usage
 * EngineError.
 */
#include "commandline.h"

#include "engineerror.h"
#include "historycommandline.h"
#include "netvaneconfig.h"
#include "serverlist.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace {

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

bool CommandLine::validSettingsUrl(const std::string &url)
{
    const bool scheme = startsWith(url, "http://") || startsWith(url, "https://");
    // If there is no "//", find returns npos and adding 2 wraps around to 1, but scheme is already
    // false in that case.
    const size_t hostStart = url.find("//") + 2;
    return scheme && endsWith(url, "/client/") && url.find_first_of("?# ") == std::string::npos
        && url.find('/', hostStart) > hostStart;
}

bool CommandLine::wantsJson(int argc, const char *const *argv)
{
    // Index 0 is the program name, so scanning starts at 1.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "history")
            break; // its --format is its own, and its errors go to standard error
        // Covers "-f json" and "--format json" given as two arguments; the next test covers the
        // joined forms.
        if ((arg == "-f" || arg == "--format") && i + 1 < argc
            && std::string(argv[i + 1]) == "json")
            return true;
        if (arg == "-fjson" || arg == "--format=json")
            return true;
    }
    return false;
}

Options CommandLine::parse(int argc, const char *const *argv, const std::string &environmentUrl)
{
    Options options;
    std::string unit = "Mbps";
    std::string format = "human";
    std::string progress = "yes";
    std::string settingsUrl;
    bool list = false;
    bool only4 = false;
    bool only6 = false;

    CLI::App app("Measures latency, download and upload against a Netvane server.", "speedtest");
    app.set_version_flag("--version", std::string("speedtest ") + NETVANE_VERSION);
    app.add_option("-u,--unit", unit,
                   "Unit for readable output: bps, kbps, Mbps, Gbps, B/s, kB/s, "
                   "MB/s, GB/s (JSON is always in bytes per second)")
        ->capture_default_str();
    app.add_option("-f,--format", format, "Output format")
        ->check(CLI::IsMember({ "human", "json" }))
        ->capture_default_str();
    app.add_option("-p,--progress", progress, "Report progress while measuring")
        ->check(CLI::IsMember({ "yes", "no" }))
        ->capture_default_str();
    app.add_option("-s,--server-id", options.serverId, "Server id from the server list");
    app.add_flag("-L,--servers", list, "List the servers and exit");
    app.add_option("--host", options.host, "Test one server directly (ADDRESS:PORT)");
    app.add_option("--settings-url", settingsUrl,
                   "Base URL of the settings service, ending in /client/ (default: "
                   "$NETVANE_SETTINGS_URL, else " NETVANE_DEFAULT_SETTINGS_URL ")");
    app.add_option("--duration", options.durationSeconds,
                   "Longest time per phase, in seconds (a download adds its request's round trip)")
        ->check(CLI::Range(0.5, 300.0))
        ->capture_default_str();
    auto *v4 = app.add_flag("-4", only4, "Use IPv4 only");
    auto *v6 = app.add_flag("-6", only6, "Use IPv6 only");
    // Giving both -4 and -6 makes parse throw a ParseError, so at most one of only4 and only6 is
    // set below.
    v4->excludes(v6);
    app.add_option("--report-dir", options.reportDir,
                   "Folder for the HTML result page (default: the user's data folder)");
    HistoryCommandLine::add(app, options);

    try {
        // CLI11 reports --help and --version by throwing CLI::Success and a bad argument by
        // throwing ParseError. Range and IsMember failures arrive as ParseError too.
        app.parse(argc, argv);
    } catch (const CLI::Success &done) {
        // --help or --version
        std::ostringstream out;
        std::ostringstream err;
        // Writing into string streams keeps the text from going to the console, so the caller
        // decides where it is printed.
        app.exit(done, out, err);
        options.action = Options::Action::Print;
        options.printText = out.str() + err.str();
        return options;
    } catch (const CLI::ParseError &failure) {
        throw EngineError(EngineError::Kind::Usage,
                          std::string(failure.what()) + " (run with --help for usage)");
    }

    options.unit = Unit::parse(unit);
    options.format = format == "json" ? Options::Format::Json : Options::Format::Human;
    options.progress = progress == "yes";
    if (only4)
        options.ipResolve = CURL_IPRESOLVE_V4;
    if (only6)
        options.ipResolve = CURL_IPRESOLVE_V6;
    if (list)
        options.action = Options::Action::ListServers;
    if (!options.host.empty()) {
        if (!options.serverId.empty())
            throw EngineError(EngineError::Kind::Usage, "give either -s or --host, not both");
        // Called only for the checks it makes on the form of ADDRESS:PORT; its result is
        // discarded.
        ServerList::fromHost(options.host); // checks the form
    }
    // count is nonzero whenever -s appeared, so `-s ""` is caught here even though the value is
    // empty.
    if (app.count("-s") && options.serverId.empty())
        throw EngineError(EngineError::Kind::Usage, "-s needs a server id");

    // A bad --settings-url is a usage error, while a bad environment value only adds a warning and
    // falls back to the default.
    if (!settingsUrl.empty()) {
        if (!validSettingsUrl(settingsUrl)) {
            throw EngineError(EngineError::Kind::Usage,
                              "--settings-url must be an http(s) URL ending in /client/, got '"
                                  + settingsUrl + "'");
        }
        options.settingsUrl = settingsUrl;
    } else if (!environmentUrl.empty() && validSettingsUrl(environmentUrl)) {
        options.settingsUrl = environmentUrl;
    } else {
        if (!environmentUrl.empty()) {
            options.warnings.push_back("NETVANE_SETTINGS_URL='" + environmentUrl
                                       + "' is not an http(s) URL ending in /client/; using "
                                       + NETVANE_DEFAULT_SETTINGS_URL);
        }
        options.settingsUrl = NETVANE_DEFAULT_SETTINGS_URL;
    }
    return options;
}
