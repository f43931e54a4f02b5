#include "whoamianswer.h"

#include <nlohmann/json.hpp>

bool WhoamiAnswer::parse(const std::string &body, WhoamiAnswer &answer)
{
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object())
        return false;
    // Looked up in place, never copied: copying a value recurses through
    // it, and a hostile answer can nest deep enough to overflow the stack.
    const auto ip = json.find("ip");
    if (ip == json.end() || !ip->is_string())
        return false;
    const auto isp = json.find("isp");
    answer.ip = ip->get<std::string>();
    answer.isp = isp != json.end() && isp->is_string() ? isp->get<std::string>() : std::string();
    return true;
}
