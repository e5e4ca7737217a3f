// The program's texts in one language, for a test or a screenshot role (tools/forms-screenshot):
// the default database's dictionary as the thread's translator, with the language's character
// set, as the program's start-up sets them, so a window made inside the scope comes up translated.
// The database is the container only while the dictionary is read: make this first, then the
// role's own container.
#pragma once

#include <windows.h>

#include <string>

#include "TestUtil.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/qAVKernel.h"

namespace ytktest {

class ProgramLanguage {
 public:
  // Code "EN" or "RU"; Loaded() is false when the database or its language cannot be read.
  ProgramLanguage(const std::string& dbFile, const std::string& code) : dict_("") {
    std::string db;
    if (ReadFileBytes(dbFile, db) && !db.empty()) {
      ytk::SetContainerSource([&db](ytk::ByteView* c) {
        *c = ytk::ByteView(db.data(), db.size());
        return true;
      });
      loaded_ = dict_.LoadLanguage(code);
      ytk::ResetContainerSource();
    }
    ytk::LanguageCode = code;
    ytk::Charset = code == "RU" ? RUSSIAN_CHARSET : DEFAULT_CHARSET;
    ytk::Ctx().Translate = &dict_;
  }
  ~ProgramLanguage() {
    ytk::Ctx().Translate = nullptr;
    ytk::LanguageCode = "RU";
    ytk::Charset = RUSSIAN_CHARSET;
  }
  ProgramLanguage(const ProgramLanguage&) = delete;
  ProgramLanguage& operator=(const ProgramLanguage&) = delete;
  bool Loaded() const { return loaded_; }

 private:
  ytk::TTranslate dict_;
  bool loaded_ = false;
};

}  // namespace ytktest
