// Process-wide folders of the engine, the path of a work folder and the thread's engine context.
#include "engine/qAVKernel.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/text/qText.h"
#include "core/report/qXMLLogger.h"
#include "core/runtime/qutil.h"

namespace ytk {

std::string ProgramFolderLower;
std::string DriverImageFolderLower;
std::string BaseFolder;
std::string WorkFolderRoot;
std::string TempFolder;
bool AddComputerNameFolder = false;
std::vector<std::string> DeletedFilesList;
std::vector<std::string> XMLFileInfoList;
std::vector<std::string> XMLDataList;
std::vector<std::string> QuarantineFilterList;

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

WorkFolderClock GetWorkFolderToday = LocalToday;
ComputerNameSource GetWorkFolderComputerName = PlatformComputerName;

std::string GetWorkFolder(const std::string& name, bool noDate) {
  std::string path = WorkFolderRoot + name + "\\";
  if (AddComputerNameFolder && GetWorkFolderComputerName) path += GetWorkFolderComputerName() + "\\";
  if (!noDate && GetWorkFolderToday) {
    WorkFolderDate d = GetWorkFolderToday();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d\\", d.Year, d.Month, d.Day);
    path += buf;
  }
  return NormalizeFolderPath(path);
}

}  // namespace ytk

#ifndef _WIN32
namespace ytk {
std::string PlatformComputerName() { return std::string(); }
}  // namespace ytk
#endif
