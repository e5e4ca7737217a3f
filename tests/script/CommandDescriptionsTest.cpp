// The command-description base the program ships against the library the script host registers:
// a function without a description is neither highlighted in the editor nor explained, and a
// description of a function that is gone promises what no script can call.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/text/qText.h"
#include "engine/EngineTestUtil.h"
#include "engine/bases/qVSEData.h"
#include "engine/bases/qYTKTranslate.h"
#include "script/qUserScripting.h"

namespace ytktest {
namespace {

// The function's name as its declaration spells it: the word after "function" or "procedure".
std::string DeclaredName(const std::string& declaration) {
  size_t p = declaration.find(' ');
  while (p < declaration.size() && declaration[p] == ' ') ++p;
  size_t e = p;
  while (e < declaration.size() && (std::isalnum(static_cast<unsigned char>(declaration[e])) || declaration[e] == '_'))
    ++e;
  return declaration.substr(p, e - p);
}

class ShippedCommandBase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReadFileBytes(YTK_DEFAULT_DB, db_)) << YTK_DEFAULT_DB;
    container_ = std::make_unique<ScopedContainer>(db_);
    ASSERT_TRUE(vse.LoadBase());
  }
  ytk::TVSEData vse{""};

 private:
  std::string db_;
  std::unique_ptr<ScopedContainer> container_;
};

TEST_F(ShippedCommandBase, EveryRegisteredFunctionIsDescribedWithItsDeclarationInBothLanguages) {
  std::map<std::string, const ytk::TYTKCmdDescr*> described;
  for (const ytk::TYTKCmdDescr& c : vse.Commands) {
    EXPECT_TRUE(described.emplace(c.CommandName, &c).second) << c.CommandName << " described twice";
  }
  std::set<int32_t> groups;
  for (const ytk::TYTKCmdGroup& g : vse.Groups) groups.insert(g.Id);
  std::map<ytk::TScriptFamily, int32_t> groupOfFamily;
  std::set<std::string> registered;
  for (const ytk::TScriptLibraryEntry& e : ytk::ScriptLibrary()) {
    const std::string name = DeclaredName(e.declaration);
    SCOPED_TRACE(name);
    ASSERT_FALSE(name.empty()) << e.declaration;
    registered.insert(name);
    auto it = described.find(name);
    if (it == described.end()) {
      ADD_FAILURE() << "no description";
      continue;
    }
    const ytk::TYTKCmdDescr& d = *it->second;
    EXPECT_EQ(d.Text2, e.declaration);
    EXPECT_FALSE(d.Text3.empty()) << "no English help";
    EXPECT_FALSE(d.Text4.empty()) << "no Russian help";
    EXPECT_NE(d.Text3, d.Text4);
    EXPECT_TRUE(groups.count(d.Id)) << "group " << d.Id << " is not in the base";
    // One group per family, each family its own.
    auto [g, added] = groupOfFamily.emplace(e.family, d.Id);
    EXPECT_EQ(g->second, d.Id) << "a family split over two groups";
  }
  std::set<int32_t> used;
  for (const auto& [family, id] : groupOfFamily) EXPECT_TRUE(used.insert(id).second) << "two families in group " << id;
  for (const auto& [name, d] : described) EXPECT_TRUE(registered.count(name)) << name << " is described but not registered";
  EXPECT_EQ(vse.Groups.size(), groupOfFamily.size());
}

TEST_F(ShippedCommandBase, GroupCaptionsHaveTextsInBothLanguages) {
  for (const char* code : {"EN", "RU"}) {
    SCOPED_TRACE(code);
    ytk::TTranslate dict("");
    ASSERT_TRUE(dict.LoadLanguage(code));
    std::set<std::string> captions;
    for (const ytk::TYTKCmdGroup& g : vse.Groups) {
      ASSERT_EQ(g.Name.rfind("$YTK", 0), 0u) << g.Name;
      const std::string text = dict.TranslateText(g.Name);
      EXPECT_EQ(text.find("[?"), std::string::npos) << g.Name;
      EXPECT_TRUE(captions.insert(text).second) << "two groups named " << text;
    }
  }
}

}  // namespace
}  // namespace ytktest
