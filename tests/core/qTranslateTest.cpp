// Translation through the thread's dictionary, and the help file names.
#include "core/runtime/qTranslate.h"

#include <gtest/gtest.h>

#include "MarkingDictionary.h"
#include "core/runtime/qThreadContext.h"

namespace ytk {
namespace {

// Puts angle brackets around each text, so "a" becomes "<a>" and a translated entry can't be
// mistaken for an untouched one.
class UpperDictionary : public TTranslateIntf {
 public:
  std::string TranslateText(const std::string& text) override { return "<" + text + ">"; }
};

TEST(Translate, WithoutDictionaryTextIsUnchanged) {
  ThreadCtx().Translate = nullptr;
  EXPECT_EQ(TranslateStr("$YTK0001 x"), "$YTK0001 x");
}

// The context holds the address of a dictionary on this test's stack, so it is set back to null
// before the test ends; otherwise later tests on this thread would call a destroyed object.
TEST(Translate, ListsAreTranslatedInPlaceAndNullIsIgnored) {
  UpperDictionary d;
  ThreadCtx().Translate = &d;
  std::vector<std::string> l{"a", "b"};
  TranslateStrings(&l);
  TranslateStrings(nullptr);
  ThreadCtx().Translate = nullptr;
  EXPECT_EQ(l, (std::vector<std::string>{"<a>", "<b>"}));
}

TEST(Translate, FormatTranslatesOnlyTheFixedText) {
  ytktest::MarkingDictionary d;
  ThreadCtx().Translate = &d;
  // Inserted texts are neither translated nor searched for placeholders: "%s $YTK0001" filled with
  // "%s$YTK0002" keeps that text whole, and only the fixed key becomes [0001].
  struct Row {
    const char* name;
    const char* fixed;
    std::initializer_list<std::string_view> texts;
    const char* out;
  } rows[] = {
      {"texts keep their keys", "$YTK0637: \"%s\" --> $YTK0623 %s", {"$YTK0018", "C:\\$YTK0018.dll"},
       "[0637]: \"$YTK0018\" --> [0623] C:\\$YTK0018.dll"},
      {"no placeholder", "$YTK0463", {}, "[0463]"},
      {"placeholder at both ends", "%s$YTK0001%s", {"a", "b"}, "a[0001]b"},
      {"text with a placeholder of its own", "%s $YTK0001", {"%s$YTK0002"}, "%s$YTK0002 [0001]"},
      {"more placeholders than texts", "%s-%s", {"a"}, "a-%s"},
      {"more texts than placeholders", "x%s", {"a", "b"}, "xa"},
      {"a key next to a placeholder", "$YTK0001%s", {"0"}, "[0001]0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(TranslateFormat(r.fixed, r.texts), r.out);
  }
  ThreadCtx().Translate = nullptr;
  // With no dictionary the placeholders are still filled; only the keys stay as they are.
  EXPECT_EQ(TranslateFormat("$YTK0001 %s", {"$YTK0002"}), "$YTK0001 $YTK0002");
}

TEST(Translate, HelpTopicUrl) {
  struct Row {
    const char* name;
    const char* code;
    const char* topic;
    const char* url;
  } rows[] = {
      {"topic", "RU", "t_klass_spy", "C:\\Tool\\ytk_ru.chm::/t_klass_spy.htm"},
      {"start page", "EN", "", "C:\\Tool\\ytk_en.chm"},
      {"code with path", "..\\x", "t", ""},
      {"empty code", "", "t", ""},
  };
  // LanguageCode is shared by the whole program, so it is restored after the loop. The checks are
  // EXPECT, which do not leave the test early and skip that.
  std::string saved = LanguageCode;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    LanguageCode = r.code;
    // The code is lower-cased into the file name, RU giving ytk_ru.chm. A code that is empty or
    // holds path characters gives an empty URL, so it cannot lead out of the folder.
    EXPECT_EQ(HelpTopicUrl("C:\\Tool", r.topic), r.url);
  }
  LanguageCode = saved;
}

TEST(Translate, StartValues) {
  EXPECT_EQ(std::string(VersionText), "$YTK0935 4.43 $YTK1304 23.02.2014");
  EXPECT_EQ(Charset, 204);
  EXPECT_TRUE(IsValidLanguageCode("EN"));
  EXPECT_FALSE(IsValidLanguageCode("E N"));
}

}  // namespace
}  // namespace ytk
