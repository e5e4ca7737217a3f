// The caption fit check over a test program's windows in both languages of the program's
// database: each window is made (not shown) with that language's texts, then measured.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/qAVKernel.h"
#include "forms/CaptionFit.h"
#include "forms/ComCtrls.h"
#include "forms/Application.h"
#include "forms/Forms.h"
#include "forms/MsgDlgLayout.h"
#include "investigate/frame/qManagerForm.h"

namespace ytktest {

// The shared button pictures as the program's shared form gives them (16 x 16), for windows
// made without it: a button with a picture has less room for its caption.
struct FitPictures {
  ytk::forms::TImageList buttons{nullptr, "ilButtons"}, run{nullptr, "ilRun"};
  ytk::TSharedPictures saved = ytk::SharedPictures();
  FitPictures() {
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    for (int i = 0; i < 16; ++i) buttons.AddIcon(icon);
    run.AddIcon(icon);
    ytk::SharedPictures() = ytk::TSharedPictures{&buttons, &run, &run, &run, &run};
  }
  ~FitPictures() { ytk::SharedPictures() = saved; }
  FitPictures(const FitPictures&) = delete;
  FitPictures& operator=(const FitPictures&) = delete;
};

struct FitWindow {
  const char* name;
  std::function<std::unique_ptr<ytk::forms::TForm>()> make;
};

// A window made by its default constructor.
template <class F>
FitWindow FitWindowOf(const char* name) {
  return {name, [] { return std::unique_ptr<ytk::forms::TForm>(std::make_unique<F>()); }};
}

// The smallest screen every window fits on.
constexpr int kFitScreenWidth = 1024, kFitScreenHeight = 768;

// The misfits of every window in English and Russian, one line each and headed by the language
// and window; empty when everything fits. False in Loaded when the database cannot be read.
inline std::string WindowMisfits(const std::string& dbFile, const std::vector<FitWindow>& windows, bool* loaded) {
  std::string db;
  *loaded = ReadFileBytes(dbFile, db) && !db.empty();
  if (!*loaded) return "";
  ytk::SetContainerSource([&db](ytk::ByteView* c) {
    *c = ytk::ByteView(db.data(), db.size());
    return true;
  });
  // Translating a form translates the process-wide texts too: they are put back at the end.
  std::vector<std::string> buttons(std::begin(ytk::forms::MsgDlgButtonCaptions), std::end(ytk::forms::MsgDlgButtonCaptions));
  std::vector<std::string> titles(std::begin(ytk::forms::MsgDlgTypeTitles), std::end(ytk::forms::MsgDlgTypeTitles));
  const std::string appTitle = ytk::forms::Application().Title, appHint = ytk::forms::Application().Hint;
  const std::string fontName = ytk::FontName;
  std::string out;
  for (const char* code : {"EN", "RU"}) {
    ytk::TTranslate dict("");
    if (!dict.LoadLanguage(code)) {
      *loaded = false;
      break;
    }
    ytk::LanguageCode = code;
    ytk::Charset = std::string(code) == "RU" ? RUSSIAN_CHARSET : DEFAULT_CHARSET;
    for (const FitWindow& w : windows) {
      ytk::Ctx().Translate = &dict;  // a main window sets its own and takes it along when it goes
      std::unique_ptr<ytk::forms::TForm> form = w.make();
      if (!form) {
        out += std::string(code) + " " + w.name + ": not made\n";
        continue;
      }
      for (const ytk::forms::TCaptionMisfit& m : ytk::forms::CaptionMisfits(*form))
        out += std::string(code) + " " + w.name + ": " + m.Control + " \"" + m.Caption + "\": " + m.Problem + "\n";
      // The smallest screen the program is used on shows the whole window, its frame included.
      RECT outer{};
      if (GetWindowRect(form->Handle(), &outer) &&
          (outer.right - outer.left > kFitScreenWidth || outer.bottom - outer.top > kFitScreenHeight))
        out += std::string(code) + " " + w.name + ": the window is " + std::to_string(outer.right - outer.left) +
               " x " + std::to_string(outer.bottom - outer.top) + " px with its frame, the screen " +
               std::to_string(kFitScreenWidth) + " x " + std::to_string(kFitScreenHeight) + "\n";
    }
    ytk::Ctx().Translate = nullptr;
  }
  std::copy(buttons.begin(), buttons.end(), std::begin(ytk::forms::MsgDlgButtonCaptions));
  std::copy(titles.begin(), titles.end(), std::begin(ytk::forms::MsgDlgTypeTitles));
  ytk::forms::Application().Title = appTitle;
  ytk::forms::Application().Hint = appHint;
  ytk::FontName = fontName;
  ytk::LanguageCode = "RU";
  ytk::Charset = RUSSIAN_CHARSET;
  ytk::ResetContainerSource();
  return out;
}

// A test's whole check: the database reads and no window has a caption that does not fit.
// Pictures: the shared button pictures for windows made without the program's shared form.
inline void ExpectEveryCaptionFits(const std::string& dbFile, const std::vector<FitWindow>& windows,
                                   bool pictures) {
  std::unique_ptr<FitPictures> shared;
  if (pictures) shared = std::make_unique<FitPictures>();
  bool loaded = false;
  const std::string misfits = WindowMisfits(dbFile, windows, &loaded);
  ASSERT_TRUE(loaded) << dbFile;
  EXPECT_EQ(misfits, "");
}

}  // namespace ytktest
