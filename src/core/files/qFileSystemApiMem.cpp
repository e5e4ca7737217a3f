// The in-memory file system: a tree of folders, files and links per volume, with NTFS's answers.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files/qFileSystemApi.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

constexpr int32_t kMemInvalidName = 123;  // ERROR_INVALID_NAME
// Links followed in one resolution before the name counts as a loop (NTFS stops at 63).
constexpr int kMaxMemLinkDepth = 32;
constexpr uint32_t kMemSettable = kFsAttrReadOnly | kFsAttrHidden | kFsAttrSystem | kFsAttrArchive | 0x100 | 0x2000;
const char kMemUserSid[] = "S-1-5-21-1000-1000-1000-1001";

struct MemNode;
struct MemEntry {
  std::string Name;
  std::shared_ptr<MemNode> Node;
};

struct MemNode {
  enum class TKind { kFile, kFolder, kLink } Kind = TKind::kFile;
  std::string Bytes;
  std::vector<std::pair<std::string, std::string>> Streams;
  std::vector<MemEntry> Entries;  // a folder's
  std::string Target;             // a link's full path
  uint32_t Attributes = 0;
  uint32_t Links = 0;
  uint64_t Index = 0;
  uint32_t Volume = 0;
  uint64_t LastWrite = 0;
  TObjectSecurity Security;
};

struct MemHandle {
  std::shared_ptr<MemNode> Node;
  std::shared_ptr<MemNode> Parent;  // null for a root
  std::string Name;
  bool DeleteOnClose = false;
  bool Through = false;
  int Stream = -1;  // index into Node->Streams for a stream handle
};

bool ValidPart(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

TObjectSecurity AdministratorsOwn() {
  TObjectSecurity s;
  s.Read = TObjectSecurity::TRead::kRead;
  s.HasList = true;
  s.Owner = "S-1-5-32-544";
  TAccessEntry e;
  e.Mask = 0x001F01FF;  // FILE_ALL_ACCESS
  e.Sid = "S-1-5-32-544";
  s.Entries.push_back(e);
  e.Sid = "S-1-5-18";
  s.Entries.push_back(e);
  return s;
}

}  // namespace

struct MemFileSystemApi::Impl {
  std::map<std::string, std::shared_ptr<MemNode>> Roots;  // "C:", upper case
  std::map<FsHandle, MemHandle> Handles;
  FsHandle Next = 1;
  uint64_t NextIndex = 100;
  bool RefuseReadOnly = false;
  bool LinksAsTargets = false;

  std::shared_ptr<MemNode> NewNode(MemNode::TKind kind, uint32_t volume) {
    auto n = std::make_shared<MemNode>();
    n->Kind = kind;
    n->Index = NextIndex++;
    n->Volume = volume;
    n->Security = AdministratorsOwn();
    n->LastWrite = 132000000000000000ull + n->Index;
    return n;
  }

  static MemEntry* Find(MemNode& folder, const std::string& name) {
    for (MemEntry& e : folder.Entries)
      if (SameText(e.Name, name)) return &e;
    return nullptr;
  }

  static void Unlink(MemNode& folder, const std::string& name) {
    for (auto it = folder.Entries.begin(); it != folder.Entries.end(); ++it) {
      if (SameText(it->Name, name)) {
        --it->Node->Links;
        folder.Entries.erase(it);
        return;
      }
    }
  }

  MemHandle* Get(FsHandle h) {
    auto it = Handles.find(h);
    return it == Handles.end() ? nullptr : &it->second;
  }

  FsHandle Add(MemHandle m) {
    const FsHandle h = Next++;
    Handles[h] = std::move(m);
    return h;
  }

  // The root and parts of a plain full path.
  static bool Split(const std::string& full, std::string* root, std::vector<std::string>* parts) {
    if (full.size() < 3 || full[1] != ':' || full[2] != '\\') return false;
    *root = AnsiUpperCase(full.substr(0, 2));
    parts->clear();
    size_t from = 3;
    while (from < full.size()) {
      const size_t cut = full.find('\\', from);
      parts->push_back(full.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
      if (cut == std::string::npos) break;
      from = cut + 1;
    }
    return true;
  }

  // The folder an entry lies in and the entry, each part on the way a link followed; the last
  // part itself not followed. Null when a part is missing.
  bool Locate(const std::string& full, std::shared_ptr<MemNode>* parent, std::string* name, int depth = 0) {
    std::string root;
    std::vector<std::string> parts;
    if (depth > kMaxMemLinkDepth || !Split(full, &root, &parts) || !Roots.count(root)) return false;
    std::shared_ptr<MemNode> cur = Roots[root];
    if (parts.empty()) {
      *parent = nullptr;
      *name = std::string();
      return true;
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      MemEntry* e = Find(*cur, parts[i]);
      if (!e) return false;
      std::shared_ptr<MemNode> next = e->Node;
      if (next->Kind == MemNode::TKind::kLink) {
        std::shared_ptr<MemNode> p;
        std::string n;
        if (!Resolve(next->Target, &p, &n, &next, depth + 1)) return false;
      }
      if (next->Kind != MemNode::TKind::kFolder) return false;
      cur = next;
    }
    *parent = cur;
    *name = parts.back();
    return true;
  }

  // The node a full path names, its last part not followed.
  std::shared_ptr<MemNode> At(const std::string& full) {
    std::shared_ptr<MemNode> parent;
    std::string name;
    if (!Locate(full, &parent, &name)) return nullptr;
    if (!parent) return Roots[AnsiUpperCase(full.substr(0, 2))];
    MemEntry* e = Find(*parent, name);
    return e ? e->Node : nullptr;
  }

  // What a link names, followed to the end: the folder it lies in and its name (no parent:
  // a root).
  bool Resolve(const std::string& target, std::shared_ptr<MemNode>* parent, std::string* name,
               std::shared_ptr<MemNode>* node, int depth = 0) {
    std::string t = target;
    for (; depth < kMaxMemLinkDepth; ++depth) {
      if (!Locate(t, parent, name, depth + 1)) return false;
      if (!*parent) {
        *node = Roots[AnsiUpperCase(t.substr(0, 2))];
        return true;
      }
      MemEntry* e = Find(**parent, *name);
      if (!e) return false;
      if (e->Node->Kind != MemNode::TKind::kLink) {
        *node = e->Node;
        return true;
      }
      t = e->Node->Target;
    }
    return false;
  }

  bool Place(const std::string& path, std::shared_ptr<MemNode> node) {
    std::shared_ptr<MemNode> parent;
    std::string name;
    if (!Locate(path, &parent, &name) || !parent || !ValidPart(name) || Find(*parent, name)) return false;
    node->Volume = parent->Volume;
    parent->Entries.push_back({name, node});
    ++node->Links;
    return true;
  }
};

MemFileSystemApi::MemFileSystemApi() : impl_(std::make_unique<Impl>()) {
  uint32_t serial = 0x1111AAAA;
  for (const char* root : {"C:", "D:"}) {
    impl_->Roots[root] = impl_->NewNode(MemNode::TKind::kFolder, serial);
    serial += 0x01010101;
  }
}

MemFileSystemApi::~MemFileSystemApi() = default;

namespace {

std::string MemFullPath(const std::string& name) {
  std::string n = name;
  for (char& c : n)
    if (c == '/') c = '\\';
  if (n.rfind("\\\\?\\", 0) == 0) n = n.substr(4);
  if (n.size() < 3 || n[1] != ':' || n[2] != '\\') return std::string();
  std::vector<std::string> parts;
  size_t from = 3;
  while (from <= n.size()) {
    const size_t cut = n.find('\\', from);
    const std::string p = n.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!p.empty() && p != ".") {
      parts.push_back(p);
    }
    if (cut == std::string::npos) break;
    from = cut + 1;
  }
  std::string full = n.substr(0, 3);
  for (size_t i = 0; i < parts.size(); ++i) full += (i ? "\\" : "") + parts[i];
  return full;
}

}  // namespace

std::string MemFileSystemApi::FullPath(const std::string& name) { return MemFullPath(name); }

int32_t MemFileSystemApi::OpenRoot(const std::string& root, uint32_t, FsHandle* out) {
  *out = 0;
  if (root.size() < 2 || root[1] != ':') return kFsPathNotFound;
  auto it = impl_->Roots.find(AnsiUpperCase(root.substr(0, 2)));
  if (it == impl_->Roots.end()) return kFsPathNotFound;
  MemHandle m;
  m.Node = it->second;
  *out = impl_->Add(m);
  return kFsOk;
}

int32_t MemFileSystemApi::OpenIn(FsHandle dir, const std::string& name, uint32_t, TFsOpen how, FsHandle* out) {
  *out = 0;
  MemHandle* d = impl_->Get(dir);
  if (!d || d->Stream >= 0) return kFsInvalidHandle;
  if (d->Node->Kind != MemNode::TKind::kFolder) return kFsPathNotFound;
  if (!ValidPart(name)) return kMemInvalidName;
  MemEntry* e = Impl::Find(*d->Node, name);
  MemHandle m;
  m.Parent = d->Node;
  if (how == TFsOpen::kExisting) {
    if (!e) return kFsFileNotFound;
    m.Node = e->Node;
    m.Name = e->Name;
    if (e->Node->Kind == MemNode::TKind::kLink && impl_->LinksAsTargets) {
      if (!impl_->Resolve(e->Node->Target, &m.Parent, &m.Name, &m.Node)) return kFsPathNotFound;
      m.Through = true;
    }
  } else {
    if (e) return kFsAlreadyExists;
    m.Node =
        impl_->NewNode(how == TFsOpen::kNewFolder ? MemNode::TKind::kFolder : MemNode::TKind::kFile, d->Node->Volume);
    m.Node->Attributes = how == TFsOpen::kNewFile ? kFsAttrArchive : 0;
    m.Node->Links = 1;
    m.Name = name;
    d->Node->Entries.push_back({name, m.Node});
  }
  *out = impl_->Add(m);
  return kFsOk;
}

int32_t MemFileSystemApi::OpenThrough(FsHandle dir, const std::string& name, uint32_t access, FsHandle* out) {
  *out = 0;
  MemHandle* d = impl_->Get(dir);
  if (!d || d->Stream >= 0) return kFsInvalidHandle;
  if (d->Node->Kind != MemNode::TKind::kFolder) return kFsPathNotFound;
  if (!ValidPart(name)) return kMemInvalidName;
  MemEntry* e = Impl::Find(*d->Node, name);
  if (!e) return kFsFileNotFound;
  if (e->Node->Kind != MemNode::TKind::kLink) return OpenIn(dir, name, access, TFsOpen::kExisting, out);
  MemHandle m;
  if (!impl_->Resolve(e->Node->Target, &m.Parent, &m.Name, &m.Node)) return kFsPathNotFound;
  *out = impl_->Add(m);
  return kFsOk;
}

void MemFileSystemApi::Close(FsHandle h) {
  auto it = impl_->Handles.find(h);
  if (it == impl_->Handles.end()) return;
  MemHandle m = it->second;
  impl_->Handles.erase(it);
  if (!m.DeleteOnClose) return;
  if (m.Stream >= 0) {
    if (static_cast<size_t>(m.Stream) < m.Node->Streams.size())
      m.Node->Streams.erase(m.Node->Streams.begin() + m.Stream);
    return;
  }
  if (!m.Parent) return;
  MemEntry* e = Impl::Find(*m.Parent, m.Name);
  if (e && e->Node == m.Node) Impl::Unlink(*m.Parent, m.Name);
}

int32_t MemFileSystemApi::Query(FsHandle h, TFsInfo* info) {
  *info = TFsInfo();
  MemHandle* m = impl_->Get(h);
  if (!m) return kFsInvalidHandle;
  const MemNode& n = *m->Node;
  info->Links = std::max<uint32_t>(n.Links, 1);
  info->LastWrite = n.LastWrite;
  info->ThroughLink = m->Through;
  switch (n.Kind) {
    case MemNode::TKind::kFolder: info->Attributes = n.Attributes | kFsAttrFolder; break;
    case MemNode::TKind::kLink:
      info->Attributes = kFsAttrReparsePoint | (n.Bytes == "folder" ? kFsAttrFolder : 0);
      info->ReparseTag = n.Bytes == "folder" ? kFsTagMountPoint : kFsTagSymlink;
      break;
    case MemNode::TKind::kFile:
      info->Attributes = n.Attributes ? n.Attributes : kFsAttrNormal;
      info->Size = m->Stream >= 0 ? n.Streams[static_cast<size_t>(m->Stream)].second.size() : n.Bytes.size();
      break;
  }
  return kFsOk;
}

int32_t MemFileSystemApi::Identity(FsHandle h, TFileIdentity* id) {
  *id = TFileIdentity();
  MemHandle* m = impl_->Get(h);
  if (!m) return kFsInvalidHandle;
  id->Volume = m->Node->Volume;
  id->IndexLow = m->Node->Index;
  id->Known = true;
  return kFsOk;
}

int32_t MemFileSystemApi::Security(FsHandle h, const std::string&, TObjectSecurity* out) {
  MemHandle* m = impl_->Get(h);
  if (!m) return kFsInvalidHandle;
  *out = m->Node->Security;
  return kFsOk;
}

int32_t MemFileSystemApi::SetAttributes(FsHandle h, uint32_t attributes) {
  MemHandle* m = impl_->Get(h);
  if (!m) return kFsInvalidHandle;
  if (m->Node->Kind == MemNode::TKind::kLink) return kFsAccessDenied;
  m->Node->Attributes = attributes & kMemSettable;
  return kFsOk;
}

int32_t MemFileSystemApi::Delete(FsHandle h) {
  MemHandle* m = impl_->Get(h);
  if (!m) return kFsInvalidHandle;
  if (m->Stream < 0 && !m->Parent) return kFsAccessDenied;  // a volume's root
  if (m->Node->Kind == MemNode::TKind::kFolder && !m->Node->Entries.empty()) return kFsFolderNotEmpty;
  if (m->Node->Kind == MemNode::TKind::kFile && (m->Node->Attributes & kFsAttrReadOnly) && impl_->RefuseReadOnly)
    return kFsAccessDenied;
  m->DeleteOnClose = true;
  return kFsOk;
}

int32_t MemFileSystemApi::Rename(FsHandle h, FsHandle dir, const std::string& name, bool replace) {
  MemHandle* m = impl_->Get(h);
  MemHandle* d = impl_->Get(dir);
  if (!m || !d || m->Stream >= 0) return kFsInvalidHandle;
  if (!m->Parent || d->Node->Kind != MemNode::TKind::kFolder) return kFsAccessDenied;
  if (!ValidPart(name)) return kMemInvalidName;
  if (d->Node->Volume != m->Node->Volume) return kFsNotSameDevice;
  if (m->Node == d->Node) return kFsInvalidParameter;
  MemEntry* taken = Impl::Find(*d->Node, name);
  if (taken && taken->Node != m->Node) {
    if (!replace) return kFsAlreadyExists;
    if (taken->Node->Kind == MemNode::TKind::kFolder) return kFsAccessDenied;
    Impl::Unlink(*d->Node, name);
  }
  MemEntry* own = Impl::Find(*m->Parent, m->Name);
  if (!own || own->Node != m->Node) return kFsFileNotFound;
  const std::shared_ptr<MemNode> node = m->Node;
  Impl::Unlink(*m->Parent, m->Name);
  if (MemEntry* same = Impl::Find(*d->Node, name)) {
    same->Name = name;  // the same object under another letter case
  } else {
    d->Node->Entries.push_back({name, node});
    ++node->Links;
  }
  m->Parent = d->Node;
  m->Name = name;
  return kFsOk;
}

int32_t MemFileSystemApi::Read(FsHandle h, uint64_t offset, void* buf, uint32_t len, uint32_t* got) {
  *got = 0;
  MemHandle* m = impl_->Get(h);
  if (!m) return kFsInvalidHandle;
  if (m->Node->Kind != MemNode::TKind::kFile) return kFsAccessDenied;
  const std::string& b = m->Stream >= 0 ? m->Node->Streams[static_cast<size_t>(m->Stream)].second : m->Node->Bytes;
  if (offset >= b.size()) return kFsOk;
  *got = static_cast<uint32_t>(std::min<uint64_t>(len, b.size() - offset));
  std::memcpy(buf, b.data() + offset, *got);
  return kFsOk;
}

int32_t MemFileSystemApi::Write(FsHandle h, uint64_t offset, const void* data, uint32_t len) {
  MemHandle* m = impl_->Get(h);
  if (!m) return kFsInvalidHandle;
  if (m->Node->Kind != MemNode::TKind::kFile) return kFsAccessDenied;
  std::string& b = m->Stream >= 0 ? m->Node->Streams[static_cast<size_t>(m->Stream)].second : m->Node->Bytes;
  if (b.size() < offset + len) b.resize(offset + len);
  std::memcpy(b.data() + offset, data, len);
  return kFsOk;
}

int32_t MemFileSystemApi::SetLastWrite(FsHandle h, uint64_t fileTime) {
  MemHandle* m = impl_->Get(h);
  if (!m) return kFsInvalidHandle;
  m->Node->LastWrite = fileTime;
  return kFsOk;
}

int32_t MemFileSystemApi::Streams(FsHandle h, std::vector<TFsStream>* out) {
  out->clear();
  MemHandle* m = impl_->Get(h);
  if (!m) return kFsInvalidHandle;
  if (m->Node->Kind != MemNode::TKind::kFile) return kFsOk;
  for (const auto& [name, bytes] : m->Node->Streams) out->push_back({name, bytes.size()});
  return kFsOk;
}

int32_t MemFileSystemApi::OpenStream(FsHandle file, const std::string& stream, uint32_t, bool create, FsHandle* out) {
  *out = 0;
  MemHandle* f = impl_->Get(file);
  if (!f || f->Stream >= 0) return kFsInvalidHandle;
  if (f->Node->Kind != MemNode::TKind::kFile) return kFsAccessDenied;
  if (!ValidPart(stream)) return kMemInvalidName;
  auto& streams = f->Node->Streams;
  auto it = std::find_if(streams.begin(), streams.end(), [&](const auto& s) { return SameText(s.first, stream); });
  if (it == streams.end()) {
    if (!create) return kFsFileNotFound;
    streams.emplace_back(stream, std::string());
    it = streams.end() - 1;
  } else if (create) {
    return kFsAlreadyExists;
  }
  MemHandle m = *f;
  m.DeleteOnClose = false;
  m.Stream = static_cast<int>(it - streams.begin());
  *out = impl_->Add(m);
  return kFsOk;
}

int32_t MemFileSystemApi::List(FsHandle dir, std::vector<TFsEntry>* out) {
  out->clear();
  MemHandle* d = impl_->Get(dir);
  if (!d) return kFsInvalidHandle;
  if (d->Node->Kind != MemNode::TKind::kFolder) return kFsPathNotFound;
  for (const MemEntry& e : d->Node->Entries) {
    const MemNode& n = *e.Node;
    uint32_t a = n.Attributes;
    if (n.Kind == MemNode::TKind::kFolder) a |= kFsAttrFolder;
    if (n.Kind == MemNode::TKind::kLink) a = kFsAttrReparsePoint | (n.Bytes == "folder" ? kFsAttrFolder : 0);
    if (n.Kind == MemNode::TKind::kFile && !a) a = kFsAttrNormal;
    out->push_back({e.Name, a, n.Index});
  }
  return kFsOk;
}

bool MemFileSystemApi::AddFolder(const std::string& path) {
  return impl_->Place(MemFullPath(path), impl_->NewNode(MemNode::TKind::kFolder, 0));
}

bool MemFileSystemApi::AddFile(const std::string& path, const std::string& bytes, uint32_t attributes) {
  auto n = impl_->NewNode(MemNode::TKind::kFile, 0);
  n->Bytes = bytes;
  n->Attributes = attributes & kMemSettable;
  return impl_->Place(MemFullPath(path), n);
}

bool MemFileSystemApi::AddLink(const std::string& path, const std::string& target, bool folder) {
  auto n = impl_->NewNode(MemNode::TKind::kLink, 0);
  n->Target = MemFullPath(target);
  n->Bytes = folder ? "folder" : "file";
  return !n->Target.empty() && impl_->Place(MemFullPath(path), n);
}

bool MemFileSystemApi::AddHardLink(const std::string& path, const std::string& existing) {
  std::shared_ptr<MemNode> n = impl_->At(MemFullPath(existing));
  if (!n || n->Kind != MemNode::TKind::kFile) return false;
  std::shared_ptr<MemNode> parent;
  std::string name;
  if (!impl_->Locate(MemFullPath(path), &parent, &name) || !parent || parent->Volume != n->Volume) return false;
  const uint32_t volume = n->Volume;
  const bool placed = impl_->Place(MemFullPath(path), n);
  n->Volume = volume;
  return placed;
}

bool MemFileSystemApi::AddStream(const std::string& file, const std::string& stream, const std::string& bytes) {
  std::shared_ptr<MemNode> n = impl_->At(MemFullPath(file));
  if (!n || n->Kind != MemNode::TKind::kFile || !ValidPart(stream)) return false;
  n->Streams.emplace_back(stream, bytes);
  return true;
}

bool MemFileSystemApi::SetSecurity(const std::string& path, const TObjectSecurity& s) {
  std::shared_ptr<MemNode> n = impl_->At(MemFullPath(path));
  if (!n) return false;
  n->Security = s;
  return true;
}

bool MemFileSystemApi::MakeUsers(const std::string& path) {
  std::shared_ptr<MemNode> n = impl_->At(MemFullPath(path));
  if (!n) return false;
  n->Security.Owner = kMemUserSid;
  TAccessEntry e;
  e.Mask = 0x001F01FF;
  e.Sid = kMemUserSid;
  n->Security.Entries.push_back(e);
  return true;
}

void MemFileSystemApi::RefuseReadOnlyDeletion(bool refuse) { impl_->RefuseReadOnly = refuse; }

void MemFileSystemApi::OpenLinksAsTargets(bool follow) { impl_->LinksAsTargets = follow; }

bool MemFileSystemApi::Exists(const std::string& path) const { return impl_->At(MemFullPath(path)) != nullptr; }

std::string MemFileSystemApi::Bytes(const std::string& path) const {
  std::shared_ptr<MemNode> n = impl_->At(MemFullPath(path));
  return n ? n->Bytes : std::string();
}

std::string MemFileSystemApi::StreamBytes(const std::string& file, const std::string& stream) const {
  std::shared_ptr<MemNode> n = impl_->At(MemFullPath(file));
  if (!n) return std::string();
  for (const auto& [name, bytes] : n->Streams)
    if (SameText(name, stream)) return bytes;
  return std::string();
}

uint32_t MemFileSystemApi::AttributesOf(const std::string& path) const {
  std::shared_ptr<MemNode> n = impl_->At(MemFullPath(path));
  if (!n) return 0xFFFFFFFFu;
  if (n->Kind == MemNode::TKind::kFolder) return n->Attributes | kFsAttrFolder;
  if (n->Kind == MemNode::TKind::kLink) return kFsAttrReparsePoint;
  return n->Attributes ? n->Attributes : kFsAttrNormal;
}

uint32_t MemFileSystemApi::LinksOf(const std::string& path) const {
  std::shared_ptr<MemNode> n = impl_->At(MemFullPath(path));
  return n ? n->Links : 0;
}

bool MemFileSystemApi::IsLinkAt(const std::string& path) const {
  std::shared_ptr<MemNode> n = impl_->At(MemFullPath(path));
  return n && n->Kind == MemNode::TKind::kLink;
}

size_t MemFileSystemApi::OpenHandleCount() const { return impl_->Handles.size(); }

}  // namespace ytk
