// The no-follow open on Windows: the object opened as itself, its own path asked of the system
// and compared with the name, its identity read from the handle.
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
// Below this the plain form of a path works everywhere (as WidePath has it).
constexpr size_t kLongPathChars = MAX_PATH - 12;
// FILE_DISPOSITION_INFO_EX flags, as the SDK names them.
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;
// Classes and layouts the headers of older SDKs lack.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct TDispositionInfoEx {
  DWORD Flags;
};
// Classes of the native queries.
constexpr ULONG kFileInternalInformation = 6;
constexpr ULONG kFileFsVolumeInformation = 1;
// FileRenameInformation of the native call.
constexpr ULONG kFileRenameInformation = 10;

using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE file, PIO_STATUS_BLOCK status, PVOID info, ULONG length,
                                                ULONG infoClass);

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

NtSetInformationFileFn SetInformationFile() {
  static const NtSetInformationFileFn fn =
      BindProc<NtSetInformationFileFn>(LoadSystemLibrary("ntdll.dll"), "NtSetInformationFile");
  return fn;
}

// Short names read as the long ones; the path as it is when that cannot be done (a missing
// object).
std::wstring LongWide(const std::wstring& full) {
  const DWORD n = GetLongPathNameW(full.c_str(), nullptr, 0);
  if (n == 0) return full;
  std::wstring longer(n, L'\0');
  const DWORD got = GetLongPathNameW(full.c_str(), longer.data(), n);
  if (got == 0 || got >= n) return full;
  longer.resize(got);
  return longer;
}

// The form CreateFileW takes at any length.
std::wstring OpenForm(const std::wstring& full) {
  if (full.size() < kLongPathChars || full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The object's path on its volume as the file system gives it ("\x\y.dll").
std::wstring NameOnVolume(HANDLE h) {
  constexpr ULONG kFileNameInformation = 9;
  const NtQueryInformationFileFn query = QueryInformation();
  if (!query) return std::wstring();
  // A name of up to 32767 characters, after its length.
  std::string buf(sizeof(ULONG) + 32768 * sizeof(wchar_t), '\0');
  IO_STATUS_BLOCK io{};
  if (query(h, &io, buf.data(), static_cast<ULONG>(buf.size()), kFileNameInformation) < 0) return std::wstring();
  ULONG bytes = 0;
  memcpy(&bytes, buf.data(), sizeof bytes);
  if (bytes > buf.size() - sizeof bytes) return std::wstring();
  std::wstring name(bytes / sizeof(wchar_t), L'\0');
  memcpy(name.data(), buf.data() + sizeof bytes, name.size() * sizeof(wchar_t));
  return name;
}

std::wstring FinalPath(HANDLE h, DWORD flags) {
  std::wstring buf(MAX_PATH, L'\0');
  for (int i = 0; i < 2; ++i) {
    const DWORD got = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), flags);
    if (got == 0) break;
    if (got < buf.size()) {
      buf.resize(got);
      return buf;
    }
    buf.assign(got + 1, L'\0');
  }
  // Wine answers no path past MAX_PATH; the file system's own name serves for the path on the
  // volume.
  return (flags & VOLUME_NAME_NONE) ? NameOnVolume(h) : std::wstring();
}

bool SameWide(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && !a.empty() &&
         CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
             CSTR_EQUAL;
}

// "C:" of "C:\x", "\\server\share" of "\\server\share\x"; empty for anything else.
std::wstring VolumePart(const std::wstring& plain) {
  if (plain.size() >= 2 && plain[1] == L':') return plain.substr(0, 2);
  if (plain.rfind(L"\\\\", 0) != 0) return std::wstring();
  const size_t server = plain.find(L'\\', 2);
  if (server == std::wstring::npos) return std::wstring();
  const size_t share = plain.find(L'\\', server + 1);
  return share == std::wstring::npos ? plain : plain.substr(0, share);
}

// The open object is the one the path names, with no junction or link on the way.
bool PathIsOwn(HANDLE h, const std::wstring& expected) {
  const std::wstring want = PlainPathForm(expected);
  if (SameWide(PlainPathForm(FinalPath(h, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)), want)) return true;
  // A drive letter of a share, or a volume without one: the path on the volume must agree,
  // and the volume be the one the letter names.
  const std::wstring volume = VolumePart(want);
  if (volume.empty()) return false;
  std::wstring onVolume = FinalPath(h, FILE_NAME_NORMALIZED | VOLUME_NAME_NONE);
  const std::wstring rest = want.substr(volume.size());
  if (!SameWide(PlainPathForm(onVolume), rest.empty() ? std::wstring(L"\\") : rest)) return false;
  DWORD serial = 0;
  BY_HANDLE_FILE_INFORMATION info{};
  return GetVolumeInformationW((volume + L"\\").c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) &&
         GetFileInformationByHandle(h, &info) && info.dwVolumeSerialNumber == serial;
}

TObjectCheck CheckOpen(HANDLE h, const std::wstring& expectedPath, const TFileIdentity* expected, DWORD* attrs,
                       TFileIdentity* idOut);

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

TObjectCheck OpenNoFollow(const std::string& name, DWORD access, const TFileIdentity* expected, TNoFollowHandle* out) {
  out->Close();
  if (Trim(name).empty()) return TObjectCheck::kMissing;
  const std::wstring full = FullPathW(WidePath(name));
  if (full.empty()) return TObjectCheck::kNotOpened;
  const std::wstring expectedPath = LongWide(full);
  HANDLE h = CreateFileW(OpenForm(expectedPath).c_str(), access | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? TObjectCheck::kMissing : TObjectCheck::kNotOpened;
  }
  DWORD attributes = 0;
  TFileIdentity id;
  const TObjectCheck c = CheckOpen(h, expectedPath, expected, &attributes, &id);
  if (c != TObjectCheck::kSame) {
    CloseHandle(h);
    return c;
  }
  out->Adopt(h, id, attributes);
  return TObjectCheck::kSame;
}

TObjectCheck CheckOpenHandle(HANDLE h, const std::string& name, const TFileIdentity* expected) {
  const std::wstring full = FullPathW(WidePath(name));
  if (full.empty()) return TObjectCheck::kNotOpened;
  DWORD attributes = 0;
  TFileIdentity id;
  return CheckOpen(h, LongWide(full), expected, &attributes, &id);
}

namespace {

TObjectCheck CheckOpen(HANDLE h, const std::wstring& expectedPath, const TFileIdentity* expected, DWORD* attrs,
                       TFileIdentity* idOut) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  DWORD attributes = 0;
  if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
    attributes = tag.FileAttributes;
  } else {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info)) attributes = info.dwFileAttributes;
  }
  // A link opened as itself: what it names is not the object.
  const bool surrogate = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag);
  if (surrogate || !PathIsOwn(h, expectedPath)) return TObjectCheck::kLinkOnPath;
  if (!HandleIdentity(h, idOut)) return TObjectCheck::kNotOpened;
  if (expected && expected->Known && !SameFileIdentity(*idOut, *expected)) return TObjectCheck::kNotSame;
  *attrs = attributes;
  return TObjectCheck::kSame;
}

// The folder a new name would be in, opened without following a link, and the name's last part
// to be taken within that handle.
TObjectCheck OpenTargetFolder(const std::string& name, DWORD access, TNoFollowHandle* folder, std::wstring* leaf) {
  const std::wstring full = FullPathW(WidePath(name));
  const size_t cut = full.find_last_of(L'\\');
  if (cut == std::wstring::npos || cut + 1 >= full.size()) return TObjectCheck::kNotOpened;
  const TObjectCheck c = OpenNoFollow(NameFromWide(full.substr(0, cut + 1)), access, nullptr, folder);
  if (c != TObjectCheck::kSame) return c == TObjectCheck::kMissing ? TObjectCheck::kNotOpened : c;
  if (!folder->IsFolder()) return TObjectCheck::kNotOpened;
  *leaf = full.substr(cut + 1);
  return TObjectCheck::kSame;
}

}  // namespace

TObjectCheck CheckNoFollow(const std::string& name, const TFileIdentity* expected) {
  TNoFollowHandle h;
  const TObjectCheck c = OpenNoFollow(name, FILE_READ_ATTRIBUTES, expected, &h);
  if (c != TObjectCheck::kMissing) return c;
  // The folder it would be in, up to the first one that is there.
  const std::string full = FullPathN(name);
  std::string folder = full;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  const size_t cut = folder.find_last_of("\\/");
  if (cut == std::string::npos || cut + 1 >= full.size()) return TObjectCheck::kMissing;
  folder.resize(cut + 1);
  if (folder.size() <= 3 || folder == full) return TObjectCheck::kMissing;
  const TObjectCheck up = CheckNoFollow(folder, nullptr);
  return up == TObjectCheck::kSame ? TObjectCheck::kMissing : up;
}

TObjectCheck CreateNewNoFollow(const std::string& name, TNoFollowHandle* out) {
  using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                          ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
  static const NtCreateFileFn create = BindProc<NtCreateFileFn>(LoadSystemLibrary("ntdll.dll"), "NtCreateFile");
  constexpr ULONG kFileCreate = 2;                      // FILE_CREATE: fails when the name is there
  constexpr ULONG kOptions = 0x40 | 0x20 | 0x00200000;  // non-directory, synchronous, the reparse point itself
  constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);
  out->Close();
  if (!create) return TObjectCheck::kNotOpened;
  TNoFollowHandle folder;
  std::wstring leaf;
  const TObjectCheck c = OpenTargetFolder(name, FILE_ADD_FILE | FILE_TRAVERSE, &folder, &leaf);
  if (c != TObjectCheck::kSame) return c;
  UNICODE_STRING us;
  us.Buffer = leaf.data();
  us.Length = us.MaximumLength = static_cast<USHORT>(leaf.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, folder.Get(), nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  const NTSTATUS st = create(&h, GENERIC_WRITE | GENERIC_READ | DELETE | SYNCHRONIZE, &oa, &io, nullptr,
                             FILE_ATTRIBUTE_NORMAL, 0, kFileCreate, kOptions, nullptr, 0);
  if (st == kNameCollision) return TObjectCheck::kNotSame;
  if (st < 0 || !h) return TObjectCheck::kNotOpened;
  TFileIdentity id;
  HandleIdentity(h, &id);
  out->Adopt(h, id, FILE_ATTRIBUTE_NORMAL);
  return TObjectCheck::kSame;
}

bool SetAttributesByHandle(HANDLE h, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return false;
  // The folder bit stays what it is; only the settable ones change.
  const DWORD folder = basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  basic.FileAttributes =
      attributes ? (attributes & ~FILE_ATTRIBUTE_DIRECTORY) | folder : (folder ? folder : FILE_ATTRIBUTE_NORMAL);
  // Zero times leave them as they are.
  basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.LastWriteTime.QuadPart =
      basic.ChangeTime.QuadPart = 0;
  return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != 0;
}

bool DeleteByHandle(HANDLE h) {
  TDispositionInfoEx ex{};
  ex.Flags = kDispositionDelete | kDispositionIgnoreReadOnly;
  if (SetFileInformationByHandle(h, kFileDispositionInfoEx, &ex, sizeof ex)) return true;
  FILE_DISPOSITION_INFO d{};
  d.DeleteFile = TRUE;
  if (SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d)) return true;
  // Before the extended form (Windows 10 1809), a read-only file refuses the mark.
  FILE_BASIC_INFO basic{};
  if (GetLastError() != ERROR_ACCESS_DENIED || !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY) ||
      !SetAttributesByHandle(h, basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY))
    return false;
  return SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d) != 0;
}

bool RenameByHandle(HANDLE h, const std::string& newName) {
  const std::wstring leaf = NameToWide(newName);
  NtSetInformationFileFn setInfo = SetInformationFile();
  if (!setInfo || leaf.empty() || leaf.find_first_of(L"\\/:") != std::wstring::npos) return false;
  // The bare name taken within the folder the object is in now, reached by a handle of that
  // folder checked as the object's is: whatever its path means by now, nothing moves elsewhere.
  const std::wstring self = PlainPathForm(FinalPath(h, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS));
  const size_t cut = self.find_last_of(L'\\');
  if (cut == std::wstring::npos) return false;
  const std::wstring folder = self.substr(0, cut + 1);
  HANDLE dir = CreateFileW(OpenForm(folder).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE, kShareAll,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  if (PathIsOwn(dir, folder)) {
    const size_t bytes = sizeof(FILE_RENAME_INFO) + leaf.size() * sizeof(wchar_t);
    std::string buf(bytes, '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = dir;
    info->FileNameLength = static_cast<DWORD>(leaf.size() * sizeof(wchar_t));
    memcpy(info->FileName, leaf.data(), info->FileNameLength);
    IO_STATUS_BLOCK io{};
    ok = setInfo(h, &io, info, static_cast<ULONG>(bytes), kFileRenameInformation) >= 0;
  }
  CloseHandle(dir);
  return ok;
}

TObjectCheck MoveNoFollow(HANDLE h, const std::string& to) {
  constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);
  const NtSetInformationFileFn setInfo = SetInformationFile();
  if (!setInfo) return TObjectCheck::kNotOpened;
  // The leaf taken within the checked folder's handle: a junction put at its name since moves
  // nothing elsewhere.
  TNoFollowHandle folder;
  std::wstring leaf;
  const TObjectCheck c = OpenTargetFolder(to, FILE_LIST_DIRECTORY | FILE_TRAVERSE, &folder, &leaf);
  if (c != TObjectCheck::kSame) return c;
  const size_t bytes = sizeof(FILE_RENAME_INFO) + leaf.size() * sizeof(wchar_t);
  std::string buf(bytes, '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = folder.Get();
  info->FileNameLength = static_cast<DWORD>(leaf.size() * sizeof(wchar_t));
  memcpy(info->FileName, leaf.data(), info->FileNameLength);
  IO_STATUS_BLOCK io{};
  const NTSTATUS st = setInfo(h, &io, info, static_cast<ULONG>(bytes), kFileRenameInformation);
  if (st == kNameCollision) return TObjectCheck::kNotSame;
  return st >= 0 ? TObjectCheck::kSame : TObjectCheck::kNotOpened;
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
