#pragma once

#include <QString>

// True for an http or https URL with a host, no query or fragment, and a path
// ending in "/client/".
bool isValidSettingsBaseUrl(const QString &text);

// Base URL of the server-settings service, ending in "/client/": the
// NETVANE_SETTINGS_URL environment variable when it is valid, otherwise the
// value compiled in (the CMake cache variable of the same name). An invalid
// environment value is refused with a warning.
QString settingsBaseUrl();
