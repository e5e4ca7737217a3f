// Fixture builders of the engine tests: every base and container is made with the format
// module the builder uses, never by hand-written blobs.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"
#include "engine/qAVKernel.h"

namespace ytktest {

// 2026-12-01 00:00 as a base date.
constexpr double kTestDate = 46357.0;
// Tomorrow: later than any built-in base (those carry their build's date), as a base an update
// installs into the base folder is, and near enough for a scan not to call the bases outdated.
// A folder base with an older date loses to the built-in one of its name.
inline double UpdateDate() { return ytk::UnixTimeToBaseDate(static_cast<int64_t>(std::time(nullptr))) + 1; }

inline ytk::TReal48 Real48(double v) {
  ytk::TReal48 r{};
  ytk::DoubleToReal48(v, &r);
  return r;
}

// Recomputes a stored base's checksum after a test changed its bytes, so only the change under
// test is seen.
inline void Reseal(std::string& file) {
  uint32_t sum = ytk::BaseChecksum(file);
  for (int i = 0; i < 4; ++i) file[ytk::kBaseChecksumOffset + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
}

inline std::string PackBase(const std::string& body, int32_t count, double date = kTestDate,
                            ytk::TReal48 minVersion = {}, uint8_t rowGroup = 0) {
  ytk::TBaseWriteOptions o;
  o.Date = date;
  o.MinVersion = minVersion;
  o.RecordCount = count;
  o.RowGroup = rowGroup;
  return ytk::PackBaseFile(body, o);
}

inline std::string SigBase(const std::vector<ytk::TVirusDescr>& records, double date = kTestDate,
                           const std::vector<ytk::TYTKScript>& scripts = {}, bool compact = false,
                           ytk::TReal48 minVersion = {}) {
  std::string body, error;
  EXPECT_TRUE(ytk::WriteSignatureBody(records, scripts, compact, body, &error)) << error;
  return PackBase(body, static_cast<int32_t>(records.size()), date, minVersion);
}

inline ytk::TVirusDescr Sig(const std::string& name, uint32_t low, uint32_t high, uint32_t s1, uint32_t s2 = 0,
                            uint32_t s3 = 0, uint32_t s4 = 0, uint8_t flags = 0, int32_t script = 0) {
  ytk::TVirusDescr r;
  r.Name = name;
  r.KeyLow = low;
  r.KeyHigh = high;
  r.Sums[0] = s1;
  r.Sums[1] = s2;
  r.Sums[2] = s3;
  r.Sums[3] = s4;
  r.Flags = flags;
  r.ScriptID = script;
  return r;
}

inline std::string Container(const std::vector<std::pair<std::string, std::string>>& entries, uint8_t key = 0x6B) {
  std::vector<ytk::TContainerInput> in;
  for (const auto& e : entries) in.push_back({e.first, e.second});
  std::string out, error;
  EXPECT_TRUE(ytk::BuildContainer(in, key, out, &error)) << error;
  return out;
}

// Installs Bytes as the container for the life of the object.
class ScopedContainer {
 public:
  explicit ScopedContainer(std::string bytes) : bytes_(std::move(bytes)) {
    ytk::SetContainerSource([this](ytk::ByteView* v) {
      *v = ytk::ByteView(bytes_);
      return true;
    });
  }
  ~ScopedContainer() { ytk::ResetContainerSource(); }
  ScopedContainer(const ScopedContainer&) = delete;
  ScopedContainer& operator=(const ScopedContainer&) = delete;
  std::string& Bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// The calling thread's unpack limits for the life of the object, the old ones restored after.
class ScopedUnpackLimits {
 public:
  explicit ScopedUnpackLimits(const ytk::TUnpackLimits& limits) : saved_(ytk::Ctx().UnpackLimits) {
    ytk::Ctx().UnpackLimits = limits;
  }
  ~ScopedUnpackLimits() { ytk::Ctx().UnpackLimits = saved_; }
  ScopedUnpackLimits(const ScopedUnpackLimits&) = delete;
  ScopedUnpackLimits& operator=(const ScopedUnpackLimits&) = delete;

 private:
  ytk::TUnpackLimits saved_;
};

}  // namespace ytktest
