// Process-wide folders of the engine, the path of a work folder and the thread's engine context.
#include "engine/qAVKernel.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/files/qFileIO.h"
#include "core/files/qWorkPath.h"
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qutil.h"
#include "core/text/qText.h"
#include "core/report/qXMLLogger.h"
#include "core/files/qFileNames.h"

namespace ytk {

std::string DriverImageFolderLower;
std::string BaseFolder;
std::string TempFolder;
std::vector<std::string> XMLFileInfoList;
std::vector<std::string> XMLDataList;

namespace {

ThreadContext* MakeEngineContext() { return new EngineContext; }

// Installed while the static objects are made, before any thread has a context. It sits in the
// module that defines Ctx(), so every program that reaches the engine context links it.
const bool g_engineContextInstalled = SetThreadContextMaker(&MakeEngineContext);

WorkFolderDate LocalToday() {
  const std::tm tm = LocalTimeNow();
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace

EngineContext::EngineContext() = default;

EngineContext::~EngineContext() {
  // The core part may still point at the dictionary being freed.
  if (EngineObjects && Translate == EngineObjects->Dictionary()) Translate = nullptr;
}

EngineContext& Ctx() {
  // A context made before the maker was installed is only a core one.
  if (!g_engineContextInstalled) std::abort();
  return static_cast<EngineContext&>(ThreadCtx());
}

std::string GetWorkFolder(const TRemovalSettings& settings, const std::string& name, bool noDate) {
  std::string path = settings.WorkFolderRoot + name + "\\";
  if (settings.AddComputerNameFolder)
    path += (settings.ComputerName ? settings.ComputerName() : PlatformComputerName()) + "\\";
  if (!noDate) {
    WorkFolderDate d = settings.Today ? settings.Today() : LocalToday();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d\\", d.Year, d.Month, d.Day);
    path += buf;
  }
  return NormalizeFolderPath(path);
}

bool ForceWorkFolder(const TRemovalSettings& settings, const std::string& folder, bool* refusalLogged) {
  if (refusalLogged) *refusalLogged = false;
  const std::string root = NormalizeFolderPath(settings.WorkFolderRoot), f = NormalizeFolderPath(folder);
#ifdef _WIN32
  const bool full = (f.size() >= 3 && f[1] == ':' && f[2] == '\\') || (f.size() > 2 && f[0] == '\\' && f[1] == '\\');
  // Never a work folder relative to whatever the current folder is (no work folder root).
  if (!full) {
    AddToLog("$YTK7842 " + folder, kLogError);
    if (refusalLogged) *refusalLogged = true;
    return false;
  }
#else
  const bool full = !f.empty() && f[0] == '\\';
#endif
  // A folder a caller named itself, outside the work folders, is made as any other.
  if (full && (root.empty() || !StartsText(root, f))) return ForceFolders(folder);
  return ForceWorkFolderBelow(settings.WorkFolderRoot, folder, refusalLogged);
}

bool ForceWorkFolderBelow(const std::string& root, const std::string& folder, bool* refusalLogged) {
  const TWorkPathCheck c = MakeWorkPath(root, folder);
  if (refusalLogged) *refusalLogged = c.Why == TWorkPathCheck::TWhy::kLink;
  if (c.Why == TWorkPathCheck::TWhy::kLink) AddToLog("$YTK7840 " + c.Part, kLogError);
  return c.Ok();
}

}  // namespace ytk

#ifndef _WIN32
namespace ytk {
std::string PlatformComputerName() { return std::string(); }
}  // namespace ytk
#endif
