// An in-memory file set and ini files for the autorun catalogue's file-system pass.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/text/qText.h"
#include "engine/autoruns/qAutoruns.h"

namespace ytktest {

// Files and ini data live in two maps keyed by upper-case names, so lookups ignore case while
// File::path keeps the spelling given. Folders are not stored: one exists only as the prefix of
// some file's path. Tests fill the maps, set the flags to force failures, and read the results
// back through Has, Section and createdFolders.
class FakeAutorunSystem final : public ytk::IAutorunSystem {
 public:
  struct File {
    std::string path;
    bool shortcut = false;
    std::string target, args;
  };

  // Adding a path again, in whatever case, replaces the earlier entry, even a shortcut.
  void AddFile(const std::string& path) { files[ytk::AnsiUpperCase(path)] = {path, false, "", ""}; }
  void AddShortcut(const std::string& path, const std::string& target, const std::string& args) {
    files[ytk::AnsiUpperCase(path)] = {path, true, target, args};
  }
  // Goes through IniWrite, so it has no effect once readOnlyIni is set. Fill the ini data before
  // setting that flag.
  void SetIni(const std::string& file, const std::string& section, const std::string& key, const std::string& value) {
    IniWrite(file, section, key, value);
  }
  // "key=value;" per entry of the section, in order; "" when missing.
  std::string Section(const std::string& file, const std::string& section) const {
    auto f = ini.find(ytk::AnsiUpperCase(file));
    if (f == ini.end()) return "";
    auto s = f->second.find(ytk::AnsiUpperCase(section));
    if (s == f->second.end()) return "";
    std::string out;
    for (const auto& kv : s->second) out += kv.first + "=" + kv.second + ";";
    return out;
  }
  bool Has(const std::string& path) const { return files.count(ytk::AnsiUpperCase(path)) != 0; }

  std::vector<std::string> ListFiles(const std::string& folder) override {
    std::vector<std::string> names;
    const std::string f = ytk::AnsiUpperCase(folder);
    for (const auto& e : files) {
      // The folder needs its trailing backslash. With "C:\A\" the file "C:\A\b.lnk" leaves "b.lnk"
      // and is listed, while "C:\A\Sub\c.lnk" leaves "Sub\c.lnk" and is skipped. Without the
      // backslash each rest would begin with one and nothing would be listed.
      if (e.first.compare(0, f.size(), f) != 0) continue;
      std::string rest = e.second.path.substr(f.size());
      if (!rest.empty() && rest.find('\\') == std::string::npos) names.push_back(rest);
    }
    return names;
  }
  bool FileExists(const std::string& path) override { return Has(path); }
  bool DirectoryExists(const std::string& path) override {
    std::string p = ytk::AnsiUpperCase(path);
    // The added backslash keeps "C:\Ab" from matching a file in "C:\Abc\".
    if (!p.empty() && p.back() != '\\') p += '\\';
    for (const auto& e : files)
      if (e.first.compare(0, p.size(), p) == 0) return true;
    return false;
  }
  bool ReadShortcut(const std::string& path, std::string* target, std::string* args) override {
    auto it = files.find(ytk::AnsiUpperCase(path));
    // A plain file fails like a missing one, and both outputs stay untouched.
    if (it == files.end() || !it->second.shortcut) return false;
    *target = it->second.target;
    *args = it->second.args;
    return true;
  }
  bool ForceDirectories(const std::string& folder) override {
    // The request is recorded even when it is made to fail. It adds nothing to files, so
    // DirectoryExists does not change.
    createdFolders.push_back(folder);
    return !failFolders;
  }
  bool MoveFileTo(const std::string& from, const std::string& to) override {
    auto it = files.find(ytk::AnsiUpperCase(from));
    // An existing target is never overwritten, so the move fails and both files stay.
    if (it == files.end() || Has(to)) return false;
    // Copied before the erase, which makes the iterator invalid.
    File f = it->second;
    files.erase(it);
    f.path = to;
    files[ytk::AnsiUpperCase(to)] = f;
    return true;
  }
  bool RemoveFile(const std::string& path) override { return files.erase(ytk::AnsiUpperCase(path)) != 0; }
  bool KeySharedByBothViews(const std::string&, const std::string&) override { return sharedKeys; }
  bool sharedKeys = true;  // false: the 32-bit view has keys of its own
  bool IniRead(const std::string& file, const std::string& section, const std::string& key,
               std::string* value) override {
    auto* s = FindSection(file, section);
    if (s == nullptr) return false;
    for (const auto& kv : *s)
      if (ytk::SameText(kv.first, key)) {
        *value = kv.second;
        return true;
      }
    return false;
  }
  bool IniWrite(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value) override {
    if (readOnlyIni) return false;
    // The indexing creates the file and section on first use. An existing key keeps its place and
    // first spelling and gets only the new value; a new key goes to the end.
    auto& s = ini[ytk::AnsiUpperCase(file)][ytk::AnsiUpperCase(section)];
    for (auto& kv : s)
      if (ytk::SameText(kv.first, key)) {
        kv.second = value;
        return true;
      }
    s.emplace_back(key, value);
    return true;
  }
  bool IniDelete(const std::string& file, const std::string& section, const std::string& key) override {
    if (readOnlyIni) return false;
    // Deleting a missing key, section or file still succeeds; only readOnlyIni makes it fail.
    auto* s = FindSection(file, section);
    if (s != nullptr)
      s->erase(std::remove_if(s->begin(), s->end(), [&](const auto& kv) { return ytk::SameText(kv.first, key); }),
               s->end());
    return true;
  }
  std::string CurrentUserSid() override { return sid; }

  std::map<std::string, File> files;  // by upper-case path, so listed in name order
  std::map<std::string, std::map<std::string, std::vector<std::pair<std::string, std::string>>>> ini;
  std::vector<std::string> createdFolders;
  std::string sid;
  bool failFolders = false;
  bool readOnlyIni = false;

 private:
  // Looks up without creating, so reading or deleting leaves no empty sections behind. The pointer
  // refers into ini, and callers change the entries through it.
  std::vector<std::pair<std::string, std::string>>* FindSection(const std::string& file, const std::string& section) {
    auto f = ini.find(ytk::AnsiUpperCase(file));
    if (f == ini.end()) return nullptr;
    auto s = f->second.find(ytk::AnsiUpperCase(section));
    return s == f->second.end() ? nullptr : &s->second;
  }
};

}  // namespace ytktest
