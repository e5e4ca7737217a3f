// The container of the program file: resource type "DB", name "X", embedded at build time.
#include <windows.h>

#include "engine/bases/qContainer.h"

namespace ytk {

bool PlatformContainerBytes(ByteView* container) {
  *container = ByteView();
  HRSRC r = FindResourceA(nullptr, "X", "DB");
  if (!r) return false;
  HGLOBAL g = LoadResource(nullptr, r);
  DWORD size = SizeofResource(nullptr, r);
  const void* p = g ? LockResource(g) : nullptr;
  if (!p || size == 0) return false;
  // A resource stays mapped for the life of the module, so the view never dangles.
  *container = ByteView(p, size);
  return true;
}

}  // namespace ytk
