// The default file system of the changing calls and its override for tests.
#include "core/files/qFileSystemApi.h"

namespace ytk {

namespace {
IFileSystemApi* g_fsOverride = nullptr;
}  // namespace

IFileSystemApi& DefaultFileSystemApi() {
  if (g_fsOverride) return *g_fsOverride;
#ifdef _WIN32
  return Win32FileSystemApi();
#else
  static MemFileSystemApi none;
  return none;
#endif
}

IFileSystemApi* SetDefaultFileSystemApi(IFileSystemApi* api) {
  IFileSystemApi* prev = g_fsOverride;
  g_fsOverride = api;
  return prev;
}

}  // namespace ytk
