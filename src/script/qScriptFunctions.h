// The handlers of the script library's functions, one per row of the table (qScriptLibrary.cpp),
// and the Windows halves of their families. Private to src/script.
//
// A handler is named Lib and the function's name as declared; it reads its arguments from the
// call and sets the call's result, and runs in the frame of its family (TYtkUserScript::CallFamily).
#pragma once

#include "pascal/HostApi.h"

namespace ytk {

class TYtkUserScript;

// The answer of a function whose work needs a piece this build lacks: a script error naming it.
void LibNotBuilt(TYtkUserScript& s, pascal::HostCall& c);

// A function whose work needs the system: its Windows handler; natively the not-built answer.
#ifdef _WIN32
#define YTK_WIN_HANDLER(fn) fn
#else
#define YTK_WIN_HANDLER(fn) LibNotBuilt
#endif

// --- general, pause, buffer and file-search families (qUserScripting.cpp, qUserScriptingSystem.cpp) ---

// --- process, environment and host families (qUserScripting.cpp, qUserScriptingSystem.cpp) ---

// --- registry, shutdown, backup-file and XML-list families (qScriptRegistry.cpp) ---

// --- services family (qScriptServices.cpp) ---

// --- file and quarantine-search family (qScriptFiles.cpp, qScriptFilesWin.cpp) ---
#ifdef _WIN32
void LibGetCurrentDirectory(TYtkUserScript& s, pascal::HostCall& c);
void LibDirectoryExists(TYtkUserScript& s, pascal::HostCall& c);
void LibFileExists(TYtkUserScript& s, pascal::HostCall& c);
void LibFileExistsMask(TYtkUserScript& s, pascal::HostCall& c);
void LibGetFileSize(TYtkUserScript& s, pascal::HostCall& c);
void LibCalkFileMD5(TYtkUserScript& s, pascal::HostCall& c);
void LibCalkFileSHA1(TYtkUserScript& s, pascal::HostCall& c);
void LibGetFileVersion(TYtkUserScript& s, pascal::HostCall& c);
void LibGetAttr(TYtkUserScript& s, pascal::HostCall& c);
void LibFolderIsEmpty(TYtkUserScript& s, pascal::HostCall& c);
void LibGetSystemDisk(TYtkUserScript& s, pascal::HostCall& c);
void LibGetDriveType(TYtkUserScript& s, pascal::HostCall& c);
void LibNormalDir(TYtkUserScript& s, pascal::HostCall& c);
void LibNormalFileName(TYtkUserScript& s, pascal::HostCall& c);
void LibExtractFileName(TYtkUserScript& s, pascal::HostCall& c);
void LibExtractFilePath(TYtkUserScript& s, pascal::HostCall& c);
void LibExtractFileExt(TYtkUserScript& s, pascal::HostCall& c);
void LibDeleteFile(TYtkUserScript& s, pascal::HostCall& c);
void LibCopyFile(TYtkUserScript& s, pascal::HostCall& c);
void LibRenameFile(TYtkUserScript& s, pascal::HostCall& c);
void LibCreateDirectory(TYtkUserScript& s, pascal::HostCall& c);
void LibDeleteDirectory(TYtkUserScript& s, pascal::HostCall& c);
void LibSetAttr(TYtkUserScript& s, pascal::HostCall& c);
void LibFSResetSecurity(TYtkUserScript& s, pascal::HostCall& c);
void LibSearchFiles(TYtkUserScript& s, pascal::HostCall& c);
void LibSearchFolders(TYtkUserScript& s, pascal::HostCall& c);
void LibDeleteFileMask(TYtkUserScript& s, pascal::HostCall& c);
void LibDeleteFileSecure(TYtkUserScript& s, pascal::HostCall& c);
void LibQuarantineFileF(TYtkUserScript& s, pascal::HostCall& c);
#endif

// --- network and WMI family (qScriptNetwork.cpp, qScriptNetworkWin.cpp, qScriptWmiWin.cpp) ---

}  // namespace ytk
