// The engine's server-list reading: any bytes in, servers or a server-list
// error out. Every server it keeps must be one it can connect to.
#include "engineerror.h"
#include "serverlist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string xml(reinterpret_cast<const char *>(data), size);
    try {
        for (const Server &server : ServerList::parse(xml)) {
            if (server.address.empty() || server.port < 1 || server.port > 65535)
                std::abort(); // kept a server without a usable address
        }
    } catch (const EngineError &error) {
        if (error.kind() != EngineError::Kind::ServerList)
            std::abort(); // a bad list must be reported as one
    }
    // Any other exception escapes and libFuzzer reports it as a crash.
    return 0;
}
