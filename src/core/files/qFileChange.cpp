// The walk to an object one name at a time and the changes made through its handle, over the
// file-system layer.
#include "core/files/qFileChange.h"

#include <string>
#include <vector>

#include "core/text/qText.h"

namespace ytk {

namespace {

// What every part of the way is opened with: passing through it, and reading what it is and who
// may change it.
constexpr uint32_t kWalkAccess = kFsTraverse | kFsReadAttributes | kFsReadControl;
// A copy moves this much per read and write.
constexpr uint32_t kCopyBlockBytes = 64 * 1024;
// Attributes a copy takes from its source, as the system's copy does.
constexpr uint32_t kCopiedAttributes =
    kFsAttrReadOnly | kFsAttrHidden | kFsAttrSystem | kFsAttrArchive | 0x2000 | 0x100;

// "C:\" or "\\server\share\" and the parts after it of a plain full path.
bool SplitFull(const std::string& full, std::string* root, std::vector<std::string>* parts) {
  size_t from = 0;
  if (full.size() >= 3 && full[1] == ':' && full[2] == '\\') {
    from = 3;
  } else if (full.rfind("\\\\", 0) == 0) {
    const size_t server = full.find('\\', 2);
    if (server == std::string::npos || server == 2) return false;
    const size_t share = full.find('\\', server + 1);
    if (share == server + 1) return false;
    from = share == std::string::npos ? full.size() : share + 1;
  } else {
    return false;
  }
  *root = full.substr(0, from);
  if (root->back() != '\\') *root += '\\';
  parts->clear();
  while (from < full.size()) {
    const size_t cut = full.find('\\', from);
    const std::string p = full.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
    if (!p.empty()) parts->push_back(p);
    if (cut == std::string::npos) break;
    from = cut + 1;
  }
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

TObjectCheck OpenFailure(int32_t rc) {
  if (rc == kFsFileNotFound || rc == kFsPathNotFound) return TObjectCheck::kMissing;
  if (rc == kFsAlreadyExists || rc == kFsFileExists) return TObjectCheck::kNotSame;
  return TObjectCheck::kNotOpened;
}

// The folder part and the last name of a full name.
bool SplitLeaf(IFileSystemApi& fs, const std::string& name, std::string* folder, std::string* leaf) {
  const std::string full = fs.FullPath(name);
  const size_t cut = full.find_last_of('\\');
  if (full.empty() || cut == std::string::npos || cut + 1 >= full.size()) return false;
  *folder = full.substr(0, cut + 1);
  *leaf = full.substr(cut + 1);
  return true;
}

// A folder's path as the security readers take it: a drive's root keeps its "\", any other
// folder has none at its end.
std::string PlainFolder(const std::string& path) {
  return path.size() > 3 && path.back() == '\\' ? path.substr(0, path.size() - 1) : path;
}

TObjectCheck Done(int32_t rc) { return rc == kFsOk ? TObjectCheck::kSame : TObjectCheck::kNotOpened; }

// Reach with the extra wish of a walk that makes the folders it misses.
TObjectCheck Walk(IFileSystemApi& fs, const std::string& name, const TReachAsk& ask, bool makeFolders, TReached* out);

}  // namespace

void TReached::Close() {
  if (Api) {
    if (Object) Api->Close(Object);
    if (Folder) Api->Close(Folder);
  }
  Object = Folder = 0;
  Info = TFsInfo();
  Id = TFileIdentity();
  folderOpen_ = -1;
}

bool TReached::FolderOpen() const {
  if (folderOpen_ < 0) {
    TObjectSecurity s;
    folderOpen_ = Api && Folder && (Api->Security(Folder, FolderPath, &s) != kFsOk || OpenToOthers(s)) ? 1 : 0;
  }
  return folderOpen_ == 1;
}

namespace {

TObjectCheck Walk(IFileSystemApi& fs, const std::string& name, const TReachAsk& ask, bool makeFolders, TReached* out) {
  out->Close();
  out->Api = &fs;
  if (Trim(name).empty()) return TObjectCheck::kMissing;
  const std::string full = fs.FullPath(name);
  std::string root;
  std::vector<std::string> parts;
  if (full.empty() || !SplitFull(full, &root, &parts)) return TObjectCheck::kNotOpened;
  FsHandle dir = 0;
  int32_t rc = fs.OpenRoot(root, kWalkAccess | (parts.empty() ? ask.Access : 0), &dir);
  if (rc != kFsOk) return OpenFailure(rc);
  TFileIdentity rootId;
  fs.Identity(dir, &rootId);
  std::string dirPath = root;
  bool followed = false;
  if (parts.empty()) {
    out->Object = dir;
    out->Path = root;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    const uint32_t access = last ? (ask.Access | kFsReadAttributes | kFsReadControl) : kWalkAccess;
    const TFsOpen how = last ? ask.How : TFsOpen::kExisting;
    FsHandle h = 0;
    rc = fs.OpenIn(dir, part, access, how, &h);
    if (rc == kFsFileNotFound && makeFolders) {
      rc = fs.OpenIn(dir, part, kWalkAccess | (last ? ask.Access : 0), TFsOpen::kNewFolder, &h);
      // Made by someone else meanwhile: what is there now is judged as any part is.
      if (rc == kFsAlreadyExists) rc = fs.OpenIn(dir, part, access, TFsOpen::kExisting, &h);
    }
    if (rc != kFsOk) {
      fs.Close(dir);
      return OpenFailure(rc);
    }
    TFsInfo info;
    fs.Query(h, &info);
    const std::string path = JoinPath(dirPath, part);
    if (info.IsLink() || info.ThroughLink) {
      // A link at the end is never followed: a change made through it would land on what it
      // names. Where the system opens only that, it cannot be taken as the link either.
      bool refuse = last && (!ask.LinkAtEnd || info.ThroughLink);
      if (!refuse && !last) {
        TObjectSecurity folderSecurity, linkSecurity;
        refuse = fs.Security(dir, PlainFolder(dirPath), &folderSecurity) != kFsOk ||
                 fs.Security(h, path, &linkSecurity) != kFsOk || !LinkOfAdministrators(folderSecurity, linkSecurity);
        if (!refuse && !info.ThroughLink) {
          fs.Close(h);
          h = 0;
          rc = fs.OpenThrough(dir, part, access, &h);
          if (rc != kFsOk) {
            fs.Close(dir);
            return OpenFailure(rc);
          }
          fs.Query(h, &info);
          refuse = info.IsLink();
        }
        followed = true;
      }
      if (refuse) {
        fs.Close(h);
        fs.Close(dir);
        return TObjectCheck::kLinkOnPath;
      }
    }
    if (!last) {
      if (!info.IsFolder()) {
        fs.Close(h);
        fs.Close(dir);
        return TObjectCheck::kMissing;
      }
      fs.Close(dir);
      dir = h;
      dirPath = path;
      continue;
    }
    out->Folder = dir;
    out->FolderPath = PlainFolder(dirPath);
    out->Object = h;
    out->Path = path;
    out->Leaf = part;
    out->Info = info;
  }
  if (parts.empty()) fs.Query(out->Object, &out->Info);
  fs.Identity(out->Object, &out->Id);
  const TFileIdentity* want = ask.Expected;
  if (want && want->Known && !SameFileIdentity(out->Id, *want)) {
    // Below a volume mounted in a folder the scan knew the file by the serial of the drive the
    // path starts on (HandleIdentityOn): the mount followed here is the one it read through.
    const bool sameBelowMount = followed && out->Id.Known && want->Volume == rootId.Volume &&
                                out->Id.IndexLow == want->IndexLow && out->Id.IndexHigh == want->IndexHigh;
    if (!sameBelowMount) {
      out->Close();
      return TObjectCheck::kNotSame;
    }
  }
  if (ask.WholeObject && out->SharedName()) {
    out->Close();
    return TObjectCheck::kSharedName;
  }
  return TObjectCheck::kSame;
}

}  // namespace

TObjectCheck Reach(IFileSystemApi& fs, const std::string& name, const TReachAsk& ask, TReached* out) {
  return Walk(fs, name, ask, false, out);
}

TObjectCheck DeleteFileAt(const std::string& name, const TFileIdentity* expected) {
  IFileSystemApi& fs = DefaultFileSystemApi();
  TReached r;
  TReachAsk ask;
  ask.Access = kFsDelete | kFsReadAttributes | kFsWriteAttributes;
  ask.Expected = expected;
  TObjectCheck c = Reach(fs, name, ask, &r);
  if (c == TObjectCheck::kNotOpened) {
    // A list that grants the deletion but no change of attributes.
    ask.Access = kFsDelete | kFsReadAttributes;
    c = Reach(fs, name, ask, &r);
  }
  if (c != TObjectCheck::kSame) return c;
  if (r.Info.IsFolder()) return TObjectCheck::kNotOpened;
  int32_t rc = fs.Delete(r.Object);
  // Where the system cannot delete a read-only file as it is, the mark is taken off first, but
  // never off a file whose other names in a folder of others are anyone's.
  if (rc == kFsAccessDenied && (r.Info.Attributes & kFsAttrReadOnly) && !r.SharedName()) {
    const uint32_t before = r.Info.Attributes & ~(kFsAttrFolder | kFsAttrNormal);
    if (fs.SetAttributes(r.Object, before & ~kFsAttrReadOnly) == kFsOk) {
      rc = fs.Delete(r.Object);
      if (rc != kFsOk) fs.SetAttributes(r.Object, before);
    }
  }
  r.Close();
  return Done(rc);
}

TObjectCheck RemoveFolderAt(const std::string& name, const std::string& renameFirst) {
  IFileSystemApi& fs = DefaultFileSystemApi();
  TReached r;
  TReachAsk ask;
  ask.Access = kFsDelete | kFsReadAttributes;
  ask.LinkAtEnd = true;
  const TObjectCheck c = Reach(fs, name, ask, &r);
  if (c != TObjectCheck::kSame) return c;
  if (!r.Info.IsFolder() || !r.Folder) return TObjectCheck::kNotOpened;
  if (!renameFirst.empty()) fs.Rename(r.Object, r.Folder, renameFirst, false);
  const int32_t rc = fs.Delete(r.Object);
  r.Close();
  return Done(rc);
}

TObjectCheck SetAttributesAt(const std::string& name, uint32_t attributes, const TFileIdentity* expected) {
  IFileSystemApi& fs = DefaultFileSystemApi();
  TReached r;
  TReachAsk ask;
  ask.Access = kFsWriteAttributes | kFsReadAttributes;
  ask.Expected = expected;
  ask.WholeObject = true;
  const TObjectCheck c = Reach(fs, name, ask, &r);
  if (c != TObjectCheck::kSame) return c;
  return Done(fs.SetAttributes(r.Object, attributes));
}

TObjectCheck MoveAt(const std::string& from, const std::string& to, const TFileIdentity* expected, bool replace,
                    bool* atTarget) {
  IFileSystemApi& fs = DefaultFileSystemApi();
  bool target = false;
  if (!atTarget) atTarget = &target;
  *atTarget = false;
  TReached src;
  TReachAsk ask;
  ask.Access = kFsDelete | kFsReadAttributes;
  ask.Expected = expected;
  TObjectCheck c = Reach(fs, from, ask, &src);
  if (c != TObjectCheck::kSame) return c;
  *atTarget = true;
  std::string folder, leaf;
  if (!SplitLeaf(fs, to, &folder, &leaf)) return TObjectCheck::kNotOpened;
  TReached dst;
  TReachAsk into;
  into.Access = kFsWriteData | kFsAppendData | kFsReadData;
  c = Reach(fs, folder, into, &dst);
  if (c != TObjectCheck::kSame)
    return c == TObjectCheck::kMissing || c == TObjectCheck::kNotSame ? TObjectCheck::kNotOpened : c;
  if (!dst.Info.IsFolder()) return TObjectCheck::kNotOpened;
  const int32_t rc = fs.Rename(src.Object, dst.Object, leaf, replace);
  if (rc == kFsAlreadyExists || rc == kFsFileExists) return TObjectCheck::kNotSame;
  return Done(rc);
}

TObjectCheck RenameAt(const std::string& from, const std::string& newName, const TFileIdentity* expected) {
  IFileSystemApi& fs = DefaultFileSystemApi();
  if (newName.empty() || newName.find_first_of("\\/:") != std::string::npos) return TObjectCheck::kNotOpened;
  TReached r;
  TReachAsk ask;
  ask.Access = kFsDelete | kFsReadAttributes;
  ask.Expected = expected;
  const TObjectCheck c = Reach(fs, from, ask, &r);
  if (c != TObjectCheck::kSame) return c;
  if (!r.Folder) return TObjectCheck::kNotOpened;
  const int32_t rc = fs.Rename(r.Object, r.Folder, newName, false);
  if (rc == kFsAlreadyExists || rc == kFsFileExists) return TObjectCheck::kNotSame;
  return Done(rc);
}

namespace {

// Every byte of one open object into another, from their starts.
bool CopyBytes(IFileSystemApi& fs, FsHandle from, FsHandle to) {
  std::vector<char> buf(kCopyBlockBytes);
  for (uint64_t at = 0;;) {
    uint32_t got = 0;
    if (fs.Read(from, at, buf.data(), kCopyBlockBytes, &got) != kFsOk) return false;
    if (got == 0) return true;
    if (fs.Write(to, at, buf.data(), got) != kFsOk) return false;
    at += got;
  }
}

}  // namespace

TObjectCheck CopyFileAt(const std::string& from, const std::string& to, const TFileIdentity* expected, bool* atTarget) {
  IFileSystemApi& fs = DefaultFileSystemApi();
  bool target = false;
  if (!atTarget) atTarget = &target;
  *atTarget = false;
  TReached src;
  TReachAsk ask;
  ask.Access = kFsGenericRead;
  ask.Expected = expected;
  TObjectCheck c = Reach(fs, from, ask, &src);
  if (c != TObjectCheck::kSame) return c;
  if (src.Info.IsFolder()) return TObjectCheck::kNotOpened;
  *atTarget = true;
  TReached dst;
  c = CreateFileAt(to, &dst);
  if (c != TObjectCheck::kSame) return c == TObjectCheck::kMissing ? TObjectCheck::kNotOpened : c;
  bool ok = CopyBytes(fs, src.Object, dst.Object);
  // The named streams of the file the walk checked, never those of whatever holds the name now.
  std::vector<TFsStream> streams;
  if (ok && fs.Streams(src.Object, &streams) == kFsOk) {
    for (const TFsStream& s : streams) {
      FsHandle in = 0, out = 0;
      ok = fs.OpenStream(src.Object, s.Name, kFsGenericRead, false, &in) == kFsOk &&
           fs.OpenStream(dst.Object, s.Name, kFsGenericWrite, true, &out) == kFsOk && CopyBytes(fs, in, out);
      if (in) fs.Close(in);
      if (out) fs.Close(out);
      if (!ok) break;
    }
  }
  // A new file is marked for archiving, whatever the source's mark.
  ok = ok && fs.SetLastWrite(dst.Object, src.Info.LastWrite) == kFsOk &&
       fs.SetAttributes(dst.Object, (src.Info.Attributes & kCopiedAttributes) | kFsAttrArchive) == kFsOk;
  if (!ok) fs.Delete(dst.Object);  // no part-written copy stays
  return ok ? TObjectCheck::kSame : TObjectCheck::kNotOpened;
}

TObjectCheck ForceFoldersAt(const std::string& name) {
  IFileSystemApi& fs = DefaultFileSystemApi();
  TReached r;
  const TObjectCheck c = Walk(fs, name, TReachAsk(), true, &r);
  if (c != TObjectCheck::kSame) return c;
  return r.Info.IsFolder() ? TObjectCheck::kSame : TObjectCheck::kNotOpened;
}

TObjectCheck CreateFileAt(const std::string& name, TReached* out) {
  TReachAsk ask;
  ask.Access = kFsGenericRead | kFsGenericWrite | kFsDelete | kFsWriteAttributes;
  ask.How = TFsOpen::kNewFile;
  return Reach(DefaultFileSystemApi(), name, ask, out);
}

void LogChangeRefusal(const char* notDoneKey, const std::string& path, TObjectCheck check) {
  if (check == TObjectCheck::kLinkOnPath || check == TObjectCheck::kNotSame || check == TObjectCheck::kSharedName)
    LogObjectRefusal(notDoneKey, path, check);
}

}  // namespace ytk
