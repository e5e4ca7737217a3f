// The memory-scan base.
#include "engine/bases/qMemScanBase.h"

#include "core/text/qText.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"

namespace ytk {

namespace {

// Finds byte signatures in a memory buffer and judges rules over named counters, two jobs that
// share one object and one load. LoadBases sorts signatures into buckets by their two leading
// bytes; ScanBuffer folds the buffer, picks the bucket at each position and compares checksums of
// the bytes that follow. EvaluateRules asks CriteriaHold about each list of a rule, which in turn
// gets its numbers from GetCounter. Results leave only through the two events, so set these before
// scanning or evaluating. Scanning itself changes no counter.
const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Works out the effect of one byte in eight single-bit steps. For i = 128 seven shifts leave
      // 1, and the eighth step gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// Each criterion is a length byte, the name, the operator and the value. The name "ABC" puts the
// operator at offset 4, the value at 5 and the next criterion at 6. An empty name is accepted, and
// criteria read before a cut one stay in the list.
bool ReadCriteria(ByteView body, uint64_t& pos, TMemDetectCrArray& list) {
  uint16_t count;
  if (!body.U16(pos, &count)) return false;
  pos += 2;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t len;
    if (!body.U8(pos, &len)) return false;
    const uint8_t* name = body.Need(pos + 1, len);
    TMemDetectCr c;
    if (!name || !body.U8(pos + 1 + len, &c.Operator) || !body.U8(pos + 2 + len, &c.Value)) return false;
    c.CounterName.assign(reinterpret_cast<const char*>(name), len);
    list.push_back(std::move(c));
    pos += 3 + static_cast<uint64_t>(len);
  }
  return true;
}

bool WriteCriteria(const TMemDetectCrArray& list, std::string& body, std::string* error) {
  // The count is stored in 16 bits, so a longer list could not be read back whole.
  if (list.size() > 0xFFFF) {
    if (error) *error = "more than 65535 criteria in one list";
    return false;
  }
  PutU16(body, static_cast<uint16_t>(list.size()));
  for (const TMemDetectCr& c : list) {
    if (c.CounterName.size() > 255) {
      if (error) *error = "counter name longer than 255 characters";
      return false;
    }
    body.push_back(static_cast<char>(c.CounterName.size()));
    body += c.CounterName;
    body.push_back(static_cast<char>(c.Operator));
    body.push_back(static_cast<char>(c.Value));
  }
  return true;
}

std::string AsciiUpper(const std::string& s) {
  std::string r = s;
  // Changes ASCII letters only, so the result does not depend on the system's code page.
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

bool LoadBody(const std::string& fileName, std::string& stream, TBaseHeader* h) {
  if (LoadBaseFile(fileName, 0, stream, h) != TBaseLoad::kOk) return false;
  return BaseVersionAccepted(Real48ToDouble(h->MinVersion));
}

}  // namespace

// Signature checksums are taken over folded bytes, so this mapping must stay as it is or stored
// checksums stop matching.
uint8_t FoldMemByte(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b; }

uint32_t MemSignCrc(const uint8_t* folded, size_t len) {
  const auto& t = CrcTable();
  // An empty run returns this start value, 0xFFFFFFFF. A standard CRC-32 of the same bytes is the
  // bitwise complement of the result.
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < len; ++i) r = t[(r ^ folded[i]) & 0xFF] ^ (r >> 8);
  return r;
}

bool ReadMemSigns(ByteView body, int32_t count, std::vector<std::pair<uint16_t, TMemSign>>& signs) {
  uint64_t pos = 0;
  // The name that applies until a record brings its own. A record with name length 0 takes the
  // name of the one before it.
  std::string lastName = "Main";
  for (int32_t i = 0; i < count; ++i) {
    uint8_t len;
    if (!body.U8(pos, &len)) return false;
    const uint8_t* name = body.Need(pos + 1, len);
    if (!name) return false;
    uint64_t p = pos + 1 + len;
    TMemSign s;
    uint8_t b1, b2;
    if (!body.U16(p, &s.Number) || !body.U8(p + 2, &b1) || !body.U8(p + 3, &b2) || !body.U8(p + 4, &s.RunLength) ||
        !body.U32(p + 5, &s.Crc))
      return false;
    if (len > 0) lastName.assign(reinterpret_cast<const char*>(name), len);
    s.Name = lastName;
    // The first stored byte becomes the high half: 0x6D and 0x7A give 0x6D7A, the same number
    // AddSign computes as its bucket index.
    signs.emplace_back(static_cast<uint16_t>(b1 << 8 | b2), std::move(s));
    // Nine fixed bytes follow the name: number 2, leading bytes 2, run length 1, checksum 4.
    pos = p + 9;
  }
  return true;
}

bool WriteMemSigns(const std::vector<std::pair<uint16_t, TMemSign>>& signs, std::string& body, std::string* error) {
  body.clear();
  std::string last;
  bool first = true;
  for (const auto& [bytes, s] : signs) {
    if (s.Name.size() > 255 || (first && s.Name.empty())) {
      if (error) *error = "signature name must have 1 to 255 characters";
      return false;
    }
    // A repeated name is stored once, as the format allows.
    bool same = !first && s.Name == last;
    // The reader starts out with "Main", so even the first record may leave that name out. The
    // names Main, Main, Foo, Foo are stored as empty, empty, Foo, empty.
    if (first && s.Name == "Main") same = true;
    std::string stored = same ? std::string() : s.Name;
    body.push_back(static_cast<char>(stored.size()));
    body += stored;
    PutU16(body, s.Number);
    // The high byte goes first by hand, because the reader takes the two bytes singly in that
    // order.
    body.push_back(static_cast<char>(bytes >> 8));
    body.push_back(static_cast<char>(bytes & 0xFF));
    body.push_back(static_cast<char>(s.RunLength));
    PutU32(body, s.Crc);
    last = s.Name;
    first = false;
  }
  return true;
}

bool ReadMemRules(ByteView body, int32_t count, std::vector<TMemDetectRec>& rules) {
  uint64_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t len;
    if (!body.U8(pos, &len) || len == 0) return false;
    const uint8_t* name = body.Need(pos + 1, len);
    uint32_t n1, n2;
    if (!name || !body.U32(pos + 1 + len, &n1) || !body.U32(pos + 5 + len, &n2)) return false;
    // Both numbers end up in signed fields; 0xFFFFFFFF would turn into -1 there, which
    // WriteMemRules refuses.
    if (n1 > 0x7FFFFFFFu || n2 > 0x7FFFFFFFu) return false;
    TMemDetectRec r;
    r.Name.assign(reinterpret_cast<const char*>(name), len);
    r.Number1 = static_cast<int32_t>(n1);
    r.Number2 = static_cast<int32_t>(n2);
    pos += 9 + static_cast<uint64_t>(len);
    // The three lists follow each other without markers, so they must be read in the order
    // WriteMemRules stores them.
    if (!ReadCriteria(body, pos, r.Criteria1) || !ReadCriteria(body, pos, r.Criteria2) ||
        !ReadCriteria(body, pos, r.ExcludeCriteria))
      return false;
    rules.push_back(std::move(r));
  }
  return true;
}

bool WriteMemRules(const std::vector<TMemDetectRec>& rules, std::string& body, std::string* error) {
  body.clear();
  for (const TMemDetectRec& r : rules) {
    if (r.Name.empty() || r.Name.size() > 255 || r.Number1 < 0 || r.Number2 < 0) {
      if (error) *error = "rule \"" + r.Name + "\": a name of 1 to 255 characters and non-negative numbers";
      return false;
    }
    body.push_back(static_cast<char>(r.Name.size()));
    body += r.Name;
    PutU32(body, static_cast<uint32_t>(r.Number1));
    PutU32(body, static_cast<uint32_t>(r.Number2));
    if (!WriteCriteria(r.Criteria1, body, error) || !WriteCriteria(r.Criteria2, body, error) ||
        !WriteCriteria(r.ExcludeCriteria, body, error))
      return false;
  }
  return true;
}

// Counters points into this very object, so a copied object would go on using the counters of the
// first. The 65536 buckets cover every pair of leading bytes, so no index needs a range check.
TMemScanBase::TMemScanBase(std::string baseFolder)
    : BaseFolder(std::move(baseFolder)), Counters(&OwnCounters), buckets_(65536) {}

// Give the leading bytes already folded. The scan looks up folded bytes, so a signature filed
// under a capital letter is never reached.
void TMemScanBase::AddSign(uint8_t b1, uint8_t b2, TMemSign sign) {
  buckets_[static_cast<size_t>(b1) * 256 + b2].push_back(std::move(sign));
}

void TMemScanBase::LoadBases() {
  // Empties the buckets one by one, since the outer vector must keep its 65536 entries.
  for (TMemSignArray& b : buckets_) b.clear();
  Rules.clear();
  std::string stream;
  TBaseHeader h;
  if (LoadBody(BaseFolder + "neuralm.ytk", stream, &h)) {
    std::vector<std::pair<uint16_t, TMemSign>> signs;
    // The result is ignored on purpose of the flow below: signatures read before a damaged record
    // are still put to use.
    ReadMemSigns(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, signs);
    for (auto& [bytes, s] : signs) buckets_[bytes].push_back(std::move(s));
  }
  // A damaged rule ends the read; the rules before it stay and no empty rules are kept.
  if (LoadBody(BaseFolder + "neurald.ytk", stream, &h))
    ReadMemRules(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, Rules);
}

void TMemScanBase::ScanBuffer(const uint8_t* buffer, size_t length) const {
  if (!buffer || length < 255) return;
  std::vector<uint8_t> folded(length);
  for (size_t i = 0; i < length; ++i) folded[i] = FoldMemByte(buffer[i]);
  // Only positions with 255 bytes left are tried: a buffer of 300 bytes is searched at 0 to 45.
  // The bound is written as a sum so that nothing is subtracted from an unsigned length.
  for (size_t p = 0; p + 255 <= length; ++p) {
    const TMemSignArray& bucket = buckets_[static_cast<size_t>(folded[p]) * 256 + folded[p + 1]];
    if (bucket.empty()) continue;
    uint32_t crc = 0;
    int lastRun = -1;
    for (const TMemSign& s : bucket) {
      // The run must lie inside the buffer: at the last positions long runs cannot match.
      if (p + 2 + s.RunLength > length) continue;
      // Neighbouring signatures of equal run length share one checksum. The start value -1 matches
      // no run length, so the first signature that fits always computes it.
      if (s.RunLength != lastRun) {
        crc = MemSignCrc(folded.data() + p + 2, s.RunLength);
        lastRun = s.RunLength;
      }
      if (crc == s.Crc && OnSignFound) OnSignFound(s, static_cast<int32_t>(p));
    }
  }
}

// The flag sign is taken off before the prefix sign, so "ABC$#" means 1 if the counters starting
// with ABC have a nonzero sum, else 0. An unknown name reads 0.
int32_t TMemScanBase::GetCounter(const std::string& expr) const {
  std::string name = Trim(AsciiUpper(expr));
  bool flag = false, prefix = false;
  if (!name.empty() && name.back() == '#') {
    flag = true;
    name.pop_back();
  }
  if (!name.empty() && name.back() == '$') {
    prefix = true;
    name.pop_back();
  }
  int32_t result = 0;
  if (Counters) {
    if (prefix) {
      // Adds up in 64 bits and keeps the low 32, so a large sum wraps instead of overflowing a
      // signed number.
      int64_t sum = 0;
      for (const TCounter& c : *Counters)
        if (AsciiUpper(c.Name).compare(0, name.size(), name) == 0) sum += c.Value;
      result = static_cast<int32_t>(static_cast<uint32_t>(sum));
    } else {
      for (const TCounter& c : *Counters) {
        if (AsciiUpper(c.Name) == name) {
          result = c.Value;
          break;
        }
      }
    }
  }
  if (flag && result != 0) result = 1;
  return result;
}

bool TMemScanBase::CriteriaHold(const TMemDetectCrArray& list) const {
  // An empty list does not hold, so a rule needs at least one criterion in both Criteria1 and
  // Criteria2 to be reported.
  if (list.empty()) return false;
  for (const TMemDetectCr& cr : list) {
    int32_t c = GetCounter(cr.CounterName);
    int32_t v = cr.Value;
    bool holds;
    switch (cr.Operator) {
      case 0:
      case 6: holds = c == v; break;
      case 1: holds = c >= v; break;
      case 2: holds = c <= v; break;
      case 3: holds = c > v; break;
      case 4: holds = c < v; break;
      case 5: holds = c != v; break;
      // An unknown operator fails the whole list.
      default: holds = false; break;
    }
    if (!holds) return false;
  }
  return true;
}

void TMemScanBase::EvaluateRules() const {
  for (const TMemDetectRec& r : Rules) {
    // The exclusion list cancels a rule only when all its criteria hold together; one that fails
    // is enough to keep the rule.
    bool holds = CriteriaHold(r.Criteria1) && CriteriaHold(r.Criteria2) &&
                 (r.ExcludeCriteria.empty() || !CriteriaHold(r.ExcludeCriteria));
    if (holds && OnRuleDetected) OnRuleDetected(r.Name);
  }
}

}  // namespace ytk
