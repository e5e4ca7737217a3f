// The traditional PKWARE stream cipher of ZIP ("ZipCrypto"), shared by the reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ytk::archive {

class ZipCrypto {
 public:
  explicit ZipCrypto(std::string_view password);
  uint8_t Decrypt(uint8_t c) {
    uint8_t p = static_cast<uint8_t>(c ^ Stream());
    Update(p);
    return p;
  }
  uint8_t Encrypt(uint8_t p) {
    uint8_t c = static_cast<uint8_t>(p ^ Stream());
    Update(p);
    return c;
  }
  void Decrypt(uint8_t* buf, size_t len) {
    for (size_t i = 0; i < len; ++i) buf[i] = Decrypt(buf[i]);
  }

  // Size of the encryption header in front of every encrypted member.
  static constexpr size_t kHeaderBytes = 12;

 private:
  uint8_t Stream() const {
    uint32_t t = (keys_[2] & 0xFFFF) | 2;
    return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
  }
  void Update(uint8_t p);

  uint32_t keys_[3];
};

}  // namespace ytk::archive
