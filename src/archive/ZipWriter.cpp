// ZIP writer. Sizes and CRC are known before a member is written, so no data descriptors.
#include "archive/ZipWriter.h"

#include <random>

#include "archive/Deflate.h"
#include "archive/ZipCrypto.h"

namespace ytk::archive {

namespace {
// Without ZIP64 records every size and offset must stay below 4 GiB, the count below 65535.
constexpr uint64_t kMaxZip32Bytes = 0xFFFFFFFEull;
constexpr size_t kMaxZip32Entries = 0xFFFE;
constexpr size_t kMaxNameBytes = 0xFFFF;
constexpr uint16_t kVersionNeeded = 20;  // deflate and traditional encryption
}  // namespace

ZipWriter::ZipWriter(std::string password) : password_(std::move(password)) {}

bool ZipWriter::Add(const std::string& name, ByteView data, uint16_t dosTime, uint16_t dosDate,
                    bool compress) {
  if (name.empty() || name.size() > kMaxNameBytes || central_.size() >= kMaxZip32Entries) return false;
  if (data.size() > kMaxZip32Bytes) return false;
  uint32_t crc = Crc32(data);
  uint16_t method = 0;
  std::string payload;
  if (compress && !data.empty()) {
    if (DeflateRaw(data, &payload) != Status::kOk) return false;
    method = 8;
    if (payload.size() >= data.size()) {  // incompressible: store instead
      payload.assign(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(data.size()));
      method = 0;
    }
  } else {
    payload.assign(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(data.size()));
  }
  uint16_t flags = 0;
  if (!password_.empty()) {
    flags |= 1;
    ZipCrypto crypto(password_);
    std::random_device rd;
    std::string header(ZipCrypto::kHeaderBytes, '\0');
    for (size_t i = 0; i + 1 < header.size(); ++i) header[i] = static_cast<char>(rd() & 0xFF);
    header.back() = static_cast<char>(crc >> 24);  // the check byte the reader compares
    for (char& c : header) c = static_cast<char>(crypto.Encrypt(static_cast<uint8_t>(c)));
    for (char& c : payload) c = static_cast<char>(crypto.Encrypt(static_cast<uint8_t>(c)));
    payload.insert(0, header);
  }
  uint64_t offset = body_.size();
  if (payload.size() > kMaxZip32Bytes || offset + 30 + name.size() + payload.size() > kMaxZip32Bytes) {
    return false;
  }

  std::string local;
  PutU32(local, 0x04034b50);
  PutU16(local, kVersionNeeded);
  PutU16(local, flags);
  PutU16(local, method);
  PutU16(local, dosTime);
  PutU16(local, dosDate);
  PutU32(local, crc);
  PutU32(local, static_cast<uint32_t>(payload.size()));
  PutU32(local, static_cast<uint32_t>(data.size()));
  PutU16(local, static_cast<uint16_t>(name.size()));
  PutU16(local, 0);
  local += name;
  body_ += local;
  body_ += payload;

  std::string cd;
  PutU32(cd, 0x02014b50);
  PutU16(cd, kVersionNeeded);  // made by: MS-DOS, 2.0
  PutU16(cd, kVersionNeeded);
  PutU16(cd, flags);
  PutU16(cd, method);
  PutU16(cd, dosTime);
  PutU16(cd, dosDate);
  PutU32(cd, crc);
  PutU32(cd, static_cast<uint32_t>(payload.size()));
  PutU32(cd, static_cast<uint32_t>(data.size()));
  PutU16(cd, static_cast<uint16_t>(name.size()));
  PutU16(cd, 0);  // extra
  PutU16(cd, 0);  // comment
  PutU16(cd, 0);  // disk
  PutU16(cd, 0);  // internal attributes
  uint32_t attrs = (name.back() == '/') ? 0x10 : 0x20;  // directory or archive bit
  PutU32(cd, attrs);
  PutU32(cd, static_cast<uint32_t>(offset));
  cd += name;
  central_.push_back(std::move(cd));
  return true;
}

std::string ZipWriter::Finish() const {
  std::string out = body_;
  uint64_t cdStart = out.size();
  for (const std::string& c : central_) out += c;
  uint64_t cdSize = out.size() - cdStart;
  PutU32(out, 0x06054b50);
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, static_cast<uint16_t>(central_.size()));
  PutU16(out, static_cast<uint16_t>(central_.size()));
  PutU32(out, static_cast<uint32_t>(cdSize));
  PutU32(out, static_cast<uint32_t>(cdStart));
  PutU16(out, 0);
  return out;
}

}  // namespace ytk::archive
