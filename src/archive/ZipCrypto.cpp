// The traditional PKWARE cipher: three keys stirred by CRC-32 steps.
#include "archive/ZipCrypto.h"

namespace ytk::archive {

namespace {
struct CrcTable {
  uint32_t v[256];
  CrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      v[n] = c;
    }
  }
};
const CrcTable& Table() {
  static const CrcTable t;
  return t;
}
uint32_t CrcStep(uint32_t crc, uint8_t b) { return Table().v[(crc ^ b) & 0xFF] ^ (crc >> 8); }
}  // namespace

ZipCrypto::ZipCrypto(std::string_view password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  for (char ch : password) Update(static_cast<uint8_t>(ch));
}

void ZipCrypto::Update(uint8_t p) {
  keys_[0] = CrcStep(keys_[0], p);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = CrcStep(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

}  // namespace ytk::archive
