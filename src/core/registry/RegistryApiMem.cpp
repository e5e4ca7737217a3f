// The in-memory registry (tests, and the native tree where no real one exists) and the choice
// of the default registry.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "core/registry/RegistryApi.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// Keeps a registry as a tree of nodes in memory and answers calls on it with the system's error
// codes. A call first finds its handle, then walks the path, if it takes one, from that handle's
// node, and checks rights before it reads or changes anything. Parents and handles share ownership
// of nodes, so a deleted key lives on until its last handle is closed. Write times come from one
// counter. The last part recognises the system's own links by name alone and picks the default
// registry, where an override goes first.
std::atomic<IRegistryApi*> g_override{nullptr};

// The DELETE right of winnt.h. DeleteKey looks for it in the key's own mask, DeleteKeyOf in the
// access the handle was opened with.
constexpr uint32_t kDelete = 0x00010000;
// Key names are at most 255 characters in the real registry; longer ones are refused there.
constexpr size_t kMaxKeyNameChars = 255;

// Makes "Run" and "RUN" one child, and sets the order in which EnumKey counts.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return CompareText(a, b) < 0; }
};

struct Value {
  std::string name;
  uint32_t type = 0;
  // The bytes as SetValue got them: no closing NUL is added or removed, and QueryValue reports
  // this length.
  std::string data;
};

// The parent owns its children; the way back is a plain pointer, since a shared one would make a
// cycle that is never freed. A root has no parent, which is how both delete calls know to refuse
// it.
struct Node {
  std::string name;
  Node* parent = nullptr;
  std::map<std::string, std::shared_ptr<Node>, NoCaseLess> children;
  std::vector<Value> values;
  uint32_t granted = 0xFFFFFFFFu;
  bool isLink = false;
  std::string linkTarget;
  bool deleted = false;
  uint64_t lastWrite = 0;
};

// The value calls test the access stored here, not the node's mask, so a later RestrictKey does
// not change what they allow on a handle already open.
struct Handle {
  std::shared_ptr<Node> node;
  uint32_t access = 0;
  bool root = false;
};

// Splits "a\b\" into its names; false for an empty inner name or a leading backslash, which
// the real registry refuses as a bad path. One trailing backslash is allowed, as there.
bool SplitPath(const std::string& path, std::vector<std::string>* parts) {
  parts->clear();
  if (path.empty()) return true;
  std::string p = path;
  // With one trailing backslash gone, "a\b\" gives "a" and "b". A lone "\" is now empty and "a\\b"
  // has an empty middle name, so both are refused.
  if (p.back() == '\\') p.pop_back();
  if (p.empty()) return false;
  size_t start = 0;
  for (;;) {
    size_t bs = p.find('\\', start);
    std::string part = p.substr(start, bs == std::string::npos ? std::string::npos : bs - start);
    if (part.empty() || part.size() > kMaxKeyNameChars) return false;
    parts->push_back(part);
    if (bs == std::string::npos) break;
    start = bs + 1;
  }
  return true;
}

// Every requested bit must be in the mask, view bits aside. With granted 0x1, a request for 0x101
// passes, as 0x100 is a view bit, while 0x3 leaves 0x2 over and is refused.
bool Grants(const Node& n, uint32_t access) {
  return ((access & ~kKeyWow64Res) & ~n.granted) == 0;
}

}  // namespace

struct MemRegistryApi::Impl {
  std::map<RegKey, Handle> handles;
  RegKey next = 0x10000;
  // A counter, not a time of day: each change takes the next number, so a later write shows a
  // greater LastWriteTime.
  uint64_t clock = 1;

  Impl() {
    // Roots sit in the handle table under their own RootKey values, so Find treats them like
    // opened keys. The root flag keeps CloseKey from removing them.
    for (RootKey r : {kHkeyClassesRoot, kHkeyCurrentUser, kHkeyLocalMachine, kHkeyUsers,
                      kHkeyPerformanceData, kHkeyCurrentConfig, kHkeyDynData}) {
      Handle h;
      h.node = std::make_shared<Node>();
      h.access = 0xFFFFFFFFu;
      h.root = true;
      handles[r] = h;
    }
  }

  // The handle, or null with the error to answer.
  Handle* Find(RegKey key, int32_t* err) {
    auto it = handles.find(key);
    if (it == handles.end()) {
      *err = kErrorInvalidHandle;
      return nullptr;
    }
    // An open handle keeps its node alive after the key has left the tree, so only this flag tells
    // a deleted key from a live one.
    if (it->second.node->deleted) {
      *err = kErrorKeyDeleted;
      return nullptr;
    }
    // Points into the map, so it stays good while other handles come and go, but not after this
    // one is closed.
    return &it->second;
  }

  // Takes a key out of its parent; handles still open on it answer "key deleted".
  void Unlink(Node& n) {
    // The parent must not be null, and the caller must hold its own share of the node: erase drops
    // the parent's share while n.name is still in use as the key.
    Node* parent = n.parent;
    n.deleted = true;
    n.parent = nullptr;
    parent->children.erase(n.name);
    parent->lastWrite = ++clock;
  }

  RegKey NewHandle(const std::shared_ptr<Node>& node, uint32_t access) {
    // Numbers only go up (0x10000, 0x10008, ...), so a closed handle's number is not given to
    // another key and keeps answering "invalid handle".
    RegKey k = next;
    next += 8;
    Handle h;
    h.node = node;
    h.access = access;
    handles[k] = h;
    return k;
  }

  // Walks Path below Base; with Create, missing keys are made. *created tells whether the last
  // one was new.
  int32_t Walk(RegKey base, const std::string& sub, bool create, std::shared_ptr<Node>* out,
               bool* created) {
    int32_t err = 0;
    Handle* h = Find(base, &err);
    if (!h) return err;
    std::vector<std::string> parts;
    if (!SplitPath(sub, &parts)) return kErrorBadPathname;
    // The base handle needs the create right even if the path turns out to exist. CreateKey
    // therefore tries a plain walk first, and an existing key opens without that right.
    if (create && !parts.empty() && !h->root && !(h->access & kKeyCreateSubKey)) return kErrorAccessDenied;
    std::shared_ptr<Node> n = h->node;
    if (created) *created = false;
    for (const std::string& part : parts) {
      auto it = n->children.find(part);
      if (it == n->children.end()) {
        if (!create) return kErrorFileNotFound;
        auto c = std::make_shared<Node>();
        c->name = part;
        c->parent = n.get();
        c->lastWrite = ++clock;
        n->children[part] = c;
        // The same number as the new child's: making a key is one change for both.
        n->lastWrite = clock;
        // A new key has no children, so after the first missing name all later ones are missing
        // too. True here thus means that the last key is new.
        if (created) *created = true;
        n = c;
      } else {
        n = it->second;
      }
    }
    *out = n;
    return kErrorSuccess;
  }

  // The node of the key (base + sub), for the test set-up calls.
  std::shared_ptr<Node> NodeOf(RootKey root, const std::string& path) {
    std::shared_ptr<Node> n;
    return Walk(root, path, false, &n, nullptr) == kErrorSuccess ? n : nullptr;
  }
};

MemRegistryApi::MemRegistryApi() : impl_(std::make_unique<Impl>()) {}
MemRegistryApi::~MemRegistryApi() = default;

int32_t MemRegistryApi::OpenKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out) {
  *out = 0;
  std::shared_ptr<Node> n;
  // Success also proves that base is in the handle table, so the handles[base] lookup below cannot
  // insert an empty entry.
  int32_t err = impl_->Walk(base, sub, false, &n, nullptr);
  if (err) return err;
  if (!Grants(*n, access)) return kErrorAccessDenied;
  // As the real API does, an empty path on a predefined root answers the root itself.
  if (sub.empty() && impl_->handles[base].root) {
    *out = base;
    return kErrorSuccess;
  }
  *out = impl_->NewHandle(n, access);
  return kErrorSuccess;
}

int32_t MemRegistryApi::CreateKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out,
                                  bool* created) {
  *out = 0;
  if (created) *created = false;
  std::shared_ptr<Node> existing;
  // Any failure here, not just a missing key, goes on to the creating walk, which meets a bad
  // handle or path again and answers its error.
  if (impl_->Walk(base, sub, false, &existing, nullptr) == kErrorSuccess) {
    if (!Grants(*existing, access)) return kErrorAccessDenied;
    if (sub.empty() && impl_->handles[base].root) {
      *out = base;
      return kErrorSuccess;
    }
    *out = impl_->NewHandle(existing, access);
    return kErrorSuccess;
  }
  std::shared_ptr<Node> n;
  // No rights check follows, as a node just made grants everything.
  int32_t err = impl_->Walk(base, sub, true, &n, created);
  if (err) return err;
  *out = impl_->NewHandle(n, access);
  return kErrorSuccess;
}

int32_t MemRegistryApi::CloseKey(RegKey key) {
  // Looks in the table directly, not through Find, so that a handle to a deleted key can still be
  // closed. Closing a root succeeds and does nothing.
  auto it = impl_->handles.find(key);
  if (it == impl_->handles.end()) return kErrorInvalidHandle;
  if (!it->second.root) impl_->handles.erase(it);
  return kErrorSuccess;
}

int32_t MemRegistryApi::FlushKey(RegKey key) {
  int32_t err = 0;
  return impl_->Find(key, &err) ? kErrorSuccess : err;
}

int32_t MemRegistryApi::DeleteKey(RegKey base, const std::string& sub, uint32_t /*viewBits*/) {
  std::shared_ptr<Node> n;
  int32_t err = impl_->Walk(base, sub, false, &n, nullptr);
  if (err) return err;
  // An empty path names the base key itself, which can be deleted this way unless it is a root.
  if (!n->parent || !Grants(*n, kDelete)) return kErrorAccessDenied;
  if (!n->children.empty()) return kErrorAccessDenied;
  impl_->Unlink(*n);
  return kErrorSuccess;
}

int32_t MemRegistryApi::DeleteValue(RegKey key, const std::string& name) {
  int32_t err = 0;
  Handle* h = impl_->Find(key, &err);
  if (!h) return err;
  if (!(h->access & kKeySetValue)) return kErrorAccessDenied;
  auto& vals = h->node->values;
  auto it = std::find_if(vals.begin(), vals.end(), [&](const Value& v) { return SameText(v.name, name); });
  if (it == vals.end()) return kErrorFileNotFound;
  // Later values move down one place, so a caller that deletes while counting through EnumValue
  // should count from the end.
  vals.erase(it);
  h->node->lastWrite = ++impl_->clock;
  return kErrorSuccess;
}

// The record is zeroed before the checks, so a failed call leaves no old counts in it.
int32_t MemRegistryApi::QueryInfoKey(RegKey key, RegKeyInfoRaw* info) {
  *info = RegKeyInfoRaw{};
  int32_t err = 0;
  Handle* h = impl_->Find(key, &err);
  if (!h) return err;
  if (!(h->access & kKeyQueryValue)) return kErrorAccessDenied;
  const Node& n = *h->node;
  info->SubKeyCount = static_cast<uint32_t>(n.children.size());
  info->ValueCount = static_cast<uint32_t>(n.values.size());
  for (const auto& c : n.children) info->MaxSubKeyNameLen = std::max<uint32_t>(info->MaxSubKeyNameLen, c.second->name.size());
  for (const Value& v : n.values) {
    info->MaxValueNameLen = std::max<uint32_t>(info->MaxValueNameLen, v.name.size());
    info->MaxDataSize = std::max<uint32_t>(info->MaxDataSize, v.data.size());
  }
  info->LastWriteTime = n.lastWrite;
  return kErrorSuccess;
}

int32_t MemRegistryApi::EnumKey(RegKey key, uint32_t index, std::string* name) {
  name->clear();
  int32_t err = 0;
  Handle* h = impl_->Find(key, &err);
  if (!h) return err;
  if (!(h->access & kKeyEnumerateSubKeys)) return kErrorAccessDenied;
  if (index >= h->node->children.size()) return kErrorNoMoreItems;
  auto it = h->node->children.begin();
  // The index is a position in name order and holds only while no sub-key is added or deleted.
  std::advance(it, index);
  *name = it->second->name;
  return kErrorSuccess;
}

int32_t MemRegistryApi::EnumValue(RegKey key, uint32_t index, std::string* name) {
  name->clear();
  int32_t err = 0;
  Handle* h = impl_->Find(key, &err);
  if (!h) return err;
  if (!(h->access & kKeyQueryValue)) return kErrorAccessDenied;
  if (index >= h->node->values.size()) return kErrorNoMoreItems;
  *name = h->node->values[index].name;
  return kErrorSuccess;
}

int32_t MemRegistryApi::QueryValue(RegKey key, const std::string& name, uint32_t* type, void* data,
                                   uint32_t* size) {
  int32_t err = 0;
  Handle* h = impl_->Find(key, &err);
  if (!h) return err;
  if (!(h->access & kKeyQueryValue)) return kErrorAccessDenied;
  const auto& vals = h->node->values;
  auto it = std::find_if(vals.begin(), vals.end(), [&](const Value& v) { return SameText(v.name, name); });
  if (it == vals.end()) return kErrorFileNotFound;
  // Set before the size is checked, so the caller learns the type even when the buffer is too
  // small.
  if (type) *type = it->type;
  uint32_t len = static_cast<uint32_t>(it->data.size());
  // Without a size a buffer's length is unknown, so data is refused; asking for the type alone is
  // fine.
  if (!size) return data ? kErrorInvalidParameter : kErrorSuccess;
  // For a 10-byte value and *size 4, nothing is copied, *size becomes 10 and the caller can retry.
  // Null data skips this test and just gets the size.
  if (data && *size < len) {
    *size = len;
    return kErrorMoreData;
  }
  if (data && len) std::memcpy(data, it->data.data(), len);
  *size = len;
  return kErrorSuccess;
}

int32_t MemRegistryApi::SetValue(RegKey key, const std::string& name, uint32_t type, const void* data,
                                 uint32_t size) {
  int32_t err = 0;
  Handle* h = impl_->Find(key, &err);
  if (!h) return err;
  if (!(h->access & kKeySetValue)) return kErrorAccessDenied;
  if (!data && size) return kErrorInvalidParameter;
  // Copies the bytes, so the caller's buffer may go afterwards. Null data with size 0 stores an
  // empty value.
  std::string bytes(static_cast<const char*>(data ? data : ""), size);
  auto& vals = h->node->values;
  auto it = std::find_if(vals.begin(), vals.end(), [&](const Value& v) { return SameText(v.name, name); });
  if (it == vals.end()) {
    vals.push_back(Value{name, type, bytes});
  } else {
    // An existing value keeps its place in the list and the letter case of its first name.
    it->type = type;
    it->data = bytes;
  }
  h->node->lastWrite = ++impl_->clock;
  return kErrorSuccess;
}

int32_t MemRegistryApi::IsLinkKey(RegKey base, const std::string& sub, uint32_t /*viewBits*/,
                                  bool* isLink) {
  *isLink = false;
  std::shared_ptr<Node> n;
  int32_t err = impl_->Walk(base, sub, false, &n, nullptr);
  if (err) return err;
  *isLink = n->isLink;
  return kErrorSuccess;
}

bool MemRegistryApi::RestrictKey(RootKey root, const std::string& path, uint32_t mask) {
  std::shared_ptr<Node> n = impl_->NodeOf(root, path);
  if (!n) return false;
  // Replaces the earlier mask, so a second call can also widen the rights again.
  n->granted = mask;
  return true;
}

bool MemRegistryApi::MarkLink(RootKey root, const std::string& path, const std::string& target) {
  std::shared_ptr<Node> n = impl_->NodeOf(root, path);
  if (!n) return false;
  n->isLink = true;
  n->linkTarget = target;
  return true;
}

int32_t MemRegistryApi::OpenKeyAsIs(RegKey base, const std::string& sub, uint32_t access, bool create, RegKey* out,
                                    RegLinkSeen* link) {
  *out = 0;
  int32_t err = 0;
  Handle* h = impl_->Find(base, &err);
  if (!h) return err;
  std::vector<std::string> parts;
  if (!SplitPath(sub, &parts)) return kErrorBadPathname;
  // OpenKey already has the rule for an empty path: a root answers itself, another key gets a new
  // handle.
  if (parts.empty()) return OpenKey(base, sub, access, out);
  std::shared_ptr<Node> n = h->node;
  std::string walked;
  for (size_t i = 0; i < parts.size(); ++i) {
    walked += (i ? "\\" : "") + parts[i];
    auto it = n->children.find(parts[i]);
    if (it == n->children.end()) {
      if (!create) return kErrorFileNotFound;
      // Tests the mask of the key that would get the child, not the access of the base handle as
      // Walk does.
      if (!Grants(*n, kKeyCreateSubKey)) return kErrorAccessDenied;
      auto c = std::make_shared<Node>();
      c->name = parts[i];
      c->parent = n.get();
      c->lastWrite = ++impl_->clock;
      n->children[parts[i]] = c;
      n->lastWrite = impl_->clock;
      n = c;
      continue;
    }
    n = it->second;
    if (n->isLink) {
      // For "a\b\c" with b a link, Path is "a\b" and the walk stops. For "a\b" the link is
      // reported too, but the key is opened. *link is left alone when no link is met.
      if (link) *link = RegLinkSeen{walked, n->linkTarget};
      if (i + 1 < parts.size()) return kErrorRegistryLink;
    }
  }
  if (!Grants(*n, access)) return kErrorAccessDenied;
  *out = impl_->NewHandle(n, access);
  return kErrorSuccess;
}

int32_t MemRegistryApi::DeleteKeyOf(RegKey key) {
  int32_t err = 0;
  Handle* h = impl_->Find(key, &err);
  if (!h) return err;
  const std::shared_ptr<Node> n = h->node;
  // The handle itself must carry the DELETE right; the node's mask was tested when it was opened.
  if (h->root || !n->parent || !(h->access & kDelete)) return kErrorAccessDenied;
  // What a link seems to hold here stands for its target's content, which is not the link's.
  if (!n->children.empty() && !n->isLink) return kErrorAccessDenied;
  // The handle stays in the table and answers "key deleted" until it is closed.
  impl_->Unlink(*n);
  return kErrorSuccess;
}

size_t MemRegistryApi::OpenHandleCount() const {
  size_t n = 0;
  // Handles to deleted keys count too, since they still have to be closed.
  for (const auto& h : impl_->handles) n += h.second.root ? 0 : 1;
  return n;
}

namespace {

bool HasPrefix(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool Digits(const std::string& s, size_t from, size_t count) {
  // Checked first, so the loop cannot read past the end of a short text.
  if (s.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The length of "\REGISTRY\MACHINE\SYSTEM\ControlSetNNN" or "...\CurrentControlSet" at the
// start of S; 0 when it does not start so.
size_t ControlSetLength(const std::string& s) {
  static const std::string kSystem = "\\REGISTRY\\MACHINE\\SYSTEM\\";
  if (!HasPrefix(s, kSystem)) return 0;
  const std::string rest = s.substr(kSystem.size());
  // The prefix has 25 characters, so this gives 42, and "ControlSet001" gives 38. What follows is
  // not looked at; callers compare the rest with a text that starts with a backslash, which rules
  // out "ControlSet0012".
  if (HasPrefix(rest, "CurrentControlSet")) return kSystem.size() + 17;
  if (HasPrefix(rest, "ControlSet") && Digits(rest, 10, 3)) return kSystem.size() + 13;
  return 0;
}

}  // namespace

bool IsSystemRegistryLink(const std::string& linkName, const std::string& target) {
  static const std::string kSystem = "\\REGISTRY\\MACHINE\\SYSTEM\\";
  // The target must be exactly a numbered set such as "ControlSet001": 10 letters and 3 digits
  // after the prefix, with nothing behind.
  if (SameText(linkName, kSystem + "CurrentControlSet"))
    return HasPrefix(target, kSystem + "ControlSet") && target.size() == kSystem.size() + 13 &&
           Digits(target, kSystem.size() + 10, 3);
  static const std::string kProfiles = "\\Hardware Profiles\\";
  const size_t set = ControlSetLength(linkName), targetSet = ControlSetLength(target);
  // Link and target may lie in differently named control sets, so each is cut at its own length.
  // The target must end in four digits, as in "\Hardware Profiles\0001".
  if (set && SameText(linkName.substr(set), kProfiles + "Current"))
    return targetSet && HasPrefix(target.substr(targetSet), kProfiles) &&
           target.size() == targetSet + kProfiles.size() + 4 && Digits(target, targetSet + kProfiles.size(), 4);
  // The 32-bit view's classes of the machine, kept inside its classes.
  if (SameText(linkName, "\\REGISTRY\\MACHINE\\SOFTWARE\\Wow6432Node\\Classes"))
    return SameText(target, "\\REGISTRY\\MACHINE\\SOFTWARE\\Classes\\Wow6432Node");
  static const std::string kUsers = "\\REGISTRY\\USER\\", kClasses = "\\Software\\Classes";
  // The strict length test leaves at least one character for the user's name and keeps the
  // subtractions below from wrapping.
  if (!HasPrefix(linkName, kUsers) || linkName.size() <= kUsers.size() + kClasses.size() ||
      !SameText(linkName.substr(linkName.size() - kClasses.size()), kClasses))
    return false;
  const std::string user = linkName.substr(kUsers.size(), linkName.size() - kUsers.size() - kClasses.size());
  // For user "U" the target must be "\REGISTRY\USER\U_Classes". A backslash in the middle part
  // means a deeper key, not a user's own classes.
  return user.find('\\') == std::string::npos && SameText(target, kUsers + user + "_Classes");
}

IRegistryApi& DefaultRegistryApi() {
  if (IRegistryApi* o = g_override.load()) return *o;
#ifdef _WIN32
  return Win32RegistryApi();
#else
  // The native tree has no registry; its one registry lives in memory for the process.
  static MemRegistryApi mem;
  return mem;
#endif
}

// The pointer is not owned: the object must outlive its time as the default. Passing the answer
// back later restores the previous choice.
IRegistryApi* SetDefaultRegistryApi(IRegistryApi* api) { return g_override.exchange(api); }

}  // namespace ytk
