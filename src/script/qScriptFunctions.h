// The handlers of the script library's functions, declared from their rows in
// qScriptFunctionList.h, and the helpers their families share. Private to src/script.
//
// A handler is named Lib and the function's name as declared; it reads its arguments from the
// call and sets the call's result, and runs in the frame of its family (TYtkUserScript::CallFamily).
#pragma once

#include <cstdint>
#include <string>

#include "core/files/qFileIdentity.h"
#include "core/registry/qRootKey.h"
#include "pascal/HostApi.h"

namespace ytk {

class TYtkUserScript;

// The answer of a function whose work needs a piece this build lacks: a script error naming it.
void LibNotBuilt(TYtkUserScript& s, pas::HostCall& c);

// Argument I of the call as text.
inline std::string ArgStr(const pas::HostCall& c, size_t i) { return c.args[i].AsString(); }

// A function whose work needs the system: its Windows handler; natively the not-built answer.
#ifdef _WIN32
#define YTK_WIN_HANDLER(fn) fn
#else
#define YTK_WIN_HANDLER(fn) LibNotBuilt
#endif

// One declaration per row of the list; a Windows-only handler is declared in the Windows tree only.
#define YTK_SCRIPT_FN(family, handler, declaration) void handler(TYtkUserScript& s, pas::HostCall& c);
#ifdef _WIN32
#define YTK_SCRIPT_WIN_FN(family, handler, declaration) void handler(TYtkUserScript& s, pas::HostCall& c);
#define YTK_SEARCH_PROPERTY(handler, name, type) void handler(TYtkUserScript& s, pas::HostCall& c);
#endif
#include "script/qScriptFunctionList.h"

// --- registry, shutdown, backup-file and XML-list families (qScriptRegistry.cpp) ---
// The system's side of the family (qScriptRegistryWin.cpp). Natively there is no last error and
// no access list to save or put back: 0 and false.
uint32_t ScriptLastError();
// The key's access list as a self-relative descriptor, for RestoreRegKeySecurity.
bool SaveRegKeySecurity(RootKey root, const std::string& key, std::string* saved);
bool RestoreRegKeySecurity(RootKey root, const std::string& key, const std::string& saved);
#ifdef _WIN32
// ExitWindowsEx: what ScriptExitWindows is unless a test replaces it.
bool Win32ExitWindows(uint32_t flags);
#endif

#ifdef _WIN32
// The identity the scan read for the file a cure line names, by either form of its name; null
// when the found-threats list holds none for it.
const TFileIdentity* ScanFoundIdentity(const std::string& name, const std::string& normalized);
#endif

#ifdef _WIN32
// --- the script object's Windows half (qUserScriptingWin.cpp) ---
class IScriptPlatform;
IScriptPlatform& Win32ScriptPlatform();
// Gives every TFileSearch object its search state; called once the class is registered.
void AttachFileSearchData(pas::ClassInfo* cls);
// No message box of the system for a missing disk or an unreadable file while a run looks.
uint32_t SwitchErrorBoxesOff();
void RestoreErrorBoxes(uint32_t mode);
void ClearFileAttributes(const std::string& fileName);
#endif

}  // namespace ytk
