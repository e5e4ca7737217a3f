// Every script the database sources ship compiles against the whole library: a script that does
// not would fail on every machine the database reaches.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ShippedBases.h"
#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/text/qText.h"
#include "engine/rules/qScriptRuns.h"

namespace ytktest {
namespace {

std::vector<std::vector<std::string>> Lines(const std::string& file) {
  std::vector<std::vector<std::string>> out;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (!w.empty() && w[0][0] != '#') out.push_back(std::move(w));
  }
  return out;
}

struct ShippedScript {
  std::string source;  // manifest: file
  bool wizard;
};

// The scripts the manifests of the container name: cure scripts of the signature bases
// ("script ID FILE"), the scripts of the script bases ("item FILE NAME") and of the wizard bases
// ("item ID FILE NAME").
std::vector<ShippedScript> ShippedScripts(const std::string& dir, int* manifests) {
  std::vector<ShippedScript> out;
  *manifests = 0;
  for (const auto& entry : Lines(dir + "/container.txt")) {
    if ((entry[0] != "entry" && entry[0] != "loose") || entry.size() < 3) continue;
    ++*manifests;
    // The expert-system rules compile against the rule runner's seven functions, not this
    // library; the process check's test runs each of them.
    if (entry[1] == "neurale.ytk") continue;
    std::string kind;
    for (const auto& w : Lines(dir + "/" + entry[2])) {
      if (w[0] == "kind" && w.size() > 1) kind = w[1];
      if (kind == "signatures" && w[0] == "script" && w.size() == 3) out.push_back({entry[2] + ": " + w[2], false});
      if (kind == "scripts" && w[0] == "item" && w.size() >= 3) out.push_back({entry[2] + ": " + w[1], false});
      if (kind == "wizard" && w[0] == "item" && w.size() >= 4) out.push_back({entry[2] + ": " + w[2], true});
    }
  }
  return out;
}

TEST_F(ScriptHostTest, EveryScriptOfTheDatabaseSourcesCompiles) {
  const std::string dir = YTK_BASE_SOURCES;
  int manifests = 0;
  const std::vector<ShippedScript> scripts = ShippedScripts(dir, &manifests);
  ASSERT_GE(manifests, 10) << "the container's manifest list was not read from " << dir;
  for (const ShippedScript& s : scripts) {
    const std::string text = ShippedSource(s.source.substr(s.source.find(": ") + 2));
    // A wizard script is run with the main block appended, one for each kind of Windows.
    for (bool is64 : s.wizard ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
      const std::string whole = s.wizard ? text + "\r\n" + ytk::WizardMainBlock(is64) : text;
      EXPECT_TRUE(script.ExecuteScriptText("", whole, true, "")) << s.source << ": " << script.LastErrorMessage
                                                                  << " [" << script.LastErrorPos << "]";
    }
  }
}

}  // namespace
}  // namespace ytktest
