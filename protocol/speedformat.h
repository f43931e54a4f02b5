#pragma once

#include <QString>

// Number conversions and texts of the live display. Pure functions: the
// window calls them and so do the tests.

// Converts a rate in bytes per second to the unit given by code, rounded to
// the given count of decimals, in single precision:
// 0 bit/s, 1 B/s, 2 kbit/s, 3 KiB/s, 4 Mbit/s, 5 MiB/s, 6 Gbit/s, 7 GiB/s;
// any other code leaves the rate unchanged. Bit units use the decimal
// prefixes every network rate is sold in; byte units the binary ones.
float convertSpeed(float bytesPerSecond, int decimals, int unit);

// Label text of a bandwidth in bytes per second, in Mbit/s: two decimals at
// most, trailing zeros dropped, no decimals from 1000 on.
QString speedText(double bytesPerSecond);

// The gauge's value of a bandwidth in bytes per second, in Mbit/s.
double gaugeValue(double bytesPerSecond);

// Label text of a latency in milliseconds: two significant digits below
// 100 ms, whole milliseconds from there on; never in exponent form.
QString latencyText(double latencyMs);

// The rich text of the link to the engine's result page.
QString resultLink(const QString &url);
