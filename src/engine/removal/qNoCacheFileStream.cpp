// The open modes of the write-through stream.
#include "engine/removal/qNoCacheFileStream.h"

namespace ytk {

namespace {
// The Windows values, spelt out so the mapping is portable.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kShareRead = 0x1;
constexpr uint32_t kShareWrite = 0x2;
}  // namespace

bool NoCacheOpenMode(uint8_t mode, uint32_t* access, uint32_t* share) {
  const uint8_t a = mode & 0x03, s = mode & 0xF0;
  if (a > 2 || s > 0x40) return false;
  static const uint32_t kAccess[3] = {kGenericRead, kGenericWrite, kGenericRead | kGenericWrite};
  *access = kAccess[a];
  *share = s == 0x20 ? kShareRead : s == 0x30 ? kShareWrite : s == 0x40 ? (kShareRead | kShareWrite) : 0;
  return true;
}

}  // namespace ytk
