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
// Helpers that give tests private folders, symbolic links, file bytes and second processes.
// TempDir draws unique folder names from the process id and this counter, and removes its folder
// at the end. On Windows, the links made through Wine go into one process-wide list, which
// MakeFileSymlink fills and which RemoveFileSymlink and the TempDir destructor empty. Child roles
// are registered by name in a shared map; RunChildRoleIfAsked then looks up the role asked for and
// also stores the program path that SelfPath returns, so it has to run before either is of use.
std::atomic<int> g_counter{0};

long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

// The map is built on first use, so roles can be registered from static objects of other source
// files, whatever order those are initialised in.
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
    // False without an error means the name is already taken, so the loop goes on to the next
    // number. A real error ends the loop, which would otherwise never finish in a folder that
    // takes no entries.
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

#ifdef _WIN32
namespace {

// Unix links made under Wine, which Wine's own calls cannot always remove (a dangling one it
// does not even list): removed by the Unix program that made them, before their folder goes.
struct TWineLink {
  // The link as the caller spelled it, which later lookups compare, and the Unix path that is
  // handed to rm.
  std::string link, unixPath;
};
std::vector<TWineLink>& WineLinks() {
  static std::vector<TWineLink> links;
  return links;
}

// Wine's kernel32 exports this function and Windows does not, so the result is empty outside Wine.
// The name comes back in a buffer on the process heap, which the caller has to free.
std::string UnixPathOf(const std::wstring& path) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const auto unixName =
      reinterpret_cast<UnixName>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  char* const p = unixName ? unixName(path.c_str()) : nullptr;
  std::string r = p ? p : "";
  HeapFree(GetProcessHeap(), 0, p);
  return r;
}

// Runs a Unix command line under Wine and waits until it has ended. Wine tells a Unix child's
// end to no wait: the command leaves a file of its own last, which the wait looks for.
bool RunUnix(const char* program, const std::vector<std::string>& args) {
  using DosName = wchar_t*(__cdecl*)(const char*);
  const auto dosName =
      reinterpret_cast<DosName>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name"));
  wchar_t* const sh = dosName ? dosName("/bin/sh") : nullptr;
  if (!sh) return false;
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, temp);
  static std::atomic<int> runs{0};
  // The process id and the run number keep the markers of parallel test programs and repeated runs
  // apart.
  const std::wstring marker = std::wstring(temp) + L"ytk-unix-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++runs) + L".done";
  const std::string unixMarker = UnixPathOf(marker);
  std::string script = program;
  for (const std::string& a : args) script += " '" + a + "'";
  // The semicolon leaves the marker even when the program fails, so a true result means that the
  // command ended, not that it succeeded. For a removal the script reads: /bin/rm '-f'
  // '/path/link'; touch '/path/marker'.
  script += "; touch '" + unixMarker + "'";
  // CreateProcessW may write into its command line, so it is given a string of its own.
  std::wstring command = L"\"" + std::wstring(sh) + L"\" -c \"" + std::wstring(script.begin(), script.end()) + L"\"";
  HeapFree(GetProcessHeap(), 0, sh);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Without a Unix name for the marker nothing could announce the end, so the command is not
  // started at all.
  if (unixMarker.empty() ||
      !CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // At most 200 looks, 25 ms apart: about five seconds before the wait is given up.
  for (int i = 0; i < 200; ++i) {
    if (GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) {
      DeleteFileW(marker.c_str());
      return true;
    }
    Sleep(25);
  }
  return false;
}

}  // namespace
#endif

TempDir::~TempDir() {
#ifdef _WIN32
  std::vector<TWineLink>& links = WineLinks();
  for (auto it = links.begin(); it != links.end();) {
    // path_ ends in a separator, so a folder ending in "-5\" does not claim the links of one
    // ending in "-50\".
    if (it->link.rfind(path_, 0) != 0) {
      ++it;
      continue;
    }
    RunUnix("/bin/rm", {"-f", it->unixPath});
    it = links.erase(it);
  }
#endif
  // With an error code the removal reports failure instead of throwing, which in a destructor
  // would end the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// A listed link is found by exactly the spelling given to MakeFileSymlink. Any other goes to
// fs::remove, which deletes the link and not its target.
void RemoveFileSymlink(const std::string& link) {
#ifdef _WIN32
  std::vector<TWineLink>& links = WineLinks();
  for (auto it = links.begin(); it != links.end(); ++it) {
    if (it->link != link) continue;
    RunUnix("/bin/rm", {"-f", it->unixPath});
    links.erase(it);
    return;
  }
#endif
  std::error_code ec;
  fs::remove(link, ec);
}

bool MakeFileSymlink(const std::string& link, const std::string& target, std::string* why) {
#ifdef _WIN32
  using UnixName = char*(__cdecl*)(const wchar_t*);
  using DosName = wchar_t*(__cdecl*)(const char*);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto unixName = reinterpret_cast<UnixName>(GetProcAddress(kernel, "wine_get_unix_file_name"));
  const auto dosName = reinterpret_cast<DosName>(GetProcAddress(kernel, "wine_get_dos_file_name"));
  const std::wstring wideLink(link.begin(), link.end()), wideTarget(target.begin(), target.end());
  // Without both Wine functions this is plain Windows, where the system call makes the link and
  // its error code becomes the reason.
  if (!unixName || !dosName) {
    if (CreateSymbolicLinkW(wideLink.c_str(), wideTarget.c_str(), 0)) return true;
    if (why) *why = "CreateSymbolicLinkW error " + std::to_string(GetLastError());
    return false;
  }
  // Wine runs a Unix program named by its DOS path: ln makes the link the test needs.
  char* const unixLink = unixName(wideLink.c_str());
  // "C:\a" counts as absolute and is translated to a Unix path. "..\a" stays relative and only has
  // its backslashes turned into slashes, because the link stores that text as it stands.
  const bool absolute = target.size() > 2 && target[1] == ':';
  char* const unixTarget = absolute ? unixName(wideTarget.c_str()) : nullptr;
  std::string linkPath = unixLink ? unixLink : "", targetPath = unixTarget ? unixTarget : target;
  HeapFree(GetProcessHeap(), 0, unixLink);
  HeapFree(GetProcessHeap(), 0, unixTarget);
  if (!absolute)
    for (char& c : targetPath)
      if (c == '\\') c = '/';
  if (linkPath.empty() || !RunUnix("/bin/ln", {"-s", targetPath, linkPath})) {
    if (why) *why = "ln could not be run for " + link;
    return false;
  }
  // Recorded so that the link can later be removed through its Unix path.
  WineLinks().push_back({link, linkPath});
  return true;
#else
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  if (ec && why) *why = ec.message();
  return !ec;
#endif
}

// The separator is added only where it is missing, and an empty folder leaves the name as it is.
std::string DataFile(const char* dataDir, const std::string& name) {
  std::string d = dataDir;
  char sep = static_cast<char>(fs::path::preferred_separator);
  if (!d.empty() && d.back() != sep) d += sep;
  return d + name;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  // Binary mode keeps line ends as given on Windows; an existing file is emptied first.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  std::ifstream f(path, std::ios::binary);
  // When the file cannot be opened, the caller's bytes stay as they were.
  if (!f) return false;
  std::ostringstream ss;
  // An empty file inserts nothing and sets the fail bit of ss, but str() is still empty, so the
  // call answers true with no bytes.
  ss << f.rdbuf();
  bytes = ss.str();
  return true;
}

// An error answers false instead of throwing. A folder counts as existing; a link whose target is
// gone does not.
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
  // CloseHandle stands first so that the handle is closed even when the write failed or came up
  // short.
  return CloseHandle(h) && ok;
}

bool ReadFileBytesW(const std::wstring& path, std::string& bytes) {
  // Unlike ReadFileBytes, this empties the result even when the file cannot be opened.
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
  // Only the exact text "true" counts; "1" or "TRUE" answers false.
  return ci && std::string(ci) == "true";
}

// A second registration under the same name replaces the first. The constant result lets a static
// variable's initialiser make the call.
bool RegisterChildRole(const std::string& name, ChildRole role) {
  Roles()[name] = std::move(role);
  return true;
}

// Empty until RunChildRoleIfAsked has run.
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
  // Waits up to a minute; a run that takes longer is reported as unfinished.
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
    // Opened before the close message is posted, while the window still keeps its process alive to
    // be opened.
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageA(editor, WM_CLOSE, 0, 0);
    // Without a handle there is nothing to wait on, and the loop could keep finding the same
    // window.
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
  // A path that does not fit returns the full buffer size, so it is dropped and argv[0] stays.
  if (n > 0 && n < sizeof buf) g_selfPath.assign(buf, n);
#endif
  const std::string prefix = "--child=";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind(prefix, 0) != 0) continue;
    std::string role = a.substr(prefix.size());
    std::vector<std::string> rest;
    // Only what follows the role is passed on: "prog x --child=lock a b" runs "lock" with a and b.
    for (int j = i + 1; j < argc; ++j) rest.emplace_back(argv[j]);
    auto it = Roles().find(role);
    // Set before the lookup result is tested, so an unknown role also counts as handled and gives
    // 97.
    ran = true;
    if (it == Roles().end()) return 97;
    return it->second(rest);
  }
  return 0;
}

}  // namespace ytktest
