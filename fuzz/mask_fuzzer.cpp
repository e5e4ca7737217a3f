// Fuzzes the file-mask matcher: the input is "mask|name", or all mask when there is no "|".
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/files/qFileNames.h"
#include "core/text/qText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t bar = input.find('|');
  const std::string mask = input.substr(0, bar);
  const std::string name = bar == std::string::npos ? std::string() : input.substr(bar + 1);
  const ytk::MaskResult r = ytk::MatchesMask(name, mask);
  // The list answers the mask's verdict, or true through the exact compare.
  if (r == ytk::MaskResult::kMatch && !ytk::MatchesMaskList(name, {mask})) __builtin_trap();
  // Without special characters a mask matches exactly its own text, in any letter case.
  if (mask.find_first_of("*?[") == std::string::npos && (r == ytk::MaskResult::kMatch) != ytk::SameText(name, mask))
    __builtin_trap();
  return 0;
}
