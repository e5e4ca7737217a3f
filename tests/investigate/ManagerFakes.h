// Fake machine facts for the manager lists: files that exist, known-files verdicts, the
// quarantine copies asked for, and file facts for the report cells.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/text/qText.h"
#include "investigate/frame/qManagerFrame.h"

namespace ytktest {

class FakeFileFacts : public ytk::TFileFactsSource {
 public:
  // Files found get size 2048, archive attribute, MD5 "m" + name length.
  std::set<std::string> found;
  bool FindEntry(const std::string& name, ytk::TSearchRec& rec) override {
    if (!found.count(ytk::AnsiLowerCase(name))) return false;
    rec.Size = 2048;
    rec.Attr = ytk::kFileAttrArchive;
    return true;
  }
  ytk::TDateTime LocalTime(uint64_t) override { return 0; }
  std::string MD5(const std::string& name) override { return "m" + std::to_string(name.size()); }
  std::string SHA1(const std::string&) override { return "x"; }
  bool TrustedSigner(const std::string&, std::string&, std::string&) override { return false; }
  bool VersionFacts(const std::string&, TVersionFacts&) override { return false; }
  bool ScanPE(const std::string&, bool&, bool&, bool&) override { return false; }
  int32_t CheckResult(const std::string&) override { return -1; }
};

class FakeManagerSystem : public ytk::TManagerSystem {
 public:
  std::set<std::string> files;    // lower case
  std::set<std::string> vouched;  // lower case: the known-files check answers 0
  std::vector<std::string> copies;  // "file|reason|store"
  int checks = 0;
  FakeFileFacts facts;

  std::string ResolveFile(const std::string& command, const std::string&, uint32_t view) override {
    // A 32-bit view entry naming the system folder means SysWOW64.
    std::string r = ytk::Trim(command);
    if (view != 0 && ytk::StartsText("C:\\Windows\\System32\\", r)) r = "C:\\Windows\\SysWOW64\\" + r.substr(20);
    return r;
  }
  int32_t CheckFile(const std::string& f) override {
    ++checks;
    return vouched.count(ytk::AnsiLowerCase(f)) ? 0 : -1;
  }
  bool FileExists(const std::string& f) override { return files.count(ytk::AnsiLowerCase(f)) != 0; }
  void CopyToQuarantine(const std::string& f, const std::string& reason, const std::string& store) override {
    copies.push_back(f + "|" + reason + "|" + store);
  }
  ytk::TFileFactsSource& Facts() override { return facts; }
  // Version texts by lower-case file name: description and copyright.
  std::map<std::string, std::pair<std::string, std::string>> versions;
  void VersionTexts(const std::string& f, std::string& descr, std::string& copyright) override {
    auto it = versions.find(ytk::AnsiLowerCase(f));
    descr = it == versions.end() ? "" : it->second.first;
    copyright = it == versions.end() ? "" : it->second.second;
  }
};

}  // namespace ytktest
