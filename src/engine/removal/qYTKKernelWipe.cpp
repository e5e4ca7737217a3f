// The secure wipe's portable parts: the command, the pattern block, the cluster arithmetic and
// the random names.
#include <algorithm>

#include "core/text/qHex.h"
#include "core/text/qText.h"
#include "engine/removal/qYTKKernelWipe.h"

namespace ytk {

namespace {

// One overwrite block.
constexpr size_t kWipeBlockBytes = 2048;
// Cluster sizes the wipe believes: below a sector the query failed, above this it is not a disk.
constexpr uint32_t kMinWipeCluster = 512;
constexpr uint32_t kMaxWipeCluster = 51200;
constexpr uint32_t kDefaultWipeCluster = 1024;
constexpr size_t kMinRandomNameLetters = 30;

}  // namespace

std::string CleanWipeCommand(const std::string& command) {
  std::string out;
  for (char c : AnsiUpperCase(command))
    if (c != ' ') out.push_back(c);
  return Trim(out);
}

std::string WipePatternBytes(const std::string& list) {
  std::string out;
  if (list.empty()) return out;
  for (const std::string& item : SplitText(list, ",")) {
    const std::string t = Trim(item);
    uint8_t low = 0;
    bool ok = !t.empty();
    for (char c : t) ok = ok && IsHexDigit(c);
    // Only the last two digits count: the item's low byte.
    if (ok)
      low = static_cast<uint8_t>(HexDigitValue(t[t.size() - 1]) |
                                 (t.size() > 1 ? HexDigitValue(t[t.size() - 2]) << 4 : 0));
    out.push_back(static_cast<char>(low));
  }
  return out;
}

std::string WipePatternBlock(const std::string& pattern) {
  if (pattern.empty()) return {};
  if (pattern.size() >= kWipeBlockBytes) return pattern.substr(0, kWipeBlockBytes);
  std::string block;
  for (size_t n = kWipeBlockBytes / pattern.size(); n > 0; --n) block += pattern;
  return block;
}

uint32_t ClampWipeCluster(uint64_t bytes) {
  if (bytes > kMaxWipeCluster) return kMaxWipeCluster;
  if (bytes < kMinWipeCluster) return kDefaultWipeCluster;
  return static_cast<uint32_t>(bytes);
}

uint64_t WipeGrowSize(uint64_t size, uint32_t cluster) { return size + cluster - size % cluster; }

void WipeZeroTail(uint64_t size, uint32_t cluster, uint64_t* position, uint64_t* count) {
  *count = cluster - size % cluster;
  *position = size == 0 ? 0 : size - 1;
}

std::string WipeRandomName(size_t currentNameLength, uint32_t (*next)(uint32_t bound)) {
  const size_t letters = std::max(currentNameLength, kMinRandomNameLetters);
  std::string name;
  for (size_t i = 0; i < letters; ++i) name.push_back(static_cast<char>('A' + next(23)));
  name.push_back('.');
  for (int i = 0; i < 3; ++i) name.push_back(static_cast<char>('A' + next(23)));
  return name;
}

}  // namespace ytk
