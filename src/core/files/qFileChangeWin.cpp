// The walk's Windows forms: an object reached as Reach reaches it, handed over as a Windows
// handle, and the changes made through such a handle.
#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <string>

#include "core/files/qFileChange.h"
#include "core/files/qNameFile.h"
#include "core/runtime/qBinding.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

constexpr auto kChangeDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kChangeDispositionDelete = 0x1;
constexpr DWORD kChangeIgnoreReadOnly = 0x10;
constexpr ULONG kChangeRenameInformation = 10;
constexpr NTSTATUS kChangeNameCollision = static_cast<NTSTATUS>(0xC0000035);

using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);

NtSetInformationFileFn SetInformation() {
  static const NtSetInformationFileFn fn =
      BindProc<NtSetInformationFileFn>(LoadSystemLibrary("ntdll.dll"), "NtSetInformationFile");
  return fn;
}

TObjectCheck OpenAsked(const std::string& name, const TReachAsk& ask, TNoFollowHandle* out) {
  out->Close();
  TReached r;
  const TObjectCheck c = Reach(Win32FileSystemApi(), name, ask, &r);
  if (c != TObjectCheck::kSame) return c;
  const TFileIdentity id = r.Id;
  const DWORD attributes = r.Info.Attributes;
  out->Adopt(ReleaseNativeHandle(r.Object), id, attributes);
  r.Object = 0;
  return TObjectCheck::kSame;
}

// The handle moved to Leaf inside the folder handle Dir, never over an existing name.
NTSTATUS RenameInto(HANDLE h, HANDLE dir, const std::wstring& leaf) {
  const NtSetInformationFileFn setInfo = SetInformation();
  if (!setInfo) return static_cast<NTSTATUS>(0xC0000002);
  const size_t bytes = sizeof(FILE_RENAME_INFO) + leaf.size() * sizeof(wchar_t);
  std::string buf(bytes, '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = dir;
  info->FileNameLength = static_cast<DWORD>(leaf.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, leaf.data(), info->FileNameLength);
  IO_STATUS_BLOCK io{};
  return setInfo(h, &io, info, static_cast<ULONG>(bytes), kChangeRenameInformation);
}

// The folder Folder reached as Reach reaches it, open to take a new name.
TObjectCheck OpenTargetFolder(const std::string& folder, TReached* out) {
  TReachAsk ask;
  ask.Access = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_LIST_DIRECTORY;
  const TObjectCheck c = Reach(Win32FileSystemApi(), folder, ask, out);
  if (c != TObjectCheck::kSame) return c == TObjectCheck::kMissing ? TObjectCheck::kNotOpened : c;
  return out->Info.IsFolder() ? TObjectCheck::kSame : TObjectCheck::kNotOpened;
}

}  // namespace

TObjectCheck OpenNoFollow(const std::string& name, DWORD access, const TFileIdentity* expected, TNoFollowHandle* out) {
  TReachAsk ask;
  ask.Access = access;
  ask.Expected = expected;
  return OpenAsked(name, ask, out);
}

TObjectCheck OpenWholeObject(const std::string& name, DWORD access, const TFileIdentity* expected,
                             TNoFollowHandle* out) {
  TReachAsk ask;
  ask.Access = access;
  ask.Expected = expected;
  ask.WholeObject = true;
  return OpenAsked(name, ask, out);
}

TObjectCheck CheckOpenHandle(HANDLE h, const std::string& name, const TFileIdentity* expected) {
  TReached r;
  TReachAsk ask;
  ask.Expected = expected;
  const TObjectCheck c = Reach(Win32FileSystemApi(), name, ask, &r);
  if (c != TObjectCheck::kSame) return c == TObjectCheck::kMissing ? TObjectCheck::kNotSame : c;
  TFileIdentity own;
  if (!HandleIdentity(h, &own)) return TObjectCheck::kNotOpened;
  return SameFileIdentity(own, r.Id) ? TObjectCheck::kSame : TObjectCheck::kNotSame;
}

TObjectCheck CheckNoFollow(const std::string& name, const TFileIdentity* expected) {
  TReached r;
  TReachAsk ask;
  ask.Expected = expected;
  return Reach(Win32FileSystemApi(), name, ask, &r);
}

TObjectCheck CreateNewNoFollow(const std::string& name, TNoFollowHandle* out) {
  TReachAsk ask;
  ask.Access = GENERIC_READ | GENERIC_WRITE | DELETE;
  ask.How = TFsOpen::kNewFile;
  const TObjectCheck c = OpenAsked(name, ask, out);
  return c == TObjectCheck::kMissing ? TObjectCheck::kNotOpened : c;
}

bool DeleteByHandle(HANDLE h) {
  struct {
    DWORD Flags;
  } ex{kChangeDispositionDelete | kChangeIgnoreReadOnly};
  if (SetFileInformationByHandle(h, kChangeDispositionInfoEx, &ex, sizeof ex)) return true;
  FILE_DISPOSITION_INFO d{};
  d.DeleteFile = TRUE;
  if (SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d)) return true;
  // Before the extended form (Windows 10 1809, and Wine), a read-only file refuses the mark. The
  // mark is taken off only a file with no other name, whose attributes are its own alone.
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (GetLastError() != ERROR_ACCESS_DENIED || !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY) ||
      !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) || standard.NumberOfLinks > 1)
    return false;
  basic.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
  if (!basic.FileAttributes) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.LastWriteTime.QuadPart =
      basic.ChangeTime.QuadPart = 0;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return false;
  return SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d) != 0;
}

bool RenameByHandle(HANDLE h, const std::string& newName) {
  const std::wstring leaf = NameToWide(newName);
  if (leaf.empty() || leaf.find_first_of(L"\\/:") != std::wstring::npos) return false;
  // The bare name taken within the folder the object is in now, reached as Reach reaches it:
  // whatever its path means by now, nothing moves elsewhere.
  std::wstring self(MAX_PATH, L'\0');
  for (int i = 0; i < 2; ++i) {
    const DWORD got = GetFinalPathNameByHandleW(h, self.data(), static_cast<DWORD>(self.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (got == 0) return false;
    if (got < self.size()) {
      self.resize(got);
      break;
    }
    self.assign(got + 1, L'\0');
  }
  self = PlainPathForm(self);
  const size_t cut = self.find_last_of(L'\\');
  if (cut == std::wstring::npos) return false;
  TReached dir;
  if (OpenTargetFolder(NameFromWide(self.substr(0, cut + 1)), &dir) != TObjectCheck::kSame) return false;
  // Only a handle that is the object at that place is moved within it.
  TFileIdentity own;
  TReached at;
  if (!HandleIdentity(h, &own) ||
      Reach(Win32FileSystemApi(), NameFromWide(self), TReachAsk(), &at) != TObjectCheck::kSame ||
      !SameFileIdentity(own, at.Id))
    return false;
  return RenameInto(h, static_cast<HANDLE>(Win32FileSystemApi().NativeHandle(dir.Object)), leaf) >= 0;
}

TObjectCheck MoveNoFollow(HANDLE h, const std::string& to) {
  const std::string full = Win32FileSystemApi().FullPath(to);
  const size_t cut = full.find_last_of('\\');
  if (full.empty() || cut == std::string::npos || cut + 1 >= full.size()) return TObjectCheck::kNotOpened;
  TReached dir;
  const TObjectCheck c = OpenTargetFolder(full.substr(0, cut + 1), &dir);
  if (c != TObjectCheck::kSame) return c;
  const NTSTATUS st = RenameInto(h, static_cast<HANDLE>(Win32FileSystemApi().NativeHandle(dir.Object)),
                                 NameToWide(full.substr(cut + 1)));
  if (st == kChangeNameCollision) return TObjectCheck::kNotSame;
  return st >= 0 ? TObjectCheck::kSame : TObjectCheck::kNotOpened;
}

}  // namespace ytk
