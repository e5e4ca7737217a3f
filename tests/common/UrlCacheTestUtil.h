// The WinInet URL cache belongs to the whole Wine prefix: every test program that downloads
// through WinInet adds to it while the others run. A test of the cache therefore counts and
// checks only the entries it planted itself, and tests that clear the whole cache take turns.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>
#include <vector>

#include "TestUtil.h"

namespace ytktest {

// Held by a test that clears the whole URL cache, so that another program's test does not count
// its own entries while they vanish: a named mutex of the prefix's wine server, released when
// the holder ends, even by a crash (an abandoned mutex is still taken).
class UrlCacheTurn {
 public:
  UrlCacheTurn() : mutex_(CreateMutexA(nullptr, FALSE, "ytk-test-url-cache")) {
    if (mutex_) held_ = WaitForSingleObject(mutex_, 120000) != WAIT_TIMEOUT;
  }
  ~UrlCacheTurn() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
  }
  UrlCacheTurn(const UrlCacheTurn&) = delete;
  UrlCacheTurn& operator=(const UrlCacheTurn&) = delete;
  bool Held() const { return held_; }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

// Entries of the cache under URLs that name this process, so no other program's entry is one.
class OwnUrlCacheEntries {
 public:
  // Plants Count entries; false with the system's error in Why when the cache takes none here.
  bool Plant(int count, std::string* why) {
    for (int i = 0; i < count; ++i) {
      const std::string url = "http://ytk-test.invalid/" + std::to_string(GetCurrentProcessId()) + "/item" +
                              std::to_string(urls_.size());
      char file[MAX_PATH] = {};
      if (!CreateUrlCacheEntryA(url.c_str(), 0, "txt", file, 0)) {
        *why = "the URL cache cannot create entries here, error " + std::to_string(GetLastError());
        return false;
      }
      if (!WriteFileBytes(file, "cached")) {
        *why = std::string("cannot write the cache file ") + file;
        return false;
      }
      FILETIME none{};
      if (!CommitUrlCacheEntryA(url.c_str(), file, none, none, NORMAL_CACHE_ENTRY, nullptr, 0, nullptr, nullptr)) {
        *why = "the URL cache refused an entry, error " + std::to_string(GetLastError());
        return false;
      }
      urls_.push_back(url);
    }
    return true;
  }
  // How many of the planted entries the cache still holds.
  int Present() const {
    int n = 0;
    for (const std::string& url : urls_) {
      DWORD size = 0;
      // Asked with no buffer, a present entry answers "insufficient buffer", a missing one "not found".
      if (GetUrlCacheEntryInfoA(url.c_str(), nullptr, &size) || GetLastError() == ERROR_INSUFFICIENT_BUFFER) ++n;
    }
    return n;
  }
  ~OwnUrlCacheEntries() {
    for (const std::string& url : urls_) DeleteUrlCacheEntryA(url.c_str());
  }

 private:
  std::vector<std::string> urls_;
};

}  // namespace ytktest
