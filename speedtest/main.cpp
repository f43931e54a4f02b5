// speedtest: the Netvane measuring engine.

#include "commandline.h"
#include "curlglobal.h"
#include "engineerror.h"
#include "humanoutput.h"
#include "jsonoutput.h"
#include "speedtestrun.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

int main(int argc, char **argv)
{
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
