#pragma once

#include <string>
#include <vector>

// A unit for showing bandwidth to a person (SI prefixes: 1 Mbps is
// 1,000,000 bit/s, 1 MB/s is 1,000,000 bytes/s). JSON always carries
// bytes per second.
class Unit
{
public:
    Unit();
    // Throws EngineError (usage) for a name not in names().
    static Unit parse(const std::string &name);
    static std::vector<std::string> names();

    const std::string &name() const;
    double fromBytesPerSecond(double bytesPerSecond) const;
    // E.g. "941.52 Mbps".
    std::string format(double bytesPerSecond) const;

private:
    Unit(std::string name, double bytesPerUnit);

    std::string m_name;
    double m_bytesPerUnit = 1.0;
};
