// The work folder and work files on Windows: an administrators-only folder under Windows\Temp,
// files made relative to its open handle and removed through their own handles.
#include <windows.h>
#include <winternl.h>

#include <sddl.h>

#include <atomic>
#include <mutex>
#include <random>
#include <vector>

#include "core/runtime/qBinding.h"
#include "core/text/qText.h"
#include "core/files/qWorkFile.h"
#include "core/files/qWorkPath.h"

namespace ytk {

namespace workfile_detail {
void Enter(const TWorkFile* f);
void Leave(const TWorkFile* f);
}  // namespace workfile_detail

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kFolderTries = 16;

using TNtCreateFile = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                       ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

// True when no folder of Path ("C:\Windows\Temp\") is a reparse point (junction, link).
bool NoReparsePointOn(const std::wstring& path) {
  for (size_t i = path.find(L'\\'); i != std::wstring::npos; i = path.find(L'\\', i + 1)) {
    if (i < 3) continue;  // the drive's root
    const DWORD a = GetFileAttributesW(path.substr(0, i).c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT) || !(a & FILE_ATTRIBUTE_DIRECTORY))
      return false;
  }
  return true;
}

struct TFolder {
  std::string path;  // with the trailing "\"
  HANDLE h = INVALID_HANDLE_VALUE;
  ~TFolder() { Remove(); }
  // Gives up the folder and deletes it when it is empty: the one this run made, opened again
  // without following a link and known by its file identity, so whatever else the name may
  // meanwhile stand for is not touched. A folder that still holds files stays as it is.
  void Remove() {
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION made{};
    const bool known = GetFileInformationByHandle(h, &made) != FALSE;
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
    if (!known) return;
    const std::wstring wide = NameToWide(path);
    HANDLE del = CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (del == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION now{};
    if (GetFileInformationByHandle(del, &now) && now.dwVolumeSerialNumber == made.dwVolumeSerialNumber &&
        now.nFileIndexHigh == made.nFileIndexHigh && now.nFileIndexLow == made.nFileIndexLow) {
      // A folder marked so goes with its last handle only when it is empty.
      FILE_DISPOSITION_INFO gone{TRUE};
      SetFileInformationByHandle(del, FileDispositionInfo, &gone, sizeof gone);
    }
    CloseHandle(del);
  }
};

bool MakeFolder(TFolder& folder) {
  const std::string root = MachineTempFolder();
  if (root.size() < 8 || !NoReparsePointOn(NameToWide(root))) return false;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kWorkFolderSddl, SDDL_REVISION_1, &sd, nullptr))
    return false;
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  std::random_device rd;
  for (int i = 0; i < kFolderTries && folder.h == INVALID_HANDLE_VALUE; ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(rd()));
    const std::string path = root + "ytk_" + std::to_string(GetCurrentProcessId()) + "_" + tag;
    const std::wstring wide = NameToWide(path);
    // Never an existing folder: whoever made it may hold it open or have planted links in it.
    if (!CreateDirectoryW(wide.c_str(), &sa)) continue;
    // No delete sharing: while this handle is open the folder cannot be renamed or moved.
    HANDLE h = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      folder.path = path + "\\";
      folder.h = h;
    } else if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    }
  }
  LocalFree(sd);
  return folder.h != INVALID_HANDLE_VALUE;
}

TFolder& FolderStore() {
  static TFolder folder;
  return folder;
}
std::once_flag g_folderOnce;
std::atomic<bool> g_folderAsked{false};

TFolder& Folder() {
  std::call_once(g_folderOnce, [] {
    g_folderAsked = true;
    MakeFolder(FolderStore());
  });
  return FolderStore();
}

bool BareName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Removes the file of H through H; false when another open kept it from being marked.
bool RemoveThrough(HANDLE h) {
  HANDLE del = ReOpenFile(h, DELETE, kShareAll, 0);
  if (del == INVALID_HANDLE_VALUE) return false;
  FILE_DISPOSITION_INFO gone{TRUE};
  const bool ok = SetFileInformationByHandle(del, FileDispositionInfo, &gone, sizeof gone) != FALSE;
  CloseHandle(del);
  return ok;
}

std::mutex& PendingMutex() {
  static std::mutex m;
  return m;
}
std::vector<HANDLE>& Pending() {
  static std::vector<HANDLE> handles;
  return handles;
}
}  // namespace

void RemovePendingWorkFiles() {
  std::lock_guard<std::mutex> lock(PendingMutex());
  std::vector<HANDLE>& p = Pending();
  for (size_t i = 0; i < p.size();) {
    if (RemoveThrough(p[i])) {
      CloseHandle(p[i]);
      p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

std::string WorkFolder() { return Folder().path; }

void RemoveWorkFolder() {
  if (!g_folderAsked) return;  // never made: nothing of this run to remove
  RemovePendingWorkFiles();
  FolderStore().Remove();
}

std::unique_ptr<TWorkFile> TWorkFile::Create(const std::string& name) {
  static const auto create = BindProc<TNtCreateFile>(GetModuleHandleA("ntdll.dll"), "NtCreateFile");
  const TFolder& folder = Folder();
  if (!create || folder.h == INVALID_HANDLE_VALUE || !BareName(name)) return nullptr;
  RemovePendingWorkFiles();
  std::wstring wide = NameToWide(name);
  UNICODE_STRING us;
  us.Buffer = wide.data();
  us.Length = us.MaximumLength = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, folder.h, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = INVALID_HANDLE_VALUE;
  // Relative to the folder's handle, so a folder of the same name elsewhere is never reached;
  // FILE_CREATE fails on anything already at the name, a link included.
  const NTSTATUS s = create(&h, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &oa, &io, nullptr, FILE_ATTRIBUTE_TEMPORARY,
                            kShareAll, FILE_CREATE,
                            FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | 0x00200000 /* open reparse point */,
                            nullptr, 0);
  if (s < 0 || h == INVALID_HANDLE_VALUE || !h) return nullptr;
  std::unique_ptr<TWorkFile> f(new TWorkFile());
  f->path_ = folder.path + name;
  f->h_ = reinterpret_cast<intptr_t>(h);
  workfile_detail::Enter(f.get());
  return f;
}

TWorkFile::~TWorkFile() {
  workfile_detail::Leave(this);
  // Deleted through a handle of its own: what the name may meanwhile point to is not touched.
  if (RemoveThrough(AsHandle(h_))) {
    CloseHandle(AsHandle(h_));
    return;
  }
  std::lock_guard<std::mutex> lock(PendingMutex());
  Pending().push_back(AsHandle(h_));
}

bool TWorkFile::Write(const void* data, size_t len) {
  if (sealed_) return false;
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    const DWORD want = len > (1u << 30) ? (1u << 30) : static_cast<DWORD>(len);
    DWORD n = 0;
    if (!WriteFile(AsHandle(h_), p, want, &n, nullptr) || n == 0) return false;
    p += n;
    len -= n;
  }
  return true;
}

bool TWorkFile::Seal() {
  if (sealed_) return true;
  // A reading handle of the same file in place of the writing one: a reader that opens the name
  // and shares reading only (as the signature check does) is then not refused.
  HANDLE r = ReOpenFile(AsHandle(h_), GENERIC_READ | SYNCHRONIZE, kShareAll, 0);
  if (r == INVALID_HANDLE_VALUE) return false;
  CloseHandle(AsHandle(h_));
  h_ = reinterpret_cast<intptr_t>(r);
  sealed_ = true;
  return true;
}

bool TWorkFile::Clear() {
  if (sealed_) {
    HANDLE w = ReOpenFile(AsHandle(h_), GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, kShareAll, 0);
    if (w == INVALID_HANDLE_VALUE) return false;
    CloseHandle(AsHandle(h_));
    h_ = reinterpret_cast<intptr_t>(w);
    sealed_ = false;
  }
  LARGE_INTEGER zero{};
  return SetFilePointerEx(AsHandle(h_), zero, nullptr, FILE_BEGIN) && SetEndOfFile(AsHandle(h_));
}

bool TWorkFile::GetSize(uint64_t* size) const {
  LARGE_INTEGER li;
  if (!GetFileSizeEx(AsHandle(h_), &li)) return false;
  *size = static_cast<uint64_t>(li.QuadPart);
  return true;
}

bool TWorkFile::ReadAt(uint64_t offset, void* buf, uint32_t len, uint32_t* got) const {
  *got = 0;
  while (*got < len) {
    OVERLAPPED at{};
    const uint64_t pos = offset + *got;
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    DWORD n = 0;
    if (!ReadFile(AsHandle(h_), static_cast<char*>(buf) + *got, len - *got, &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return false;
    }
    if (n == 0) break;
    *got += n;
  }
  return true;
}

intptr_t TWorkFile::ReopenForWrite() const {
  return reinterpret_cast<intptr_t>(ReOpenFile(AsHandle(h_), GENERIC_WRITE | SYNCHRONIZE, kShareAll, 0));
}

intptr_t TWorkFile::ReopenForRead() const {
  return reinterpret_cast<intptr_t>(ReOpenFile(AsHandle(h_), GENERIC_READ | SYNCHRONIZE, kShareAll, 0));
}

}  // namespace ytk
