// linkemu_pump: the user-space link emulator's frame pump. Joins two TAP
// devices (each in its own network namespace) through a link with, per
// direction, a rate, a one-way delay, a tail-drop queue and random loss.
// bench/linkemu/linkemu sets up the namespaces and runs it.

#include "linkdirection.h"
#include "pump.h"
#include "tapdevice.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sys/prctl.h>

namespace {

// "NETNS/INTERFACE" into its two halves.
std::pair<std::string, std::string> splitEnd(const std::string &end)
{
    const auto slash = end.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == end.size())
        throw std::runtime_error("a TAP end is NETNS/INTERFACE, got '" + end + "'");
    return { end.substr(0, slash), end.substr(slash + 1) };
}

void addDirection(CLI::App &app, const std::string &suffix, LinkSettings &settings)
{
    app.add_option("--rate-" + suffix, settings.rateMbit, "rate in Mbit/s of frame bytes (0: none)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--delay-" + suffix, settings.delayMs, "one-way delay in ms")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--queue-" + suffix, settings.queueMs, "tail-drop queue in ms at the rate")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--loss-" + suffix, settings.loss, "chance of losing a frame, 0..1")
        ->check(CLI::Range(0.0, 1.0));
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app("Frame pump of the Netvane link emulator (run by bench/linkemu/linkemu)");
    std::string endA;
    std::string endB;
    std::string statsPath;
    LinkSettings aToB;
    LinkSettings bToA;
    double spinUs = 0;
    uint64_t seed = 1;
    app.add_option("--a", endA, "first TAP end, NETNS/INTERFACE")->required();
    app.add_option("--b", endB, "second TAP end, NETNS/INTERFACE")->required();
    addDirection(app, "ab", aToB);
    addDirection(app, "ba", bToA);
    app.add_option("--stats", statsPath,
                   "statistics file (JSON), written at start, on SIGUSR1 and at exit");
    app.add_option("--spin-us", spinUs, "busy-wait this long before each delivery")
        ->check(CLI::Range(0.0, 1000.0));
    app.add_option("--seed", seed, "seed of the loss draws");
    CLI11_PARSE(app, argc, argv);

    try {
        // Timer wake-ups as close to the deadline as the kernel can make them.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        const auto [nsA, ifA] = splitEnd(endA);
        const auto [nsB, ifB] = splitEnd(endB);
        const TapDevice a(nsA, ifA);
        const TapDevice b(nsB, ifB);
        LinkDirection forward("ab", aToB, seed);
        LinkDirection backward("ba", bToA, seed + 1);
        Pump pump(a, b, forward, backward, statsPath, static_cast<int64_t>(spinUs * 1000));
        pump.run();
        pump.writeStats();
        std::cout << "{" << forward.statsJson() << "," << backward.statsJson() << "}" << std::endl;
    } catch (const std::exception &failure) {
        std::cerr << "linkemu_pump: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
