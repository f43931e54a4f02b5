/*
 * Finds the interface that owns a given local address and describes it for the report. Each
 * interface address is turned into text by addressText and compared with the given string, so both
 * must be in the same textual form; the first match wins. A loopback interface is never a VPN;
 * otherwise its link type, point-to-point flag, Windows description or name can mark it as one.
 */
#include "localinterface.h"

#include <cstdio>

#ifdef _WIN32
#include "widetext.h"

#include <algorithm>
#include <cctype>
#include <vector>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#ifdef __linux__
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#endif
#endif

namespace {

std::string formatMac(const unsigned char *bytes, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        char part[4];
        // Two hex digits per byte with colons between them, e.g. bytes 0x0A and 0x1B give 0A:1B;
        // part holds the colon, two digits and the terminator.
        std::snprintf(part, sizeof part, i == 0 ? "%02X" : ":%02X", bytes[i]);
        out += part;
    }
    return out;
}

std::string addressText(const sockaddr *address)
{
    // Zero-filled so an unknown family yields an empty string, which never equals the address
    // since find returns early for an empty one.
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    }
    return text;
}

} // namespace

bool LocalInterface::tunnelName(const std::string &name)
{
    for (const char *prefix :
         { "tun", "tap", "wg", "ppp", "ipsec", "utun", "vpn", "tailscale", "zt" }) {
        // rfind from position 0 only tests for a prefix, so wg0 and tun1 match but a name merely
        // containing vpn does not.
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

#ifdef _WIN32

namespace {

// Tunnel drivers that present themselves as Ethernet (OpenVPN's TAP, the
// vendors' VPN clients) say so only in their description.
bool tunnelDescription(std::string text)
{
    // Lowercased first so the word search ignores case.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char *word : { "tap-windows", "wintun", "wireguard", "vpn", "tunnel" }) {
        if (text.find(word) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

InterfaceInfo LocalInterface::find(const std::string &localIp)
{
    InterfaceInfo info;
    info.internalIp = localIp;
    if (localIp.empty())
        return info;
    // The adapter list's size is only known by asking; it can grow between
    // the two calls, so ask again a few times.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    // On overflow the call writes the needed size into size, and the next pass resizes to it.
    for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        status = GetAdaptersAddresses(
            AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
    }
    // Any other failure leaves found false, with only internalIp set.
    if (status != NO_ERROR)
        return info;
    for (auto *adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()); adapter;
         adapter = adapter->Next) {
        for (auto *unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            if (!unicast->Address.lpSockaddr || addressText(unicast->Address.lpSockaddr) != localIp)
                continue;
            info.found = true;
            // The name the user sees in Windows' network settings.
            info.name = WideText::toUtf8(adapter->FriendlyName);
            // Falls back to the adapter's internal name when the friendly name comes out empty.
            if (info.name.empty())
                info.name = adapter->AdapterName ? adapter->AdapterName : "";
            if (adapter->PhysicalAddressLength > 0)
                info.macAddr = formatMac(adapter->PhysicalAddress, adapter->PhysicalAddressLength);
            const bool loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            const bool tunnelType = adapter->IfType == IF_TYPE_PPP
                || adapter->IfType == IF_TYPE_TUNNEL || adapter->IfType == IF_TYPE_PROP_VIRTUAL;
            info.isVpn = !loopback
                && (tunnelType || tunnelDescription(WideText::toUtf8(adapter->Description))
                    || tunnelName(info.name));
            return info;
        }
    }
    return info;
}

#else

InterfaceInfo LocalInterface::find(const std::string &localIp)
{
    InterfaceInfo info;
    info.internalIp = localIp;
    ifaddrs *list = nullptr;
    if (localIp.empty() || getifaddrs(&list) != 0)
        return info;
    // Kept from the matching entry for the VPN test after the list is freed.
    unsigned int flags = 0;
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && addressText(entry->ifa_addr) == localIp) {
            info.found = true;
            info.name = entry->ifa_name;
            flags = entry->ifa_flags;
            break;
        }
    }
    bool tunnelType = false;
#ifdef __linux__
    // On Linux the interface's AF_PACKET entry, found by name, carries its hardware address and
    // link type; the first pass only matched an IP entry.
    for (ifaddrs *entry = list; info.found && entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET
            || info.name != entry->ifa_name)
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
        if (link->sll_halen > 0)
            info.macAddr = formatMac(link->sll_addr, link->sll_halen);
        tunnelType = link->sll_hatype == ARPHRD_NONE || link->sll_hatype == ARPHRD_PPP
            || link->sll_hatype == ARPHRD_TUNNEL || link->sll_hatype == ARPHRD_TUNNEL6;
    }
#endif
    // info.name is a copy, so it stays valid after the list is freed.
    freeifaddrs(list);
    if (info.found) {
        // Point-to-point interfaces count as tunnels even when the name gives no hint.
        info.isVpn = !(flags & IFF_LOOPBACK)
            && (tunnelType || (flags & IFF_POINTOPOINT) || tunnelName(info.name));
    }
    return info;
}

#endif
