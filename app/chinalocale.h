#pragma once

// True when the system locale is Chinese as used in China (zh_CN). That
// locale alone gets the Chinese source texts and the zone-0 server list;
// every other locale, other Chinese ones included, is treated alike.
bool isChinaLocale();
