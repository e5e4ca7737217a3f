// A folder tree in memory for the snapshot model: paths as the system writes them ("c:\r\a.exe"),
// matched without regard to letter case, listed in the order the entries were made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/snapshots/qRudivuz.h"
#include "core/text/qText.h"

namespace ytktest {

// Keeps a folder tree in memory below one unnamed root, where a drive such as "c:" is an ordinary
// first-level folder. Each path is cut at its backslashes and followed from the root name by name.
// The adding calls create what is missing on the way, while lookups, listings and reads give up at
// the first absent name.
class MemSnapshotDisk : public ytk::app::TSnapshotDisk {
 public:
  struct Node {
    std::string name;
    bool dir = true;
    // Read fails for such a file while List still shows it with its size.
    bool unreadable = false;
    uint32_t attr = 0x10;
    std::string content;
    std::vector<std::unique_ptr<Node>> kids;
    Node* Kid(const std::string& n) {
      for (auto& k : kids)
        if (ytk::SameText(k->name, n)) return k.get();
      return nullptr;
    }
  };

  // Creates the folders on the way; an existing file of that path gets the new content.
  void AddFile(const std::string& path, const std::string& content, uint32_t attr = 0x20) {
    Node* n = Walk(Parent(path), true);
    const std::string name = Leaf(path);
    Node* f = n->Kid(name);
    if (!f) {
      n->kids.push_back(std::make_unique<Node>());
      f = n->kids.back().get();
      f->name = name;
    }
    // A new node starts as a folder, so the flag has to be cleared here.
    f->dir = false;
    f->attr = attr;
    f->content = content;
  }
  void AddDir(const std::string& path, uint32_t attr = 0x10) {
    Node* n = Walk(path, true);
    n->attr = attr;
  }
  void Remove(const std::string& path) {
    Node* p = Walk(Parent(path), false);
    if (!p) return;
    // A folder goes with all it holds; pointers Find gave into it are then dead.
    std::erase_if(p->kids, [&](const std::unique_ptr<Node>& k) { return ytk::SameText(k->name, Leaf(path)); });
  }
  // The pointer outlives later additions, since each node has its own heap block. An empty path
  // gives the root.
  Node* Find(const std::string& path) { return Walk(path, false); }

  bool List(const std::string& folder, std::vector<ytk::app::TSnapshotDirEntry>& out) override {
    out.clear();
    // Counted before the lookup, so failed listings count too.
    ++lists;
    Node* n = Walk(folder, false);
    if (!n || !n->dir) return false;
    for (auto& k : n->kids) {
      ytk::app::TSnapshotDirEntry e;
      e.Name = k->name;
      e.Size = k->content.size();
      // A folder made with 0x2 is listed as 0x12.
      e.Attr = k->dir ? (k->attr | 0x10) : k->attr;
      out.push_back(e);
    }
    return true;
  }
  bool Read(const std::string& file, const std::function<void(const uint8_t*, size_t)>& block) override {
    Node* n = Walk(file, false);
    if (!n || n->dir || n->unreadable) return false;
    block(reinterpret_cast<const uint8_t*>(n->content.data()), n->content.size());
    return true;
  }
  int lists = 0;

 private:
  static std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : path) {
      if (c == '\\') {
        // Empty parts are dropped: "c:\r\" and "c:\r" name one folder.
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
  }
  // Without a backslash npos + 1 wraps to 0: the parent is empty and the leaf is the whole path.
  static std::string Parent(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }
  static std::string Leaf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }
  Node* Walk(const std::string& path, bool create) {
    Node* n = &root_;
    for (const std::string& p : Parts(path)) {
      Node* k = n->Kid(p);
      if (!k) {
        if (!create) return nullptr;
        n->kids.push_back(std::make_unique<Node>());
        k = n->kids.back().get();
        k->name = p;
      }
      n = k;
    }
    return n;
  }
  Node root_;
};

}  // namespace ytktest
