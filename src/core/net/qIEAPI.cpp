// URL-cache walk over FindFirstUrlCacheEntryW / FindNextUrlCacheEntryW: the addresses whole,
// so a delete names the very entry the walk found.
#include "core/net/qIEAPI.h"

#include <windows.h>
#include <wininet.h>

#include <functional>
#include <vector>

namespace ytk {

namespace {

// An entry is a header plus its texts; far more than a real one holds. A larger size asked for
// ends the walk instead of allocating it.
constexpr DWORD kMaxCacheEntryBytes = 1u << 20;

struct WalkResult {
  int32_t entries = 0;
  int32_t acted = 0;
  bool started = false;
  bool cacheEmpty = false;
};

// Visits every entry the system hands out. Ends on ERROR_NO_MORE_ITEMS and on any other error
// except a too-small buffer, so a failing cache never spins the walk.
WalkResult WalkUrlCache(const std::function<bool(const INTERNET_CACHE_ENTRY_INFOW&)>& visit) {
  WalkResult r;
  DWORD size = 0;
  HANDLE h = FindFirstUrlCacheEntryW(nullptr, nullptr, &size);
  if (h == nullptr) {
    const DWORD err = GetLastError();
    if (err == ERROR_NO_MORE_ITEMS) r.cacheEmpty = true;
    if (err != ERROR_INSUFFICIENT_BUFFER || size == 0 || size > kMaxCacheEntryBytes) return r;
    std::vector<uint64_t> buf((size + 7) / 8);
    auto* entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buf.data());
    h = FindFirstUrlCacheEntryW(nullptr, entry, &size);
    if (h == nullptr) return r;
    r.started = true;
    ++r.entries;
    if (visit(*entry)) ++r.acted;
  } else {
    // A first call with no buffer that succeeds would be odd; take it as the start anyway.
    r.started = true;
  }
  for (;;) {
    size = 0;
    // A success with no buffer cannot have handed out an entry; asking again could spin.
    if (FindNextUrlCacheEntryW(h, nullptr, &size)) break;
    const DWORD err = GetLastError();
    if (err != ERROR_INSUFFICIENT_BUFFER || size == 0 || size > kMaxCacheEntryBytes) break;
    std::vector<uint64_t> buf((size + 7) / 8);
    auto* entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buf.data());
    if (!FindNextUrlCacheEntryW(h, entry, &size)) break;
    ++r.entries;
    if (visit(*entry)) ++r.acted;
  }
  FindCloseUrlCache(h);
  return r;
}

}  // namespace

bool ClearIECache() {
  const WalkResult r = WalkUrlCache([](const INTERNET_CACHE_ENTRY_INFOW& e) {
    return e.lpszSourceUrlName != nullptr && DeleteUrlCacheEntryW(e.lpszSourceUrlName) != 0;
  });
  if (!r.started) return r.cacheEmpty;
  return r.entries == 0 || r.acted > 0;
}

int32_t GetIECacheItemsCount() {
  return WalkUrlCache([](const INTERNET_CACHE_ENTRY_INFOW&) { return true; }).entries;
}

}  // namespace ytk
