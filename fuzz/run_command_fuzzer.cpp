// Fuzzes the reading of a command text as Windows runs it, over a machine on which a path exists
// by a hash of its text, and the judges of hosts on the same bytes: every file given back is in
// its one spelling, none twice, and the host judges agree with each other.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/qText.h"
#include "engine/autoruns/qRunResolver.h"
#include "engine/network/qHostNames.h"

namespace {

class HashMachine final : public ytk::IRunMachine {
 public:
  bool IsFile(const std::string& path) override { return (Hash(path) & 3) == 0; }
  bool IsFolder(const std::string& path) override { return (Hash(path) & 3) == 1; }
  bool Variable(const std::string& name, std::string* value) override {
    if ((Hash(name) & 1) == 0) return false;
    *value = "C:\\v\\" + name.substr(0, 8);
    return true;
  }
  std::string WindowsFolder() override { return "C:\\Windows"; }
  std::string SystemFolder() override { return "C:\\Windows\\system32"; }
  std::string AppPath(const std::string& name) override { return (Hash(name) & 7) == 0 ? "\"C:\\App\\a.exe\"" : ""; }
  std::vector<std::string> SearchFolders() override { return {"C:\\Tools"}; }
  std::vector<std::string> UserFolders() override { return {"C:\\Users"}; }
  std::vector<std::string> SystemParts() override { return {"C:\\ProgramData\\Microsoft"}; }
  std::vector<std::string> ClosedFolders() override { return {"C:\\Windows", "C:\\Program Files"}; }
  int OpenToUsers(const std::string& path) override { return static_cast<int>(Hash(path) % 4) - 1; }

 private:
  static uint32_t Hash(const std::string& s) {
    uint32_t h = 2166136261u;
    for (char c : ytk::AnsiLowerCase(s)) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  HashMachine m;
  const ytk::TRunResolution r = ytk::ResolveRun(input, m);
  for (size_t i = 0; i < r.Files.size(); ++i) {
    const std::string& f = r.Files[i];
    if (f.empty() || f.find('/') != std::string::npos) __builtin_trap();
    if (ytk::CanonicalPath(f, nullptr) != f) __builtin_trap();
    for (size_t k = 0; k < i; ++k)
      if (ytk::SameText(r.Files[k], f)) __builtin_trap();
    ytk::IsUserWritableFolder(f, m);
  }
  const std::string host = ytk::UrlHost(input);
  if (ytk::IsLoopbackHost(host) && !ytk::IsThisMachineHost(host, {})) __builtin_trap();
  ytk::IsIntranetHost(host, {"corp.example"});
  return 0;
}
