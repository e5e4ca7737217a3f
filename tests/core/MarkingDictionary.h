// A test dictionary that marks every message key it translates ("$YTK0018" -> "[0018]"), so a
// test sees which bytes went through translation and which did not.
#pragma once

#include <string>

#include "core/runtime/qTranslate.h"

namespace ytktest {

class MarkingDictionary : public ytk::TTranslateIntf {
 public:
  std::string TranslateText(const std::string& text) override {
    std::string r;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 4, "$YTK") == 0 && i + 8 <= text.size()) {
        r += "[" + text.substr(i + 4, 4) + "]";
        i += 7;
      } else {
        r += text[i];
      }
    }
    return r;
  }
};

}  // namespace ytktest
