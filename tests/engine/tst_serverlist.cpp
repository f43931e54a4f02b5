/*
 * Tests the server-list XML reader, the settings URL builder, locale zone choice, lookup by id and
 * the whoami answer parser. Bad or over-deep XML and unknown ids must throw EngineError of kind
 * ServerList. The whoami parser instead reports failure by its return value, and the tests expect
 * the answer to stay unchanged when it fails.
 */
#include "engineerror.h"
#include "serverlist.h"
#include "whoamianswer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ServerListParse, GroupsEntriesAndAttributes)
{
    // The document mixes in a prolog, comments, a server outside any servers group, two groups, an
    // entry element, a nested child, an upper-case ID attribute, entity and character references
    // and a host with no port. Only ids 1, 2 and 3 should survive.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- operators edit this file -->
<settings>
  <other><server id="0" host="127.0.0.1:1"/></other>
  <servers>
    <!-- first group -->
    <server id="1" name="Lab &amp; Co" country="Local" sponsor="&#32593;&#x98CE;" cc="LO" host="127.0.0.1:18081"/>
    <server id="2" host="[::1]:18082"></server>
  </servers>
  <servers>
    <entry id="3" host="example.org:8080" ID="ignored"><nested id="9" host="h:1"/></entry>
    <server id="4" host="no-port"/>
  </servers>
</settings>)";
    const std::vector<Server> servers = ServerList::parse(xml);
    // ASSERT stops the test before the indexing below runs on a short vector.
    ASSERT_EQ(servers.size(), 3u) << "only children of <servers>, and only those with a host";
    EXPECT_EQ(servers[0].id, "1");
    EXPECT_EQ(servers[0].name, "Lab & Co");
    EXPECT_EQ(servers[0].sponsor, "\xE7\xBD\x91\xE9\xA3\x8E"); // 网风
    EXPECT_EQ(servers[0].address, "127.0.0.1");
    EXPECT_EQ(servers[0].port, 18081);
    EXPECT_EQ(servers[0].baseUrl(), "http://127.0.0.1:18081/speedtest/");
    // The brackets are stripped from the address and put back by baseUrl.
    EXPECT_EQ(servers[1].address, "::1");
    EXPECT_EQ(servers[1].baseUrl(), "http://[::1]:18082/speedtest/");
    EXPECT_EQ(servers[2].id, "3");
    EXPECT_EQ(servers[2].address, "example.org");
}

class MalformedList : public ::testing::TestWithParam<const char *>
{
};

TEST_P(MalformedList, IsAServerListError)
{
    try {
        ServerList::parse(GetParam());
        FAIL() << "accepted";
    } catch (const EngineError &error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::ServerList);
        EXPECT_EQ(error.exitCode(), 3);
    }
}

// In order, the inputs are: empty, not XML, unclosed, a mismatched close, an unquoted value, a
// duplicate attribute, an unknown entity, two roots and an unterminated comment.
INSTANTIATE_TEST_SUITE_P(ServerListParse, MalformedList,
                         ::testing::Values("", "null", "<settings>", "<a></b>",
                                           "<a><servers><server id=1/></servers></a>",
                                           "<a x=\"1\" x=\"2\"/>", "<a x=\"&bogus;\"/>", "<a/><b/>",
                                           "<a><!-- open </a>"));

// The reader descends recursively: a deep document is refused before it
// can overflow the stack (found by fuzzing).
TEST(ServerListParse, NestingDepthIsBounded)
{
    // Depth 2 gives "<a><a></a></a>".
    const auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i)
            xml += "<a>";
        for (int i = 0; i < depth; ++i)
            xml += "</a>";
        return xml;
    };
    // 256 levels are still read and give no servers because no servers group exists. 257 is the
    // first depth refused.
    EXPECT_TRUE(ServerList::parse(nested(256)).empty());
    // 100000 checks refusal rather than a crash.
    for (const int depth : { 257, 100000 }) {
        try {
            ServerList::parse(nested(depth));
            ADD_FAILURE() << depth << " levels accepted";
        } catch (const EngineError &error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::ServerList) << depth;
        }
    }
}

// A listed server's answer to /speedtest/whoami.
TEST(WhoamiAnswerParse, ReadsIpAndIspOrRefuses)
{
    const std::string deep(100000, '[');
    // Each case starts from "old" values, so a refused body is seen to leave both fields alone.
    // The ip must be a string. A non-string or deep isp is accepted as empty, and extra keys are
    // ignored.
    const struct
    {
        std::string body;
        bool ok;
        const char *ip;
        const char *isp;
    } cases[] = {
        { R"({"ip":"127.0.0.1","isp":"Local network"})", true, "127.0.0.1", "Local network" },
        { R"({"ip":"::1","isp":7,"extra":[1]})", true, "::1", "" },
        { R"({"ip":"10.0.0.1"})", true, "10.0.0.1", "" },
        { R"({"ip":1,"isp":"x"})", false, "old", "old" },
        { R"(["ip"])", false, "old", "old" },
        { "<html>", false, "old", "old" },
        { "", false, "old", "old" },
        // Found by fuzzing: a deep value beside the keys overflowed the stack.
        { R"({"ip":)" + deep + std::string(deep.size(), ']') + "}", false, "old", "old" },
        { R"({"ip":"1.2.3.4","isp":)" + deep + std::string(deep.size(), ']') + "}", true, "1.2.3.4",
          "" },
    };
    for (const auto &c : cases) {
        WhoamiAnswer answer { "old", "old" };
        // Messages are cut to 40 characters because some bodies run to 100000.
        EXPECT_EQ(WhoamiAnswer::parse(c.body, answer), c.ok) << c.body.substr(0, 40);
        EXPECT_EQ(answer.ip, c.ip) << c.body.substr(0, 40);
        EXPECT_EQ(answer.isp, c.isp) << c.body.substr(0, 40);
    }
}

TEST(ServerListUrl, PathAndQuery)
{
    // The fixed path and the query are appended to the given base, and zone is the second
    // argument.
    EXPECT_EQ(ServerList::settingsUrl("http://127.0.0.1:18080/client/", 0),
              "http://127.0.0.1:18080/client/desktop/marlin/"
              "speedtest_server_settings.php?v=1&zone=0&lang=1");
    EXPECT_EQ(ServerList::settingsUrl("https://h/x/client/", 1),
              "https://h/x/client/desktop/marlin/speedtest_server_settings.php?v=1&zone=1&lang=1");
}

TEST(ServerListUrl, ZoneFollowsTheLocale)
{
    const struct
    {
        const char *locale;
        int zone;
    } cases[] = { { "zh_CN.UTF-8", 0 }, { "zh_CN", 0 },       { "ZH_cn.gb2312", 0 },
                  { "zh_TW.UTF-8", 1 }, { "en_US.UTF-8", 1 }, { "C", 1 } };
    for (const auto &c : cases) {
        // LC_ALL is set because it takes precedence over the other locale variables. It is unset
        // at the end.
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(ServerList::localeZone(), c.zone) << c.locale;
    }
    unsetenv("LC_ALL");
}

TEST(ServerListFind, UnknownIdIsAServerListError)
{
    const std::vector<Server> servers
        = ServerList::parse("<s><servers><server id=\"7\" host=\"a:1\"/></servers></s>");
    EXPECT_EQ(ServerList::find(servers, "7").host, "a:1");
    try {
        ServerList::find(servers, "8");
        FAIL() << "found";
    } catch (const EngineError &error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::ServerList);
        // The message must name the id that was not found.
        EXPECT_NE(error.message().find("8"), std::string::npos);
    }
}

} // namespace
