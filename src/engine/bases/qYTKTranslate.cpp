// The translation dictionary.
#include "engine/bases/qYTKTranslate.h"

#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"
#include "core/text/qText.h"

namespace ytk {

// Turns numbered message keys into the texts of a loaded language. LoadLanguage reads a base into
// Records, then BuildClusters spreads them over 256 buckets by the low byte of their number and
// empties Records. FindText searches only the buckets, so records added by ReadLanguageBase alone
// are not found until BuildClusters has run, and that run drops what the buckets held before.
bool ReadLanguageBody(ByteView body, int32_t count, std::vector<TYTKTranslate>& records) {
  uint64_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t number, len;
    if (!body.U16(pos, &number) || !body.U16(pos + 2, &len)) return false;
    const uint8_t* text = body.Need(pos + 4, len);
    if (!text) return false;
    records.push_back({number, std::string(reinterpret_cast<const char*>(text), len)});
    // Four bytes of number and length, then the text: a 5-byte text moves on by 9.
    pos += 4 + static_cast<uint64_t>(len);
  }
  return true;
}

bool WriteLanguageBody(const std::vector<TYTKTranslate>& records, std::string& body, std::string* error) {
  body.clear();
  for (const TYTKTranslate& r : records) {
    if (r.Text.size() > 0xFFFF) {
      if (error) *error = "text of key " + std::to_string(r.Number) + " is longer than 65535 bytes";
      return false;
    }
    PutU16(body, r.Number);
    PutU16(body, static_cast<uint16_t>(r.Text.size()));
    body += r.Text;
  }
  return true;
}

bool TTranslate::ReadLanguageBase(const std::string& fileName) {
  std::string stream;
  TBaseHeader h;
  // The dictionary keeps no load messages: a failed load shows only in the result.
  if (LoadBaseFile(fileName, 0, stream, &h) != TBaseLoad::kOk) return false;
  if (!BaseVersionAccepted(Real48ToDouble(h.MinVersion))) return false;
  // The reading loop would run zero times for a negative count and report success.
  if (h.RecordCount < 0) return false;
  ByteView body = ByteView(stream).From(kBaseHeaderSize);
  return ReadLanguageBody(body, h.RecordCount, Records);
}

bool TTranslate::LoadLanguage(const std::string& code) {
  Records.clear();
  bool ok = false;
  // The code reaches a file name, so only letters and digits pass.
  if (IsValidLanguageCode(code)) ok = ReadLanguageBase(BaseFolder + "lang_" + code + ".ytk");
  // Runs after a failed load too, so the previous language's texts do not remain.
  BuildClusters();
  return ok;
}

void TTranslate::BuildClusters() {
  for (TTranslateCluster& c : clusters_) {
    c.Count = 0;
    c.List.clear();
  }
  for (const TYTKTranslate& r : Records) {
    ++clusters_[r.Number & 0xFF].Count;
    ++clusters_[255].Count;
  }
  for (TTranslateCluster& c : clusters_) c.List.reserve(static_cast<size_t>(c.Count));
  for (const TYTKTranslate& r : Records) {
    clusters_[r.Number & 0xFF].List.push_back(r);
    // Bucket 255 holds a copy of every record. A number such as 511 has the low byte 255 and went
    // there in the line above, so it is not added twice.
    if ((r.Number & 0xFF) != 255) clusters_[255].List.push_back(r);
  }
  Records.clear();
}

bool TTranslate::FindText(uint16_t number, std::string& text) const {
  // The number's own bucket comes first, 44 for 300, then the one that holds everything.
  for (size_t bucket : {static_cast<size_t>(number & 0xFF), static_cast<size_t>(255)}) {
    for (const TYTKTranslate& r : clusters_[bucket].List) {
      if (r.Number == number) {
        text = r.Text;
        return true;
      }
    }
  }
  return false;
}

std::string TTranslate::TranslateText(const std::string& text) {
  // A handler takes over completely: neither the dictionary nor the key search below is used.
  if (OnTranslate) {
    std::string result;
    OnTranslate(text, result);
    return result;
  }
  std::string result = text;
  for (int round = 0; round < kMaxKeysPerText; ++round) {
    size_t p = result.find("$YTK");
    if (p == std::string::npos) break;
    // Up to four characters after the key; only ASCII digits form the number.
    std::string digits = result.substr(p + 4, 4);
    if (digits.empty()) break;
    uint32_t number = 0;
    for (char c : digits) {
      // A character other than a digit ends the translation, and the text is returned with the
      // replacements made so far.
      if (c < '0' || c > '9') return result;
      number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    std::string replacement;
    // At most four digits give at most 9999, so the cast loses nothing.
    if (!FindText(static_cast<uint16_t>(number), replacement))
      replacement = "[?" + std::to_string(number) + "?]";
    else
      replacement = KeyTextForThread(replacement);
    // Removes the key with the digits actually taken: 8 characters for "$YTK0041", 6 when the text
    // ends after two digits.
    result.replace(p, 4 + digits.size(), replacement);
  }
  return result;
}

}  // namespace ytk
