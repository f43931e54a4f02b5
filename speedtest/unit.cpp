#include "unit.h"

#include "engineerror.h"

#include <cstdio>

namespace {

struct Known
{
    const char *name;
    double bytesPerUnit;
};

constexpr Known kUnits[] = {
    { "bps", 1.0 / 8.0 }, { "kbps", 1e3 / 8.0 }, { "Mbps", 1e6 / 8.0 }, { "Gbps", 1e9 / 8.0 },
    { "B/s", 1.0 },       { "kB/s", 1e3 },       { "MB/s", 1e6 },       { "GB/s", 1e9 },
};

} // namespace

Unit::Unit()
    : Unit("Mbps", 1e6 / 8.0)
{ }

Unit::Unit(std::string name, double bytesPerUnit)
    : m_name(std::move(name))
    , m_bytesPerUnit(bytesPerUnit)
{ }

Unit Unit::parse(const std::string &name)
{
    for (const Known &known : kUnits) {
        if (name == known.name)
            return Unit(known.name, known.bytesPerUnit);
    }
    std::string list;
    for (const std::string &known : names())
        list += (list.empty() ? "" : ", ") + known;
    throw EngineError(EngineError::Kind::Usage,
                      "unknown unit '" + name + "' (use one of " + list + ")");
}

std::vector<std::string> Unit::names()
{
    std::vector<std::string> out;
    for (const Known &known : kUnits)
        out.emplace_back(known.name);
    return out;
}

const std::string &Unit::name() const
{
    return m_name;
}

double Unit::fromBytesPerSecond(double bytesPerSecond) const
{
    return bytesPerSecond / m_bytesPerUnit;
}

std::string Unit::format(double bytesPerSecond) const
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", fromBytesPerSecond(bytesPerSecond), m_name.c_str());
    return text;
}
