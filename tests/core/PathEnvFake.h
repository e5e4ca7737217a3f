// A small fake system for the path helpers: fixed folders, a set of files, a search path and
// environment variables; installed as the default while it lives.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"

namespace ytktest {

// Answers the path helpers from plain containers that a test fills. The constructor makes the
// object the default and the destructor puts the earlier one back, so nested fakes must end in
// reverse order. File and variable names are looked up in upper case; a test that writes to files
// or vars directly must use upper-case keys.
class FakePathEnv final : public ytk::IPathEnv {
 public:
  FakePathEnv() : prev_(ytk::SetDefaultPathEnv(this)) {
    vars["TEMP"] = "C:\\Temp";
    vars["USERPROFILE"] = "C:\\Users\\u";
    vars["SYSTEMROOT"] = "C:\\Windows";
  }
  ~FakePathEnv() override { ytk::SetDefaultPathEnv(prev_); }
  FakePathEnv(const FakePathEnv&) = delete;
  FakePathEnv& operator=(const FakePathEnv&) = delete;

  void AddFile(const std::string& path) { files.insert(ytk::AnsiUpperCase(path)); }

  std::string WindowsFolder() override { return "C:\\Windows\\"; }
  std::string SystemFolder() override { return "C:\\Windows\\system32\\"; }
  std::string SysWow64Folder() override { return wow64; }
  std::string TempFolder() override { return "C:\\Temp\\"; }
  bool FileExists(const std::string& path) override { return files.count(ytk::AnsiUpperCase(path)) != 0; }
  bool DirectoryExists(const std::string& path) override {
    std::string p = ytk::AnsiUpperCase(path);
    // The closing backslash keeps "C:\WIN" from matching "C:\WINDOWS\A.EXE".
    if (!p.empty() && p.back() != '\\') p += '\\';
    for (const std::string& f : files)
      if (f.compare(0, p.size(), p) == 0) return true;
    return false;
  }
  std::string SearchOnPath(const std::string& name, const std::string& ext) override {
    searches.push_back(name);
    for (const std::string& dir : searchDirs) {
      // Joined without separators: a folder must end in a backslash and ext must bring its own
      // dot. The bare name wins over name + ext in the same folder.
      std::string f = dir + name;
      if (FileExists(f)) return f;
      if (!ext.empty() && FileExists(f + ext)) return f + ext;
    }
    return {};
  }
  bool ExpandEnvironment(const std::string& text, std::string* out) override {
    // Clearing first means text must not be the same string as *out. "%TEMP%\a" gives "C:\Temp"
    // and then the rest, "\a"; a '%' without a partner is copied as it is.
    out->clear();
    size_t i = 0;
    while (i < text.size()) {
      size_t a = text.find('%', i);
      size_t b = a == std::string::npos ? a : text.find('%', a + 1);
      if (b == std::string::npos) {
        *out += text.substr(i);
        break;
      }
      std::string name = ytk::AnsiUpperCase(text.substr(a + 1, b - a - 1));
      auto it = vars.find(name);
      *out += text.substr(i, a - i);
      // Unknown variables stay as written, as the system leaves them.
      *out += it != vars.end() ? it->second : text.substr(a, b - a + 1);
      i = b + 1;
    }
    return true;
  }
  std::string GetEnv(const std::string& name) override {
    auto it = vars.find(ytk::AnsiUpperCase(name));
    return it == vars.end() ? std::string() : it->second;
  }

  std::set<std::string> files;
  std::vector<std::string> searchDirs{"C:\\Windows\\system32\\", "C:\\Windows\\"};
  std::map<std::string, std::string> vars;
  std::string wow64 = "C:\\Windows\\SysWOW64\\";
  std::vector<std::string> searches;

 private:
  // Declared last, so the containers are built before the constructor installs the object.
  ytk::IPathEnv* prev_;
};

}  // namespace ytktest
