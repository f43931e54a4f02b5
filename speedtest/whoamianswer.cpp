#include "whoamianswer.h"

#include <nlohmann/json.hpp>

bool WhoamiAnswer::parse(const std::string &body, WhoamiAnswer &answer)
{
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object())
        return false;
    const auto ip = json.value("ip", nlohmann::json());
    if (!ip.is_string())
        return false;
    const auto isp = json.value("isp", nlohmann::json());
    answer.ip = ip.get<std::string>();
    answer.isp = isp.is_string() ? isp.get<std::string>() : std::string();
    return true;
}
