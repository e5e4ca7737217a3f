// The scan-area trees.
#include "app/shared/qTreeViews.h"

#include <windows.h>

#include <shellapi.h>

#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"

namespace ytk::app {

using forms::TControl;
using forms::TImageList;

// A folder tree with check-box states, filled from disk on demand. A root keeps its real path
// aside while showing the shell's name; child folders are read when a node opens, and each takes
// its starting state from its parent. Full paths are rebuilt by walking up the parents, which is
// also how a path is matched back to a node. The functions at the end carry a changed state up to
// the ancestors.
TQCheckTreeView::TQCheckTreeView(TControl* parent, std::string name) : TTreeView(parent, std::move(name)) {
  // Always set, so the layer swallows every state-icon press and double click.
  OnStateIconClick = [this](TControl&, TTreeNode& node) {
    if (OnTreeNodeStateIconClick) OnTreeNodeStateIconClick(*this, node);
  };
}

// Reaches only nodes already loaded, and leaves the node's own state alone. Folders listed later
// start from their parent's state in CanExpand.
void TQCheckTreeView::SetChildrenState(TTreeNode* node, int state) {
  if (!node) return;
  for (TTreeNode* c = node->FirstChild(); c; c = c->NextSibling()) {
    c->SetStateIndex(state);
    SetChildrenState(c, state);
  }
}

// The index refers to the system image list, so it fits only a tree that shares that list, as the
// shell tree's constructor arranges. -1 when the shell cannot answer.
int GetShellIconIndex(const std::string& path, bool open) {
  // Asked by the exact name: a folder named outside the ANSI page still has its own icon.
  SHFILEINFOW info{};
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | (open ? SHGFI_OPENICON : 0);
  if (!SHGetFileInfoW(NameToWide(path).c_str(), 0, &info, sizeof info, flags)) return -1;
  return info.iIcon;
}

void SetNodeImages(TTreeNode* node, int image, int selectedImage) {
  TVITEMA tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  tv.hItem = node->Handle();
  tv.iImage = image;
  tv.iSelectedImage = selectedImage;
  SendMessageA(node->Tree()->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
}

TQShellTreeView::TQShellTreeView(TControl* parent, std::string name)
    : TQCheckTreeView(parent, std::move(name)), images_(new TImageList(this, "ShellImages")) {
  images_->ShareSystemSmallIcons();
  SetImages(images_);
}

TQShellTreeView::~TQShellTreeView() { ClearTree(); }

// The nodes go first: a root's Data points into rootPaths_, so freeing the strings earlier would
// leave live nodes with dangling pointers.
void TQShellTreeView::ClearTree() {
  Clear();
  rootPaths_.clear();
}

TTreeNode* TQShellTreeView::AddRootNode(const std::string& path) {
  TTreeNode* node = AddChild(nullptr, path);
  if (!node) return nullptr;
  // Claimed without looking at the disk, so that the expand button shows; CanExpand corrects it
  // after the first listing.
  node->SetHasChildren(true);
  std::string plain = NormalizePathNoTrailingSlash(path);
  SetNodeImages(node, GetShellIconIndex(plain + "\\", false), GetShellIconIndex(plain + "\\", true));
  node->SetStateIndex(csUnchecked);
  rootPaths_.push_back(std::make_unique<TQStringClass>(TQStringClass{plain}));
  // The node holds a bare pointer. Each string has its own allocation, so it stays put when the
  // vector grows.
  node->Data = reinterpret_cast<intptr_t>(rootPaths_.back().get());
  SHFILEINFOW info{};
  std::string shown = plain + "\\";
  if (SHGetFileInfoW(NameToWide(shown).c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME) && info.szDisplayName[0])
    node->SetText(NameFromWide(info.szDisplayName) + "\\");
  else
    node->SetText(shown);
  return node;
}

// A root's text is only a display name, so its part comes from Data. With Data "c:" and children
// "Windows" and "Temp" the result is "c:\Windows\Temp".
std::string TQShellTreeView::GetNodePath(TTreeNode* node) const {
  std::string path;
  for (TTreeNode* n = node; n; n = n->Parent()) {
    std::string part = n->Data ? reinterpret_cast<TQStringClass*>(n->Data)->Text : n->Text();
    path = path.empty() ? part : part + "\\" + path;
  }
  return path;
}

std::string TQShellTreeView::NormalizedLowerPath(TTreeNode* node) const {
  return NormalizeFolderPath(AnsiLowerCase(GetNodePath(node)));
}

bool TQShellTreeView::CanExpand(TTreeNode* node) {
  // Children already loaded are kept as they are, so reopening a node neither duplicates them nor
  // loses their states.
  if (node->FirstChild()) return true;
  const std::string base = GetNodePath(node);
  WIN32_FIND_DATAW fd{};
  // A drive that is not ready lists as empty instead of asking for a disk.
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HANDLE h = FindFirstFileW(WidePath(base + "\\*.*").c_str(), &fd);
  SetErrorMode(oldMode);
  bool added = false;
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      std::string name = NameFromWide(fd.cFileName);
      if (name == "." || name == "..") continue;
      TTreeNode* child = AddChild(node, name);
      if (!child) continue;
      child->SetHasChildren(true);
      SetNodeImages(child, 0, 1);
      // Read anew for each child, so whatever the handler does with it for one folder does not
      // carry over to the next.
      int state = node->StateIndex();
      if (OnNewTreeNodeSetState) OnNewTreeNodeSetState(*this, *node, *child, state);
      child->SetStateIndex(state);
      std::string full = base + "\\" + name;
      SetNodeImages(child, GetShellIconIndex(full, false), GetShellIconIndex(full, true));
      added = true;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  if (added) AlphaSort(node);
  node->SetHasChildren(added);
  return added;
}

bool TQShellTreeView::OnNotify(NMHDR* nm, LRESULT& result) {
  if (nm->code == TVN_ITEMEXPANDINGA || nm->code == TVN_ITEMEXPANDINGW) {
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
    TTreeNode* node = NodeFromHandle(tv->itemNew.hItem);
    // Collapsing passes through untouched; only an expansion loads folders.
    if (node && (tv->action & TVE_EXPAND) && !CanExpand(node)) {
      result = TRUE;  // nothing to show: stays closed, without its button
      return true;
    }
  }
  return TQCheckTreeView::OnNotify(nm, result);
}

TTreeNode* TQShellTreeView::FindNodeByPath(const std::string& path) {
  // Every compared path ends with "\", so c:\win is not taken for a prefix of c:\windows.
  const std::string target = NormalizeFolderPath(AnsiLowerCase(path));
  if (target.empty()) return nullptr;
  auto isPrefix = [&](TTreeNode* n) { return StartsText(NormalizedLowerPath(n), target); };
  TTreeNode* node = nullptr;
  for (TTreeNode* r : Roots())
    if (isPrefix(r)) {
      node = r;
      break;
    }
  while (node) {
    if (NormalizedLowerPath(node) == target) return node;
    // Opened before its children are walked, because a node not yet expanded may have none loaded.
    // Branches opened on the way stay open, even when the search fails.
    node->Expand(false);
    TTreeNode* next = nullptr;
    for (TTreeNode* c = node->FirstChild(); c; c = c->NextSibling())
      if (isPrefix(c)) {
        next = c;
        break;
      }
    node = next;
  }
  return nullptr;
}

// One checked child of two gives partly, two of two give checked. A lone csThisFolderOnly child
// gives partly with the flag set, but unchecked without it, since it does not count as checked.
int ParentStateFromChildren(const std::vector<int>& children, bool thisFolderOnly) {
  if (children.empty()) return csUnchecked;
  int checked = 0;
  for (int s : children) {
    if (s == csPartly || (thisFolderOnly && s == csThisFolderOnly)) return csPartly;
    if (s == csChecked) ++checked;
  }
  if (checked == static_cast<int>(children.size())) return csChecked;
  return checked > 0 ? csPartly : csUnchecked;
}

// Starts with the node itself and works upwards, so each level reads the state just written below
// it. A node without loaded children ends the walk at once, leaving its ancestors unchanged too;
// after changing a leaf, pass its parent.
void RecalcParentStates(TTreeNode* node, bool thisFolderOnly) {
  for (; node; node = node->Parent()) {
    std::vector<int> states;
    for (TTreeNode* c = node->FirstChild(); c; c = c->NextSibling()) states.push_back(c->StateIndex());
    if (states.empty()) return;  // nothing loaded: the node keeps its state
    node->SetStateIndex(ParentStateFromChildren(states, thisFolderOnly));
  }
}

}  // namespace ytk::app
