// SID formatting.
#include "core/security/qUserSID.h"

#include <cstdio>

namespace ytk {

namespace {

constexpr uint64_t kSidHeaderBytes = 8;  // revision, count, authority
// The system's limit (SID_MAX_SUB_AUTHORITIES).
constexpr uint8_t kMaxSubAuthorities = 15;

}  // namespace

bool SidToText(ByteView sid, std::string& text) {
  text.clear();
  uint8_t revision = 0, count = 0;
  if (!sid.U8(0, &revision) || !sid.U8(1, &count) || revision != 1 || count > kMaxSubAuthorities) return false;
  if (sid.size() < kSidHeaderBytes + 4ull * count) return false;
  uint8_t a[6];
  for (int i = 0; i < 6; ++i) sid.U8(2 + i, &a[i]);
  char buf[64];
  std::string s = "S-1-";
  if (a[0] != 0 || a[1] != 0) {
    std::snprintf(buf, sizeof buf, "0x%.2x%.2x%.2x%.2x%.2x%.2x", a[0], a[1], a[2], a[3], a[4], a[5]);
  } else {
    unsigned long v = (static_cast<unsigned long>(a[2]) << 24) | (static_cast<unsigned long>(a[3]) << 16) |
                      (static_cast<unsigned long>(a[4]) << 8) | a[5];
    std::snprintf(buf, sizeof buf, "%lu", v);
  }
  s += buf;
  for (uint8_t i = 0; i < count; ++i) {
    uint32_t sub = 0;
    sid.U32(kSidHeaderBytes + 4ull * i, &sub);
    s += "-" + std::to_string(sub);
  }
  text = s;
  return true;
}

std::string GetCurrentUserSid() {
#ifdef _WIN32
  return TokenCurrentUserSid();
#else
  return {};
#endif
}

}  // namespace ytk
