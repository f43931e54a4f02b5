/*
 * Reads the list of measuring servers from the settings service and turns user input into servers.
 * fetch builds the URL from the locale's zone, downloads it with HttpFetch and hands the body to
 * parse. parse walks the XML's "servers" groups and keeps the entries whose host splits into
 * address and port. find and fromHost then give one server, by id or from --host text. splitHost
 * is the shared host parser, and every failure reaches callers as an EngineError.
 */
#include "serverlist.h"

#include "engineerror.h"
#include "httpfetch.h"
#include "xmldocument.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A missing attribute reads as an empty string, so an entry without a host fails splitHost and is
// dropped instead of throwing.
std::string attribute(const XmlElement &element, const char *name)
{
    const auto it = element.attributes.find(name);
    return it == element.attributes.end() ? std::string() : it->second;
}

// Goes through unsigned char because std::tolower is undefined for negative char values, such as
// bytes of UTF-8 text.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The system locale's name, e.g. "zh_CN" from "zh_CN.UTF-8".
std::string localeName()
{
#ifdef _WIN32
    // Windows gives names like "zh-CN"; the hyphen becomes an underscore so both platforms hand
    // localeZone the same form.
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0)
        return std::string();
    std::string out;
    for (const wchar_t *p = name; *p; ++p)
        out += *p == L'-' ? '_' : static_cast<char>(*p);
    return out;
#else
    // Read in POSIX precedence order, and the first non-empty one wins; its codeset and modifier
    // are cut off, so "de_DE@euro" gives "de_DE".
    for (const char *variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char *value = std::getenv(variable);
        if (value && *value) {
            const std::string text = value;
            return text.substr(0, text.find_first_of(".@"));
        }
    }
    // With no locale set, the empty name falls to zone 1 like any other locale.
    return std::string();
#endif
}

} // namespace

std::vector<Server> ServerList::parse(const std::string &xml)
{
    const XmlElement root = XmlDocument::parse(xml);
    std::vector<Server> servers;
    // Only direct children of the document element named "servers" are read; every child of such a
    // group counts as an entry, whatever its element name.
    for (const XmlElement &group : root.children) {
        if (group.name != "servers")
            continue;
        for (const XmlElement &entry : group.children) {
            Server server;
            server.id = attribute(entry, "id");
            server.name = attribute(entry, "name");
            server.country = attribute(entry, "country");
            server.sponsor = attribute(entry, "sponsor");
            server.cc = attribute(entry, "cc");
            server.host = attribute(entry, "host");
            if (splitHost(server.host, server.address, server.port))
                servers.push_back(server);
        }
    }
    return servers;
}

std::string ServerList::settingsUrl(const std::string &base, int zone)
{
    return base + "desktop/marlin/speedtest_server_settings.php?v=1&zone=" + std::to_string(zone)
        + "&lang=1";
}

int ServerList::localeZone()
{
    // Compared in lower case, so "zh_CN" and "ZH_cn" both give zone 0.
    return lower(localeName()) == "zh_cn" ? 0 : 1;
}

std::vector<Server> ServerList::fetch(const std::string &base, const ConnectionSettings &settings)
{
    const std::string url = settingsUrl(base, localeZone());
    HttpFetch fetch(url, settings, 15000);
    fetch.run();
    if (!fetch.succeeded()) {
        throw EngineError(EngineError::Kind::ServerList,
                          "cannot fetch the server list from " + url + ": " + fetch.failure());
    }
    // A literal body "null" is reported as a missing list instead of being handed to the XML
    // parser.
    if (fetch.body() == "null") {
        throw EngineError(EngineError::Kind::ServerList,
                          "the settings service has no server list for " + url);
    }
    std::vector<Server> servers = parse(fetch.body());
    // An empty result, from no group or no entry with a usable host, is an error too, so callers
    // always get at least one server.
    if (servers.empty())
        throw EngineError(EngineError::Kind::ServerList, "the server list names no server");
    return servers;
}

Server ServerList::find(const std::vector<Server> &servers, const std::string &id)
{
    // With duplicate ids, the first in list order wins.
    for (const Server &server : servers) {
        if (server.id == id)
            return server;
    }
    throw EngineError(EngineError::Kind::ServerList,
                      "no server with id " + id + " in the server list");
}

Server ServerList::fromHost(const std::string &hostAndPort)
{
    Server server;
    server.host = hostAndPort;
    // A bad --host is a usage error, so the message repeats the accepted forms.
    if (!splitHost(hostAndPort, server.address, server.port)) {
        throw EngineError(EngineError::Kind::Usage,
                          "--host needs ADDRESS:PORT (IPv6 as [ADDRESS]:PORT), got '" + hostAndPort
                              + "'");
    }
    return server;
}

bool ServerList::splitHost(const std::string &hostAndPort, std::string &address, int &port)
{
    std::string host;
    std::string portText;
    // Bracketed form: "[::1]:8080" gives close 4, host "::1" and port text "8080"; anything but a
    // colon right after the bracket is refused.
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        const size_t close = hostAndPort.find(']');
        if (close == std::string::npos || close + 1 >= hostAndPort.size()
            || hostAndPort[close + 1] != ':')
            return false;
        host = hostAndPort.substr(1, close - 1);
        portText = hostAndPort.substr(close + 2);
    } else {
        const size_t colon = hostAndPort.rfind(':');
        // Unbracketed text must hold exactly one colon, so a bare IPv6 address such as "::1:80" is
        // refused instead of being split at its last colon.
        if (colon == std::string::npos || hostAndPort.find(':') != colon)
            return false;
        host = hostAndPort.substr(0, colon);
        portText = hostAndPort.substr(colon + 1);
    }
    // Digits only and at most five of them, so stoi cannot throw or overflow; "host:080" passes as
    // port 80.
    if (host.empty() || portText.empty() || portText.size() > 5
        || portText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::stoi(portText);
    if (value < 1 || value > 65535)
        return false;
    // The outputs are written only on success, so rejected text leaves address and port as they
    // were.
    address = host;
    port = value;
    return true;
}
