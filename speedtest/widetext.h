#pragma once

#ifdef _WIN32

#include <string>

// Windows speaks UTF-16 in its wide ("W") functions and a legacy code page
// in the narrow ones; the engine keeps all text in UTF-8 and converts at the
// edge, so names such as "Zoë" or "张伟" survive in paths and output.
class WideText
{
public:
    static std::string toUtf8(const wchar_t *text);
    static std::wstring fromUtf8(const std::string &text);
};

#endif
