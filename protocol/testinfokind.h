#pragma once

// The kind code that travels with a record to the display.
namespace TestInfoKind {
constexpr int Ping = 0;
constexpr int TestStart = 1;
constexpr int Download = 2;
constexpr int Upload = 3;
constexpr int Result = 7;
} // namespace TestInfoKind
