// The window's server-list reading: any text in, a list or a refusal out,
// and a refusal never touches the list it was given.
#include "servers/serverlistparser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const ServerInfo sentinel { QStringLiteral("keep"), {}, {}, {}, {}, {}, {}, {}, {} };
    QList<ServerInfo> servers { sentinel };
    if (!readServerList(text, servers)
        && (servers.size() != 1 || servers.first().id != sentinel.id))
        std::abort(); // a failed read lost the previous list
    return 0;
}
