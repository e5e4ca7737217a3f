// The script bases the container's manifests in base/ name, read as ytkdb reads them, so that
// tests run the shipped scripts themselves.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/text/qText.h"
#include "engine/bases/qScriptBases.h"
#include "ytkdb/ScriptSplice.h"

namespace ytktest {

// The words of each line of a base source that is not empty or a comment.
inline std::vector<std::vector<std::string>> ManifestLines(const std::string& file) {
  std::vector<std::vector<std::string>> out;
  std::ifstream in(std::string(YTK_BASE_SOURCES) + "/" + file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (!w.empty() && w[0][0] != '#') out.push_back(std::move(w));
  }
  return out;
}

// The ANSI text of a script source with its shared code spliced in, as the base stores it.
inline std::string ShippedSource(const std::string& file) {
  const std::string dir = YTK_BASE_SOURCES;
  std::string source, utf8, why;
  EXPECT_TRUE(ReadFileBytes(dir + "/" + file, source)) << file;
  auto shared = [&dir](const std::string& name, std::string& text, std::string* error) {
    const bool ok = ReadFileBytes(dir + "/common/" + name + ".pas", text);
    if (!ok) *error = "cannot read common/" + name + ".pas";
    return ok;
  };
  EXPECT_TRUE(ytkdb::SpliceSharedCode(source, shared, utf8, &why)) << file << ": " << why;
  return ytk::ToAnsi(utf8);
}

// The "item FILE NAME" scripts of a script-base manifest in order; Files gets each script's
// file name without its folder.
inline std::vector<ytk::TYTKSysChkScript> ShippedScripts(const std::string& manifest, std::vector<std::string>* files) {
  std::vector<ytk::TYTKSysChkScript> out;
  for (const auto& w : ManifestLines(manifest)) {
    if (w[0] != "item" || w.size() < 3) continue;
    out.push_back({ytk::ToAnsi(w[2]), ShippedSource(w[1])});
    if (files) files->push_back(w[1].substr(w[1].find('/') + 1));
  }
  EXPECT_FALSE(out.empty()) << manifest;
  return out;
}

// The "item ID FILE NAME" scripts of a wizard-base manifest.
inline std::vector<ytk::TYTKCustomScript> ShippedWizard(const std::string& manifest) {
  std::vector<ytk::TYTKCustomScript> out;
  for (const auto& w : ManifestLines(manifest))
    if (w[0] == "item" && w.size() >= 4) out.push_back({std::stoi(w[1]), ytk::ToAnsi(w[3]), ShippedSource(w[2])});
  return out;
}

struct ShippedBase {
  std::string entry, manifest, kind;
};

// Every entry of the container's manifest with its kind.
inline std::vector<ShippedBase> ShippedBases() {
  std::vector<ShippedBase> out;
  for (const auto& e : ManifestLines("container.txt")) {
    if ((e[0] != "entry" && e[0] != "loose") || e.size() < 3) continue;
    std::string kind;
    for (const auto& w : ManifestLines(e[2]))
      if (w[0] == "kind" && w.size() > 1) kind = w[1];
    out.push_back({e[1], e[2], kind});
  }
  return out;
}

}  // namespace ytktest
