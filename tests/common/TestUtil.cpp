// Shared test helpers.
#include "TestUtil.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace ytktest {

namespace {
std::atomic<int> g_counter{0};

long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

std::map<std::string, ChildRole>& Roles() {
  static std::map<std::string, ChildRole> roles;
  return roles;
}
}  // namespace

TempDir::TempDir() {
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path p = base / ("ytk-" + std::to_string(ProcessId()) + "-" + std::to_string(++g_counter));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      break;
    }
    if (ec) {
      path_ = p.string();
      break;
    }
  }
  char sep = static_cast<char>(fs::path::preferred_separator);
  if (path_.empty() || path_.back() != sep) path_ += sep;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string DataFile(const char* dataDir, const std::string& name) {
  std::string d = dataDir;
  char sep = static_cast<char>(fs::path::preferred_separator);
  if (!d.empty() && d.back() != sep) d += sep;
  return d + name;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  bytes = ss.str();
  return true;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

#ifdef _WIN32
bool WriteFileBytesW(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
  return CloseHandle(h) && ok;
}

bool ReadFileBytesW(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
  CloseHandle(h);
  return true;
}
#endif

bool OnCI() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

bool RegisterChildRole(const std::string& name, ChildRole role) {
  Roles()[name] = std::move(role);
  return true;
}

static std::string g_selfPath;

std::string SelfPath() { return g_selfPath; }

#ifdef _WIN32
bool ImportWithRegedit(const std::string& file, std::string* why) {
  std::string cmd = "regedit.exe /s \"" + file + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    *why = "regedit.exe could not be started (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  DWORD wait = WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (wait != WAIT_OBJECT_0) {
    *why = "regedit.exe did not finish";
    return false;
  }
  return true;
}

void CloseRegeditWindows() {
  for (HWND editor; (editor = FindWindowA("RegEdit_RegEdit", nullptr)) != nullptr;) {
    DWORD pid = 0;
    GetWindowThreadProcessId(editor, &pid);
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageA(editor, WM_CLOSE, 0, 0);
    if (!p) break;
    WaitForSingleObject(p, 10000);
    CloseHandle(p);
  }
}
#endif

// Called by the test main.
int RunChildRoleIfAsked(int argc, char** argv, bool& ran) {
  ran = false;
  if (argc > 0) g_selfPath = argv[0];
#ifdef _WIN32
  char buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n > 0 && n < sizeof buf) g_selfPath.assign(buf, n);
#endif
  const std::string prefix = "--child=";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind(prefix, 0) != 0) continue;
    std::string role = a.substr(prefix.size());
    std::vector<std::string> rest;
    for (int j = i + 1; j < argc; ++j) rest.emplace_back(argv[j]);
    auto it = Roles().find(role);
    ran = true;
    if (it == Roles().end()) return 97;
    return it->second(rest);
  }
  return 0;
}

}  // namespace ytktest
