// The translation dictionary: message keys ("$YTK" and four digits) to the language's texts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"
#include "core/runtime/qTranslate.h"

namespace ytk {

struct TYTKTranslate {
  uint16_t Number = 0;
  std::string Text;
};

struct TTranslateCluster {
  int32_t Count = 0;
  std::vector<TYTKTranslate> List;
};

// Record format of a language base body: per record a u16 number, a u16 length N and N bytes of
// text. Appends at most Count records; false when the body ends inside a record (what was read
// before is kept).
bool ReadLanguageBody(ByteView body, int32_t count, std::vector<TYTKTranslate>& records);
// The body for Records; false (with Error) for a text over 65535 bytes.
bool WriteLanguageBody(const std::vector<TYTKTranslate>& records, std::string& body, std::string* error);

class TTranslate : public TTranslateIntf {
 public:
  using TranslateEvent = std::function<void(const std::string& text, std::string& result)>;

  explicit TTranslate(std::string baseFolder) : BaseFolder(std::move(baseFolder)) {}

  // Loads BaseFolder + "lang_" + Code + ".ytk" and rebuilds the buckets from what was read.
  // False when the base could not be read; the dictionary then holds what was read before the
  // failure (nothing, when the file is missing or damaged).
  bool LoadLanguage(const std::string& code);
  // Appends the records of one base file (container entry, or a valid newer copy in the base
  // folder) to Records; false when it is missing, cannot be unwrapped, is not a base, needs a
  // newer program or its body is cut short (what was read is kept).
  bool ReadLanguageBase(const std::string& fileName);
  // Rebuilds the 256 buckets from Records and empties Records; a number's first text wins.
  void BuildClusters();

  void SetOnTranslate(TranslateEvent e) { OnTranslate = std::move(e); }
  bool FindText(uint16_t number, std::string& text) const;
  // Each key replaced by its text, or by "[?" number "?]" when there is none; the search starts
  // again from the beginning after each replacement, so keys inside texts are translated too.
  std::string TranslateText(const std::string& text) override;

  std::string BaseFolder;
  TranslateEvent OnTranslate;
  std::vector<TYTKTranslate> Records;

 private:
  std::array<TTranslateCluster, 256> clusters_;
};

// A dictionary text that leads back to its own key would expand for ever; one text stops
// being translated after this many replacements.
constexpr int kMaxKeysPerText = 4096;

}  // namespace ytk
