#pragma once

#include <QString>

// Base URL of the server-settings service, ending in "/client/": the
// NETVANE_SETTINGS_URL environment variable when it is valid, otherwise the
// value compiled in.
QString settingsBaseUrl();
