// The file-system layer on Windows: NtCreateFile relative to the folder's handle, each name
// opened as itself (FILE_OPEN_REPARSE_POINT), and the handle calls.
#include <windows.h>
#include <winternl.h>

#include <aclapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files/qFileSystemApi.h"
#include "core/files/qNameFile.h"
#include "core/runtime/qBinding.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

constexpr DWORD kShareEvery = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// NtCreateFile's dispositions and options (ntifs.h).
constexpr ULONG kNtOpen = 1;
constexpr ULONG kNtCreate = 2;
constexpr ULONG kNtDirectoryFile = 0x00000001;
constexpr ULONG kNtSynchronousIo = 0x00000020;
constexpr ULONG kNtNonDirectoryFile = 0x00000040;
constexpr ULONG kNtForBackupIntent = 0x00004000;
constexpr ULONG kNtOpenReparsePoint = 0x00200000;
constexpr NTSTATUS kNtAccessDenied = static_cast<NTSTATUS>(0xC0000022);
// Information classes of the native calls.
constexpr ULONG kNtFileNameInformation = 9;
constexpr ULONG kNtFileRenameInformation = 10;
constexpr ULONG kNtFileStreamInformation = 22;
constexpr ULONG kNtFsVolumeInformation = 1;
// FILE_DISPOSITION_INFO_EX, as the SDK names it.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;
// A stream listing of a file with many streams stops growing its buffer here.
constexpr size_t kMaxStreamListBytes = 1 << 20;
constexpr int32_t kWinInvalidName = 123;

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtQueryFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using NtSetFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using NtStatusToErrorFn = ULONG(NTAPI*)(NTSTATUS);

struct TNtCalls {
  NtCreateFileFn Create = nullptr;
  NtQueryFileFn Query = nullptr;
  NtQueryFileFn QueryVolume = nullptr;
  NtSetFileFn Set = nullptr;
  NtStatusToErrorFn ToError = nullptr;
};

const TNtCalls& Nt() {
  static const TNtCalls calls = [] {
    TNtCalls c;
    HMODULE ntdll = LoadSystemLibrary("ntdll.dll");
    c.Create = BindProc<NtCreateFileFn>(ntdll, "NtCreateFile");
    c.Query = BindProc<NtQueryFileFn>(ntdll, "NtQueryInformationFile");
    c.QueryVolume = BindProc<NtQueryFileFn>(ntdll, "NtQueryVolumeInformationFile");
    c.Set = BindProc<NtSetFileFn>(ntdll, "NtSetInformationFile");
    c.ToError = BindProc<NtStatusToErrorFn>(ntdll, "RtlNtStatusToDosError");
    return c;
  }();
  return calls;
}

int32_t ErrorOf(NTSTATUS st) {
  if (st >= 0) return kFsOk;
  return Nt().ToError ? static_cast<int32_t>(Nt().ToError(st)) : kFsAccessDenied;
}

int32_t LastError(BOOL ok) { return ok ? kFsOk : static_cast<int32_t>(GetLastError()); }

// An open object: its handle and where the file system says it is, so that an open the system
// made through a link shows as one.
struct TWinObject {
  HANDLE H = INVALID_HANDLE_VALUE;
  std::wstring OnVolume;  // "\x\y" as the file system names it
  uint32_t Serial = 0;
  bool Through = false;
};

TWinObject* Of(FsHandle h) { return reinterpret_cast<TWinObject*>(h); }

std::wstring NameOnVolume(HANDLE h) {
  if (!Nt().Query) return std::wstring();
  // A name of up to 32767 characters, after its length.
  std::string buf(sizeof(ULONG) + 32768 * sizeof(wchar_t), '\0');
  IO_STATUS_BLOCK io{};
  if (Nt().Query(h, &io, buf.data(), static_cast<ULONG>(buf.size()), kNtFileNameInformation) < 0) return std::wstring();
  ULONG bytes = 0;
  std::memcpy(&bytes, buf.data(), sizeof bytes);
  if (bytes > buf.size() - sizeof bytes) return std::wstring();
  std::wstring name(bytes / sizeof(wchar_t), L'\0');
  std::memcpy(name.data(), buf.data() + sizeof bytes, name.size() * sizeof(wchar_t));
  return name;
}

uint32_t VolumeSerial(HANDLE h) {
  std::string buf(sizeof(FILE_FS_VOLUME_INFORMATION) + MAX_PATH * sizeof(wchar_t), '\0');
  IO_STATUS_BLOCK io{};
  if (!Nt().QueryVolume ||
      Nt().QueryVolume(h, &io, buf.data(), static_cast<ULONG>(buf.size()), kNtFsVolumeInformation) < 0)
    return 0;
  return reinterpret_cast<FILE_FS_VOLUME_INFORMATION*>(buf.data())->VolumeSerialNumber;
}

bool SameWideText(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && (a.empty() || CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                                    static_cast<int>(b.size()), TRUE) == CSTR_EQUAL);
}

FsHandle Keep(HANDLE h, bool through = false) {
  auto* o = new TWinObject;
  o->H = h;
  o->OnVolume = NameOnVolume(h);
  o->Serial = VolumeSerial(h);
  o->Through = through;
  return reinterpret_cast<FsHandle>(o);
}

bool ValidPart(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:") == std::wstring::npos &&
         name.find(L'\0') == std::wstring::npos;
}

// NtCreateFile of Name (UTF-16) inside the open object Dir.
NTSTATUS OpenRelative(HANDLE dir, const std::wstring& name, ACCESS_MASK access, ULONG disposition, ULONG options,
                      ULONG attributes, HANDLE* out) {
  *out = nullptr;
  if (!Nt().Create) return static_cast<NTSTATUS>(0xC0000002);
  UNICODE_STRING us;
  us.Buffer = const_cast<wchar_t*>(name.data());
  us.Length = us.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, dir, nullptr);
  IO_STATUS_BLOCK io{};
  NTSTATUS st = Nt().Create(out, access | SYNCHRONIZE, &oa, &io, nullptr, attributes, kShareEvery, disposition,
                            options | kNtSynchronousIo | kNtForBackupIntent, nullptr, 0);
  // The right to read the list is asked for the judgement of links only; a list that denies it
  // still lets the rest be done.
  if (st == kNtAccessDenied && (access & READ_CONTROL))
    st = Nt().Create(out, (access & ~READ_CONTROL) | SYNCHRONIZE, &oa, &io, nullptr, attributes, kShareEvery,
                     disposition, options | kNtSynchronousIo | kNtForBackupIntent, nullptr, 0);
  if (st < 0) *out = nullptr;
  return st;
}

// The "\\?\" form of a plain full path ("C:\x", "\\server\share\x").
std::wstring LongForm(const std::wstring& plain) {
  if (plain.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + plain.substr(2);
  return L"\\\\?\\" + plain;
}

// Short names read as their long ones, up to the last part that exists.
std::wstring LongNames(const std::wstring& plain) {
  if (plain.find(L'~') == std::wstring::npos) return plain;
  std::wstring head = plain, tail;
  while (head.size() > 3) {
    const std::wstring form = LongForm(head);
    const DWORD n = GetLongPathNameW(form.c_str(), nullptr, 0);
    if (n > 0) {
      std::wstring longer(n, L'\0');
      const DWORD got = GetLongPathNameW(form.c_str(), longer.data(), n);
      if (got > 0 && got < n) {
        longer.resize(got);
        if (longer.rfind(L"\\\\?\\UNC\\", 0) == 0) longer = L"\\\\" + longer.substr(8);
        else if (longer.rfind(L"\\\\?\\", 0) == 0) longer = longer.substr(4);
        return longer + tail;
      }
      break;
    }
    const size_t cut = head.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut < 2) break;
    tail = head.substr(cut) + tail;
    head.resize(cut);
  }
  return plain;
}

class TWin32FileSystemApi final : public IFileSystemApi {
 public:
  std::string FullPath(const std::string& name) override {
    const std::wstring w = NameToWide(name);
    // The "\\?\" forms name exactly what they say: no part is shortened or resolved.
    if (w.rfind(L"\\\\?\\UNC\\", 0) == 0) return NameFromWide(L"\\\\" + w.substr(8));
    if (w.rfind(L"\\\\?\\", 0) == 0) return NameFromWide(w.substr(4));
    if (w.rfind(L"\\\\.\\", 0) == 0) return std::string();
    const std::wstring full = FullPathW(w);
    return full.empty() ? std::string() : NameFromWide(LongNames(full));
  }

  int32_t OpenRoot(const std::string& root, uint32_t access, FsHandle* out) override {
    *out = 0;
    const std::wstring form = LongForm(NameToWide(root));
    HANDLE h = CreateFileW(form.c_str(), access | SYNCHRONIZE, kShareEvery, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE && (access & READ_CONTROL))
      h = CreateFileW(form.c_str(), (access & ~READ_CONTROL) | SYNCHRONIZE, kShareEvery, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return static_cast<int32_t>(GetLastError());
    *out = Keep(h);
    return kFsOk;
  }

  int32_t OpenIn(FsHandle dir, const std::string& name, uint32_t access, TFsOpen how, FsHandle* out) override {
    *out = 0;
    TWinObject* d = Of(dir);
    if (!d) return kFsInvalidHandle;
    const std::wstring w = NameToWide(name);
    if (!ValidPart(w)) return kWinInvalidName;
    const ULONG disposition = how == TFsOpen::kExisting ? kNtOpen : kNtCreate;
    const ULONG options = kNtOpenReparsePoint | (how == TFsOpen::kNewFile     ? kNtNonDirectoryFile
                                                 : how == TFsOpen::kNewFolder ? kNtDirectoryFile
                                                                              : 0);
    HANDLE h = nullptr;
    const NTSTATUS st =
        OpenRelative(d->H, w, access, disposition, options, how == TFsOpen::kNewFile ? FILE_ATTRIBUTE_NORMAL : 0, &h);
    if (st < 0) return ErrorOf(st);
    *out = Keep(h);
    // Wine opens what a link names even when asked for the link: where the file system puts the
    // object then is not this name inside this folder.
    TWinObject* o = Of(*out);
    const std::wstring want =
        d->OnVolume.empty() || d->OnVolume.back() != L'\\' ? d->OnVolume + L"\\" + w : d->OnVolume + w;
    o->Through = !SameWideText(o->OnVolume, want) || o->Serial != d->Serial;
    return kFsOk;
  }

  int32_t OpenThrough(FsHandle dir, const std::string& name, uint32_t access, FsHandle* out) override {
    *out = 0;
    TWinObject* d = Of(dir);
    if (!d) return kFsInvalidHandle;
    const std::wstring w = NameToWide(name);
    if (!ValidPart(w)) return kWinInvalidName;
    HANDLE h = nullptr;
    const NTSTATUS st = OpenRelative(d->H, w, access, kNtOpen, 0, 0, &h);
    if (st < 0) return ErrorOf(st);
    *out = Keep(h);
    return kFsOk;
  }

  void Close(FsHandle h) override {
    TWinObject* o = Of(h);
    if (!o) return;
    if (o->H != INVALID_HANDLE_VALUE && o->H) CloseHandle(o->H);
    delete o;
  }

  int32_t Query(FsHandle h, TFsInfo* info) override {
    *info = TFsInfo();
    TWinObject* o = Of(h);
    if (!o) return kFsInvalidHandle;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    FILE_STANDARD_INFO standard{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(o->H, FileAttributeTagInfo, &tag, sizeof tag)) {
      BY_HANDLE_FILE_INFORMATION bh{};
      if (!GetFileInformationByHandle(o->H, &bh)) return static_cast<int32_t>(GetLastError());
      tag.FileAttributes = bh.dwFileAttributes;
    }
    info->Attributes = tag.FileAttributes;
    info->ReparseTag = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag.ReparseTag : 0;
    if (GetFileInformationByHandleEx(o->H, FileStandardInfo, &standard, sizeof standard)) {
      info->Links = standard.NumberOfLinks ? standard.NumberOfLinks : 1;
      info->Size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    }
    if (GetFileInformationByHandleEx(o->H, FileBasicInfo, &basic, sizeof basic))
      info->LastWrite = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
    info->ThroughLink = o->Through;
    return kFsOk;
  }

  int32_t Identity(FsHandle h, TFileIdentity* id) override {
    TWinObject* o = Of(h);
    if (!o) return kFsInvalidHandle;
    return HandleIdentity(o->H, id) ? kFsOk : static_cast<int32_t>(GetLastError());
  }

  int32_t Security(FsHandle h, const std::string& path, TObjectSecurity* out) override {
    *out = TObjectSecurity();
    TWinObject* o = Of(h);
    if (!o) return kFsInvalidHandle;
    if (ObjectSecurityReader) {
      *out = ObjectSecurityReader(path);
      return kFsOk;
    }
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD rc = GetSecurityInfo(o->H, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     nullptr, nullptr, nullptr, nullptr, &sd);
    if (rc != ERROR_SUCCESS) return static_cast<int32_t>(rc);
    *out = ObjectSecurityFromDescriptor(sd);
    LocalFree(sd);
    return kFsOk;
  }

  int32_t SetAttributes(FsHandle h, uint32_t attributes) override {
    TWinObject* o = Of(h);
    if (!o) return kFsInvalidHandle;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(o->H, FileBasicInfo, &basic, sizeof basic))
      return static_cast<int32_t>(GetLastError());
    const DWORD folder = basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    basic.FileAttributes =
        attributes ? (attributes & ~FILE_ATTRIBUTE_DIRECTORY) | folder : (folder ? folder : FILE_ATTRIBUTE_NORMAL);
    // Zero times leave them as they are.
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.LastWriteTime.QuadPart =
        basic.ChangeTime.QuadPart = 0;
    return LastError(SetFileInformationByHandle(o->H, FileBasicInfo, &basic, sizeof basic));
  }

  int32_t Delete(FsHandle h) override {
    TWinObject* o = Of(h);
    if (!o) return kFsInvalidHandle;
    struct {
      DWORD Flags;
    } ex{kDispositionDelete | kDispositionIgnoreReadOnly};
    if (SetFileInformationByHandle(o->H, kDispositionInfoEx, &ex, sizeof ex)) return kFsOk;
    FILE_DISPOSITION_INFO d{};
    d.DeleteFile = TRUE;
    return LastError(SetFileInformationByHandle(o->H, FileDispositionInfo, &d, sizeof d));
  }

  int32_t Rename(FsHandle h, FsHandle dir, const std::string& name, bool replace) override {
    TWinObject* o = Of(h);
    TWinObject* d = Of(dir);
    if (!o || !d || !Nt().Set) return kFsInvalidHandle;
    const std::wstring leaf = NameToWide(name);
    if (!ValidPart(leaf)) return kWinInvalidName;
    const size_t bytes = sizeof(FILE_RENAME_INFO) + leaf.size() * sizeof(wchar_t);
    std::string buf(bytes, '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = d->H;
    info->FileNameLength = static_cast<DWORD>(leaf.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, leaf.data(), info->FileNameLength);
    IO_STATUS_BLOCK io{};
    const NTSTATUS st = Nt().Set(o->H, &io, info, static_cast<ULONG>(bytes), kNtFileRenameInformation);
    if (st >= 0) o->OnVolume = NameOnVolume(o->H);
    return ErrorOf(st);
  }

  int32_t Read(FsHandle h, uint64_t offset, void* buf, uint32_t len, uint32_t* got) override {
    *got = 0;
    TWinObject* o = Of(h);
    if (!o) return kFsInvalidHandle;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!ReadFile(o->H, buf, len, &n, &at)) {
      const DWORD e = GetLastError();
      if (e != ERROR_HANDLE_EOF) return static_cast<int32_t>(e);
    }
    *got = n;
    return kFsOk;
  }

  int32_t Write(FsHandle h, uint64_t offset, const void* data, uint32_t len) override {
    TWinObject* o = Of(h);
    if (!o) return kFsInvalidHandle;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!WriteFile(o->H, data, len, &n, &at)) return static_cast<int32_t>(GetLastError());
    return n == len ? kFsOk : ERROR_WRITE_FAULT;
  }

  int32_t SetLastWrite(FsHandle h, uint64_t fileTime) override {
    TWinObject* o = Of(h);
    if (!o) return kFsInvalidHandle;
    FILE_BASIC_INFO basic{};
    basic.LastWriteTime.QuadPart = static_cast<LONGLONG>(fileTime);
    return LastError(SetFileInformationByHandle(o->H, FileBasicInfo, &basic, sizeof basic));
  }

  int32_t Streams(FsHandle h, std::vector<TFsStream>* out) override {
    out->clear();
    TWinObject* o = Of(h);
    if (!o) return kFsInvalidHandle;
    if (!Nt().Query) return kFsOk;
    std::string buf(4096, '\0');
    NTSTATUS st = 0;
    for (;;) {
      IO_STATUS_BLOCK io{};
      st = Nt().Query(o->H, &io, buf.data(), static_cast<ULONG>(buf.size()), kNtFileStreamInformation);
      // STATUS_BUFFER_OVERFLOW and STATUS_INFO_LENGTH_MISMATCH: a larger buffer.
      if ((st == static_cast<NTSTATUS>(0x80000005) || st == static_cast<NTSTATUS>(0xC0000004)) &&
          buf.size() < kMaxStreamListBytes) {
        buf.assign(buf.size() * 4, '\0');
        continue;
      }
      break;
    }
    // A volume or a system without named streams (FAT, Wine) lists none.
    if (st < 0) return kFsOk;
    // FILE_STREAM_INFORMATION: NextEntryOffset, StreamNameLength, StreamSize, AllocationSize, name.
    constexpr size_t kFixed = 4 + 4 + 8 + 8;
    for (size_t at = 0; at + kFixed <= buf.size();) {
      ULONG next = 0, nameBytes = 0;
      LONGLONG size = 0;
      std::memcpy(&next, buf.data() + at, 4);
      std::memcpy(&nameBytes, buf.data() + at + 4, 4);
      std::memcpy(&size, buf.data() + at + 8, 8);
      if (at + kFixed + nameBytes > buf.size()) break;
      std::wstring name(nameBytes / sizeof(wchar_t), L'\0');
      std::memcpy(name.data(), buf.data() + at + kFixed, name.size() * sizeof(wchar_t));
      // ":name:$DATA"; the main stream is "::$DATA".
      const std::wstring suffix = L":$DATA";
      if (name.size() > suffix.size() + 1 && name[0] == L':' &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        const std::wstring bare = name.substr(1, name.size() - 1 - suffix.size());
        if (!bare.empty()) out->push_back({NameFromWide(bare), static_cast<uint64_t>(size)});
      }
      if (next == 0) break;
      at += next;
    }
    return kFsOk;
  }

  int32_t OpenStream(FsHandle file, const std::string& stream, uint32_t access, bool create, FsHandle* out) override {
    *out = 0;
    TWinObject* f = Of(file);
    if (!f) return kFsInvalidHandle;
    const std::wstring w = NameToWide(stream);
    if (!ValidPart(w)) return kWinInvalidName;
    HANDLE h = nullptr;
    // A stream named relative to its file's handle: the file the walk checked, not its name.
    const NTSTATUS st = OpenRelative(f->H, L":" + w, access, create ? kNtCreate : kNtOpen, kNtNonDirectoryFile,
                                     create ? FILE_ATTRIBUTE_NORMAL : 0, &h);
    if (st < 0) return ErrorOf(st);
    auto* o = new TWinObject;
    o->H = h;
    *out = reinterpret_cast<FsHandle>(o);
    return kFsOk;
  }

  int32_t List(FsHandle dir, std::vector<TFsEntry>* out) override {
    out->clear();
    TWinObject* d = Of(dir);
    if (!d) return kFsInvalidHandle;
    std::vector<char> buf(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS cls = FileIdBothDirectoryRestartInfo;
    for (;;) {
      if (!GetFileInformationByHandleEx(d->H, cls, buf.data(), static_cast<DWORD>(buf.size()))) {
        const DWORD e = GetLastError();
        return e == ERROR_NO_MORE_FILES ? kFsOk : static_cast<int32_t>(e);
      }
      cls = FileIdBothDirectoryInfo;
      for (size_t at = 0;;) {
        const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buf.data() + at);
        const std::wstring name(e->FileName, e->FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..")
          out->push_back({NameFromWide(name), e->FileAttributes, static_cast<uint64_t>(e->FileId.QuadPart)});
        if (e->NextEntryOffset == 0) break;
        at += e->NextEntryOffset;
      }
    }
  }

  void* NativeHandle(FsHandle h) override {
    TWinObject* o = Of(h);
    return o ? o->H : nullptr;
  }
};

}  // namespace

IFileSystemApi& Win32FileSystemApi() {
  static TWin32FileSystemApi api;
  return api;
}

void* ReleaseNativeHandle(FsHandle h) {
  TWinObject* o = Of(h);
  if (!o) return INVALID_HANDLE_VALUE;
  HANDLE native = o->H;
  delete o;
  return native;
}

}  // namespace ytk
