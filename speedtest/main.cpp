// speedtest: the Netvane measuring engine.

#include "commandline.h"
#include "curlglobal.h"
#include "engineerror.h"
#include "historycommand.h"
#include "humanoutput.h"
#include "jsonoutput.h"
#include "speedtestrun.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#ifdef _WIN32
#include "widetext.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

#include <shellapi.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {

// main()'s arguments come in the ANSI code page, which cannot spell every
// folder name a user may pass; the wide command line can, so it is read
// again and kept as UTF-8 like all other text.
std::vector<std::string> utf8Arguments(int argc, char **argv)
{
    std::vector<std::string> out;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide && count == argc) {
        for (int i = 0; i < count; ++i)
            out.push_back(WideText::toUtf8(wide[i]));
    } else {
        out.assign(argv, argv + argc);
    }
    if (wide)
        LocalFree(wide);
    return out;
}

} // namespace
#endif

int main(int argc, char **argv)
{
#ifdef _WIN32
    const std::vector<std::string> arguments = utf8Arguments(argc, argv);
    std::vector<char *> argumentPointers;
    for (const std::string &argument : arguments)
        argumentPointers.push_back(const_cast<char *>(argument.c_str()));
    argumentPointers.push_back(nullptr);
    argv = argumentPointers.data();
    // The console shows our UTF-8 as it is; a pipe (the window reading JSON
    // lines) gets the bytes unchanged, without "\r" added to each line.
    SetConsoleOutputCP(CP_UTF8);
    if (CommandLine::wantsJson(argc, argv))
        _setmode(_fileno(stdout), _O_BINARY);
#endif
    const char *environmentUrl = std::getenv("NETVANE_SETTINGS_URL");
    Options options;
    try {
        options = CommandLine::parse(argc, argv, environmentUrl ? environmentUrl : "");
    } catch (const EngineError &failure) {
        if (CommandLine::wantsJson(argc, argv))
            JsonOutput(std::cout, false).error(failure);
        else
            std::cerr << "speedtest: " << failure.message() << "\n";
        return failure.exitCode();
    }
    if (options.action == Options::Action::Print) {
        std::cout << options.printText;
        return 0;
    }
    if (options.action == Options::Action::History) {
        try {
            HistoryCommand::run(options, std::cout);
        } catch (const EngineError &failure) {
            std::cerr << "speedtest: " << failure.message() << "\n";
            return failure.exitCode();
        }
        return 0;
    }

    std::unique_ptr<Output> output;
    if (options.format == Options::Format::Json)
        output = std::make_unique<JsonOutput>(std::cout, options.progress);
    else
        output = std::make_unique<HumanOutput>(std::cout, std::cerr, options.unit,
                                               options.progress && isatty(fileno(stdout)));
    for (const std::string &warning : options.warnings)
        output->warning(warning);

    try {
        CurlGlobal curl;
        SpeedTestRun run(options, *output);
        if (options.action == Options::Action::ListServers)
            run.listServers();
        else
            run.measure();
    } catch (const EngineError &failure) {
        output->error(failure);
        return failure.exitCode();
    } catch (const std::exception &failure) {
        const EngineError internal(EngineError::Kind::Internal, failure.what());
        output->error(internal);
        return internal.exitCode();
    }
    return 0;
}
