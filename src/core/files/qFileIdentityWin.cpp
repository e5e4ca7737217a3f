// The identity of an open object on Windows, read from its handle, and the handle types.
#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>

#include "core/files/qFileIdentity.h"
#include "core/files/qNameFile.h"
#include "core/runtime/qBinding.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Classes of the native queries.
constexpr ULONG kFileInternalInformation = 6;
constexpr ULONG kFileFsVolumeInformation = 1;

using NtQueryInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using NtQueryVolumeInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);

NtQueryInformationFileFn QueryInformation() {
  static const NtQueryInformationFileFn fn =
      BindProc<NtQueryInformationFileFn>(LoadSystemLibrary("ntdll.dll"), "NtQueryInformationFile");
  return fn;
}

NtQueryVolumeInformationFileFn VolumeInformation() {
  static const NtQueryVolumeInformationFileFn fn =
      BindProc<NtQueryVolumeInformationFileFn>(LoadSystemLibrary("ntdll.dll"), "NtQueryVolumeInformationFile");
  return fn;
}

// The file index the file system keeps for the object (NTFS: its file reference number).
bool FileIndex(HANDLE h, TFileIdentity* id) {
  LARGE_INTEGER index{};
  IO_STATUS_BLOCK io{};
  if (!QueryInformation() || QueryInformation()(h, &io, &index, sizeof index, kFileInternalInformation) < 0)
    return false;
  id->IndexLow = static_cast<uint64_t>(index.QuadPart);
  id->IndexHigh = 0;
  id->Known = true;
  return true;
}

// The serial number of the volume at the root of a path ("C:\", "\\server\share\"), asked once
// per root: Wine answers a volume query of a handle in a third of a millisecond, a scan lists
// every finding. A root whose volume changed since gives a serial no object has: a refusal.
bool VolumeSerialOfRoot(const std::string& path, uint32_t* serial) {
  std::wstring plain = PlainPathForm(NameToWide(path));
  std::wstring root;
  if (plain.size() >= 2 && plain[1] == L':') {
    root = plain.substr(0, 2) + L"\\";
  } else if (plain.rfind(L"\\\\", 0) == 0) {
    const size_t server = plain.find(L'\\', 2);
    const size_t share = server == std::wstring::npos ? server : plain.find(L'\\', server + 1);
    root = (share == std::wstring::npos ? plain : plain.substr(0, share)) + L"\\";
  } else {
    return false;
  }
  for (wchar_t& c : root) c = static_cast<wchar_t>(towupper(c));
  static std::mutex lock;
  static std::map<std::wstring, uint32_t> known;
  {
    std::lock_guard<std::mutex> g(lock);
    auto it = known.find(root);
    if (it != known.end()) {
      *serial = it->second;
      return true;
    }
  }
  DWORD s = 0;
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, &s, nullptr, nullptr, nullptr, 0)) return false;
  std::lock_guard<std::mutex> g(lock);
  known[root] = s;
  *serial = s;
  return true;
}

}  // namespace

void TNoFollowHandle::Close() {
  if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  h_ = INVALID_HANDLE_VALUE;
  id_ = TFileIdentity();
  attributes_ = 0;
}

HANDLE TNoFollowHandle::Release() {
  HANDLE h = h_;
  h_ = INVALID_HANDLE_VALUE;
  Close();
  return h;
}

void TNoFollowHandle::Adopt(HANDLE h, const TFileIdentity& id, DWORD attributes) {
  Close();
  h_ = h;
  id_ = id;
  attributes_ = attributes;
}

bool HandleIdentity(HANDLE h, TFileIdentity* id) {
  *id = TFileIdentity();
  FILE_FS_VOLUME_INFORMATION* volume = nullptr;
  std::string buf(sizeof(FILE_FS_VOLUME_INFORMATION) + MAX_PATH * sizeof(wchar_t), '\0');
  IO_STATUS_BLOCK io{};
  if (!VolumeInformation() ||
      VolumeInformation()(h, &io, buf.data(), static_cast<ULONG>(buf.size()), kFileFsVolumeInformation) < 0)
    return false;
  volume = reinterpret_cast<FILE_FS_VOLUME_INFORMATION*>(buf.data());
  return FileIndex(h, id) && (id->Volume = volume->VolumeSerialNumber, true);
}

bool HandleIdentityOn(HANDLE h, const std::string& path, TFileIdentity* id) {
  *id = TFileIdentity();
  uint32_t serial = 0;
  return VolumeSerialOfRoot(path, &serial) && FileIndex(h, id) && (id->Volume = serial, true);
}

bool FileIdentityOfN(const std::string& name, TFileIdentity* id) {
  *id = TFileIdentity();
  HANDLE h = CreateFileN(name, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = HandleIdentity(h, id);
  CloseHandle(h);
  return ok;
}

int64_t THandleReadStream::Size() const {
  LARGE_INTEGER size{};
  return GetFileSizeEx(h_, &size) ? size.QuadPart : -1;
}

bool THandleReadStream::Seek(int64_t pos) {
  if (pos < 0 || pos > Size()) return false;
  LARGE_INTEGER to{};
  to.QuadPart = pos;
  if (!SetFilePointerEx(h_, to, nullptr, FILE_BEGIN)) return false;
  pos_ = pos;
  return true;
}

int64_t THandleReadStream::Read(void* buffer, size_t count) {
  const DWORD want = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!ReadFile(h_, buffer, want, &got, nullptr)) return -1;
  pos_ += got;
  return got;
}

}  // namespace ytk
