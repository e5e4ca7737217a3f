// The browser's URL cache (WinInet) as scripts see it: count and clear.
#pragma once

#include <cstdint>

namespace ytk {

// Deletes every entry of the URL cache. False when the walk could not start on a non-empty cache
// or no entry could be deleted; True otherwise (an empty cache included).
bool ClearIECache();
// The number of entries the walk reaches.
int32_t GetIECacheItemsCount();

}  // namespace ytk
