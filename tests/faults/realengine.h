#pragma once

#include <QByteArray>

class Netvane;

// Puts a wrapper at the window's engine copy that runs the embedded engine
// with the given longest phase and keeps its result pages in the window's
// temporary folder. The window then starts it like its own copy.
bool useRealEngine(Netvane &window, const QByteArray &durationSeconds);
