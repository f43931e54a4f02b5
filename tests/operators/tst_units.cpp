// Units of the operator-facing parts of the engine: which server the
// automatic pick takes, and the line shown when a server refuses a request.

#include "httprefusal.h"
#include "serverpicker.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Medians = std::vector<std::optional<double>>;

// medians lists one value per server in list order, with nullopt for a server that did not answer.
// expected is the index of the pick, or nullopt when no server can be picked.
struct PickCase
{
    const char *name;
    Medians medians;
    std::optional<size_t> expected;
};

class ServerPick : public ::testing::TestWithParam<PickCase>
{
};

TEST_P(ServerPick, LowestWinsTiesGoToTheFirstListed)
{
    EXPECT_EQ(ServerPicker::choose(GetParam().medians), GetParam().expected);
}

// Worked through: 3.0 is within 1 of 3.9, so the first server stays. 48 is within a tenth of 52
// (5.2), so the first stays again. 4.0 against 20.0 is neither, so index 1 wins. Leading nullopt
// values are passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerPick,
    ::testing::Values(
        // Loopback servers differ by noise: the first listed wins, wherever
        // the lowest sample fell.
        PickCase { "LoopbackNoise", { 0.31, 0.12, 0.09 }, 0 },
        PickCase { "TieWithinAMillisecond", { 3.9, 3.0, 5.0 }, 0 },
        PickCase { "TieWithinATenth", { 52.0, 60.0, 48.0 }, 0 },
        PickCase { "ClearlyFasterLaterServer", { 20.0, 4.0, 4.5 }, 1 },
        PickCase { "SilentServersSkipped", { std::nullopt, 8.0, 7.5 }, 1 },
        PickCase { "OnlyTheLastAnswered", { std::nullopt, std::nullopt, 90.0 }, 2 },
        PickCase { "NoneAnswered", { std::nullopt, std::nullopt }, std::nullopt },
        PickCase { "EmptyList", {}, std::nullopt }),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusalCase
{
    long status;
    const char *request;
    const char *expected;
};

class Refusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(Refusal, NamesTheLimit)
{
    // The produced text is compared in full, not searched for a substring.
    EXPECT_EQ(HttpRefusal::message(GetParam().status, GetParam().request), GetParam().expected);
}

// Statuses 429, 503, 413, 408 and 404 each have their own wording. 500 and 301 get the general
// "answered HTTP n to request" form.
INSTANTIATE_TEST_SUITE_P(
    Statuses, Refusal,
    ::testing::Values(
        RefusalCase { 429, "download",
                      "the server refused the download: too many connections from this address "
                      "(HTTP 429)" },
        RefusalCase { 503, "upload",
                      "the server refused the upload: it is busy or limits this address (HTTP "
                      "503)" },
        RefusalCase { 413, "upload",
                      "the server refused the upload: the body is larger than it accepts (HTTP "
                      "413)" },
        RefusalCase { 408, "upload",
                      "the server cut the upload off: it arrived too slowly (HTTP 408)" },
        RefusalCase { 404, "download",
                      "the server does not offer the download endpoint (HTTP 404)" },
        RefusalCase { 500, "download", "the server answered HTTP 500 to download" },
        RefusalCase { 301, "upload", "the server answered HTTP 301 to upload" }));

} // namespace
