// The image list.
#include "forms/ComCtrls.h"

#include <shellapi.h>

#include "core/text/qText.h"

namespace ytk::forms {

// ---- image list

TImageList::TImageList(TComponent* owner, std::string name, int width, int height)
    : TComponent(owner, std::move(name)), width_(width), height_(height) {
  InitFormsLibrary();
  // 32-bit pictures with a mask; there is room for 8 at first and the list grows by 8.
  handle_ = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 8, 8);
}

// A shared list is the shell's, used by the whole process, so it is left alone here and in Clear.
TImageList::~TImageList() {
  if (handle_ && !shared_) ImageList_Destroy(handle_);
}

int TImageList::Count() const { return handle_ ? ImageList_GetImageCount(handle_) : 0; }
int TImageList::AddIcon(HICON icon) { return handle_ && icon ? ImageList_AddIcon(handle_, icon) : -1; }

void TImageList::Clear() {
  if (handle_ && !shared_) ImageList_RemoveAll(handle_);
}

// The shell is asked before the old list is given up, so a failure leaves this object as it was.
// On success the width and height follow the shell's icons.
bool TImageList::ShareSystemSmallIcons() {
  SHFILEINFOA fi{};
  auto list = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA("C:\\", 0, &fi, sizeof fi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  if (!list) return false;
  if (handle_ && !shared_) ImageList_Destroy(handle_);
  handle_ = list;
  shared_ = true;
  int cx = 16, cy = 16;
  ImageList_GetIconSize(list, &cx, &cy);
  width_ = cx;
  height_ = cy;
  return true;
}

// SHGFI_USEFILEATTRIBUTES makes the shell judge by the name and the given attribute, so the path
// need not exist. The index belongs to the system list, hence it fits this object after
// ShareSystemSmallIcons. A failure gives -1, which Draw ignores.
int TImageList::SystemIconIndex(const std::string& path, bool folder) {
  SHFILEINFOW fi{};
  DWORD attr = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (!SHGetFileInfoW(NameToWide(path).c_str(), attr, &fi, sizeof fi,
                      SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
    return -1;
  return fi.iIcon;
}

void TImageList::Draw(HDC dc, int x, int y, int index, bool enabled) const {
  if (!handle_ || index < 0 || index >= Count()) return;
  ImageList_Draw(handle_, index, dc, x, y, enabled ? ILD_TRANSPARENT : (ILD_TRANSPARENT | ILD_BLEND50));
}

}  // namespace ytk::forms
