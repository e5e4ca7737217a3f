// The scan-area trees: a tree whose nodes carry a check state drawn as a state icon, and the
// one that fills itself with drives and loads folders as nodes are opened.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/ComCtrls.h"

namespace ytk::app {

using forms::TTreeNode;

// State indexes of the nodes: the picture n of the shared state image list shows state n.
enum TCheckState : int {
  csNone = 0,
  csUnchecked = 1,
  csChecked = 2,        // the folder with everything below it
  csPartly = 3,         // some descendant is checked
  csThisFolderOnly = 4  // the folder without its subfolders
};

// A root's path (without its trailing "\").
struct TQStringClass {
  std::string Text;
};

// A left-button press on a node's state icon fires OnTreeNodeStateIconClick instead of
// selecting the node; a double click there neither expands nor collapses it.
class TQCheckTreeView : public forms::TTreeView {
 public:
  TQCheckTreeView(forms::TControl* parent, std::string name);
  std::function<void(TQCheckTreeView& sender, TTreeNode& node)> OnTreeNodeStateIconClick;
  // Every loaded descendant of Node gets State; Node itself keeps its own.
  void SetChildrenState(TTreeNode* node, int state);
};

class TQShellTreeView : public TQCheckTreeView {
 public:
  TQShellTreeView(forms::TControl* parent, std::string name);
  ~TQShellTreeView() override;

  // Lets the window choose the state of each folder node added while Node opens; State starts
  // as Node's.
  std::function<void(TQShellTreeView& sender, TTreeNode& node, TTreeNode& newNode, int& state)> OnNewTreeNodeSetState;

  // Appends a root for a drive or folder ("C:\"): shown with the shell's display name and "\",
  // holding the path without its trailing "\", unchecked.
  TTreeNode* AddRootNode(const std::string& path);
  // The node's full path without a trailing "\" ("C:\Windows").
  std::string GetNodePath(TTreeNode* node) const;
  // The node of a folder, loading folders on the way; nullptr when there is none.
  TTreeNode* FindNodeByPath(const std::string& path);
  // Removes every node.
  void ClearTree();

 protected:
  bool OnNotify(NMHDR* nm, LRESULT& result) override;

 private:
  // Loads the folders of a node that has no children yet; answers whether it may expand.
  bool CanExpand(TTreeNode* node);
  std::string NormalizedLowerPath(TTreeNode* node) const;
  forms::TImageList* images_;
  std::vector<std::unique_ptr<TQStringClass>> rootPaths_;
};

// The state rule of the check trees for a node with loaded children (Children: their states):
// any partly checked child, or some but not all checked, gives partly checked; all checked gives
// checked; else unchecked. ThisFolderOnly: a this-folder-only child also makes it partly checked
// (the main window's tree); otherwise it counts as unchecked.
int ParentStateFromChildren(const std::vector<int>& children, bool thisFolderOnly = true);
// Node's state from its loaded children by that rule, then its parent's, up to the root; stops
// at a node with no loaded children, which keeps its state.
void RecalcParentStates(TTreeNode* node, bool thisFolderOnly);

// The path's index in the system's small-icon list, the open variant when Open is set.
int GetShellIconIndex(const std::string& path, bool open);
// Gives a node its normal and open picture.
void SetNodeImages(TTreeNode* node, int image, int selectedImage);

}  // namespace ytk::app
