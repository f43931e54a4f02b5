// The engine's reading of a server's whoami answer: any bytes in, the
// client's address and ISP or a refusal out, never an exception.
#include "whoamianswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size);
    WhoamiAnswer answer { "keep", "keep" };
    if (!WhoamiAnswer::parse(body, answer) && (answer.ip != "keep" || answer.isp != "keep"))
        std::abort(); // a refused answer changed what the caller had
    return 0;
}
