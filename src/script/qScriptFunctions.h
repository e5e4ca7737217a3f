// The handlers of the script library's functions, one per row of the table (qScriptLibrary.cpp),
// and the Windows halves of their families. Private to src/script.
//
// A handler is named Lib and the function's name as declared; it reads its arguments from the
// call and sets the call's result, and runs in the frame of its family (TYtkUserScript::CallFamily).
#pragma once

#include <cstdint>
#include <string>

#include "core/qutil.h"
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

// --- general, pause, buffer and file-search families (qUserScripting.cpp, qUserScriptingSystem.cpp;
// the file search in qUserScriptingWin.cpp) ---
void LibStringReplace(TYtkUserScript& s, pascal::HostCall& c);
void LibStrToIntDef(TYtkUserScript& s, pascal::HostCall& c);
void LibIntToHEX(TYtkUserScript& s, pascal::HostCall& c);
void LibAddToLog(TYtkUserScript& s, pascal::HostCall& c);
void LibSaveLog(TYtkUserScript& s, pascal::HostCall& c);
void LibClearLog(TYtkUserScript& s, pascal::HostCall& c);
void LibSaveCSVLog(TYtkUserScript& s, pascal::HostCall& c);
void LibAddLineToTxtFile(TYtkUserScript& s, pascal::HostCall& c);
void LibSetupYTK(TYtkUserScript& s, pascal::HostCall& c);
void LibRunScan(TYtkUserScript& s, pascal::HostCall& c);
void LibExitYTK(TYtkUserScript& s, pascal::HostCall& c);
void LibActivateWatchDog(TYtkUserScript& s, pascal::HostCall& c);
void LibGetYTKDirectory(TYtkUserScript& s, pascal::HostCall& c);
void LibGetYTKVersion(TYtkUserScript& s, pascal::HostCall& c);
void LibGetYTKVersionTxt(TYtkUserScript& s, pascal::HostCall& c);
void LibLockInterface(TYtkUserScript& s, pascal::HostCall& c);
void LibUnLockInterface(TYtkUserScript& s, pascal::HostCall& c);
void LibSetStatusBarText(TYtkUserScript& s, pascal::HostCall& c);
void LibTranslateStr(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteFile(TYtkUserScript& s, pascal::HostCall& c);
void LibIsNT(TYtkUserScript& s, pascal::HostCall& c);
void LibSleep(TYtkUserScript& s, pascal::HostCall& c);
void LibSleepMS(TYtkUserScript& s, pascal::HostCall& c);
void LibLoadFileToBuffer(TYtkUserScript& s, pascal::HostCall& c);
void LibLoadFileToBufferEx(TYtkUserScript& s, pascal::HostCall& c);
void LibFreeBuffer(TYtkUserScript& s, pascal::HostCall& c);
void LibGetBufferSize(TYtkUserScript& s, pascal::HostCall& c);
void LibGetBufferByte(TYtkUserScript& s, pascal::HostCall& c);
void LibGetBufferWord(TYtkUserScript& s, pascal::HostCall& c);
void LibGetBufferDWord(TYtkUserScript& s, pascal::HostCall& c);
void LibGetBufferStr(TYtkUserScript& s, pascal::HostCall& c);
void LibSearchSign(TYtkUserScript& s, pascal::HostCall& c);
void LibSearchRootkit(TYtkUserScript& s, pascal::HostCall& c);
void LibGetComputerHash(TYtkUserScript& s, pascal::HostCall& c);
void LibGetComputerName(TYtkUserScript& s, pascal::HostCall& c);
void LibGetComputerIP(TYtkUserScript& s, pascal::HostCall& c);
void LibGetComputerComments(TYtkUserScript& s, pascal::HostCall& c);
void LibCLSIDExists(TYtkUserScript& s, pascal::HostCall& c);
void LibCLSIDFileExists(TYtkUserScript& s, pascal::HostCall& c);
void LibCLSIDFileName(TYtkUserScript& s, pascal::HostCall& c);
void LibDelCLSID(TYtkUserScript& s, pascal::HostCall& c);
void LibBHOExists(TYtkUserScript& s, pascal::HostCall& c);
void LibDelBHO(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteSysCheck(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteSysCheckEx(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteAVUpdate(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteAVUpdateEx(TYtkUserScript& s, pascal::HostCall& c);
#ifdef _WIN32
void LibGetYTKSvcName(TYtkUserScript& s, pascal::HostCall& c);
void LibFindFirst(TYtkUserScript& s, pascal::HostCall& c);
void LibFindNext(TYtkUserScript& s, pascal::HostCall& c);
void LibFindClose(TYtkUserScript& s, pascal::HostCall& c);
void LibFound(TYtkUserScript& s, pascal::HostCall& c);
void LibISDir(TYtkUserScript& s, pascal::HostCall& c);
void LibFileName(TYtkUserScript& s, pascal::HostCall& c);
void LibFileAttr(TYtkUserScript& s, pascal::HostCall& c);
void LibFileTime(TYtkUserScript& s, pascal::HostCall& c);
void LibFileLastWriteTime(TYtkUserScript& s, pascal::HostCall& c);
void LibFileLastAccessTime(TYtkUserScript& s, pascal::HostCall& c);
#endif

// --- process, environment and host families (qUserScripting.cpp, qUserScriptingSystem.cpp; the
// INI files in qUserScriptingWin.cpp) ---
void LibRefreshProcessList(TYtkUserScript& s, pascal::HostCall& c);
void LibGetProcessCount(TYtkUserScript& s, pascal::HostCall& c);
void LibGetProcessName(TYtkUserScript& s, pascal::HostCall& c);
void LibGetProcessPID(TYtkUserScript& s, pascal::HostCall& c);
void LibTerminateProcess(TYtkUserScript& s, pascal::HostCall& c);
void LibTerminateProcessByName(TYtkUserScript& s, pascal::HostCall& c);
void LibKillProcess(TYtkUserScript& s, pascal::HostCall& c);
void LibGetEnvironmentVariable(TYtkUserScript& s, pascal::HostCall& c);
void LibGetSystemBootMode(TYtkUserScript& s, pascal::HostCall& c);
void LibGetTempDirectoryPath(TYtkUserScript& s, pascal::HostCall& c);
void LibGetWindowsDirectoryPath(TYtkUserScript& s, pascal::HostCall& c);
void LibGetScanPath(TYtkUserScript& s, pascal::HostCall& c);
void LibGetSuspCount(TYtkUserScript& s, pascal::HostCall& c);
void LibGetDetectedCount(TYtkUserScript& s, pascal::HostCall& c);
void LibIsWow64(TYtkUserScript& s, pascal::HostCall& c);
void LibGetParamCount(TYtkUserScript& s, pascal::HostCall& c);
void LibGetParamStr(TYtkUserScript& s, pascal::HostCall& c);
void LibGetParamByName(TYtkUserScript& s, pascal::HostCall& c);
void LibGlobalProgressAddMax(TYtkUserScript& s, pascal::HostCall& c);
void LibGlobalProgressStep(TYtkUserScript& s, pascal::HostCall& c);
void LibGetLastCheckTxt(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_DeleteFile(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_ImportDeletedList(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_ImportALL(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_QrFile(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_CopyFile(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_DeleteReg(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_DeleteSvcReg(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_DeleteSvc(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_QrSvc(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_DisableSvc(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_LogFile(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_ImportQuarantineList(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_Clear(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteScript(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteRepair(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteStdScr(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteSysChkIPU(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteSysChkEV(TYtkUserScript& s, pascal::HostCall& c);
void LibSearchKeylogger(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteWizard(TYtkUserScript& s, pascal::HostCall& c);
void LibGetHostsFileName(TYtkUserScript& s, pascal::HostCall& c);
void LibLoadHostsFile(TYtkUserScript& s, pascal::HostCall& c);
void LibClearHostsFile(TYtkUserScript& s, pascal::HostCall& c);
void LibCheckFile(TYtkUserScript& s, pascal::HostCall& c);
void LibRegSearch(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_Activate(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_Execute(TYtkUserScript& s, pascal::HostCall& c);
void LibBC_DeActivate(TYtkUserScript& s, pascal::HostCall& c);
void LibAddSyscheckMenu(TYtkUserScript& s, pascal::HostCall& c);
void LibClearSyscheckMenu(TYtkUserScript& s, pascal::HostCall& c);
#ifdef _WIN32
void LibAddEvAlarmByCLSID(TYtkUserScript& s, pascal::HostCall& c);
void LibAddEvAlarmByName(TYtkUserScript& s, pascal::HostCall& c);
void LibINIStrParamRead(TYtkUserScript& s, pascal::HostCall& c);
void LibINIStrParamWrite(TYtkUserScript& s, pascal::HostCall& c);
void LibINISectionExists(TYtkUserScript& s, pascal::HostCall& c);
void LibINIEraseSection(TYtkUserScript& s, pascal::HostCall& c);
void LibINIEraseParam(TYtkUserScript& s, pascal::HostCall& c);
#endif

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

void LibRegKeyDel(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyCreate(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyParamDel(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyStrParamWrite(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyIntParamWrite(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyBinParamWrite(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyParamWrite(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyStrParamRead(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyIntParamRead(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyExists(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyExistsEx(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyParamExists(TYtkUserScript& s, pascal::HostCall& c);
void LibExpRegKey(TYtkUserScript& s, pascal::HostCall& c);
void LibExpRegKeyEx(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyEnumVal(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyEnumKey(TYtkUserScript& s, pascal::HostCall& c);
void LibRegKeyResetSecurity(TYtkUserScript& s, pascal::HostCall& c);
void LibShutdownWindows(TYtkUserScript& s, pascal::HostCall& c);
void LibRebootWindows(TYtkUserScript& s, pascal::HostCall& c);
void LibSetYTKGuardStatus(TYtkUserScript& s, pascal::HostCall& c);
void LibGetYTKGuardStatus(TYtkUserScript& s, pascal::HostCall& c);
void LibBackupRegKey(TYtkUserScript& s, pascal::HostCall& c);
void LibSaveBackupData(TYtkUserScript& s, pascal::HostCall& c);
void LibSaveBackupDataSt(TYtkUserScript& s, pascal::HostCall& c);
#ifdef _WIN32
void LibGetIECacheItemsCount(TYtkUserScript& s, pascal::HostCall& c);
void LibClearIECache(TYtkUserScript& s, pascal::HostCall& c);
#endif
void LibSC_INIT(TYtkUserScript& s, pascal::HostCall& c);
void LibSC_FREE(TYtkUserScript& s, pascal::HostCall& c);
void LibSC_SelectNode(TYtkUserScript& s, pascal::HostCall& c);
void LibSC_GetItemsCount(TYtkUserScript& s, pascal::HostCall& c);
void LibSC_GetParamVal(TYtkUserScript& s, pascal::HostCall& c);
void LibSC_GetTagName(TYtkUserScript& s, pascal::HostCall& c);
void LibSC_SearchItem(TYtkUserScript& s, pascal::HostCall& c);
void LibSC_Ext_ClearByName(TYtkUserScript& s, pascal::HostCall& c);
void LibSC_Ext_AddItem(TYtkUserScript& s, pascal::HostCall& c);
void LibSC_Ext_AddItemSt(TYtkUserScript& s, pascal::HostCall& c);
void LibGetInternalEnv(TYtkUserScript& s, pascal::HostCall& c);

// --- services family (qScriptServices.cpp) ---

void LibCheckSPI(TYtkUserScript& s, pascal::HostCall& c);
void LibDelSPIByFileName(TYtkUserScript& s, pascal::HostCall& c);
void LibAutoFixSPI(TYtkUserScript& s, pascal::HostCall& c);
void LibDelWinlogonNotifyByFileName(TYtkUserScript& s, pascal::HostCall& c);
void LibDelWinlogonNotifyByKeyName(TYtkUserScript& s, pascal::HostCall& c);
void LibDelAutorunByFileName(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteSysClean(TYtkUserScript& s, pascal::HostCall& c);
void LibSysCleanAddFile(TYtkUserScript& s, pascal::HostCall& c);
void LibSysCleanDelFilesList(TYtkUserScript& s, pascal::HostCall& c);
void LibSysCleanGetFilesList(TYtkUserScript& s, pascal::HostCall& c);
void LibSysCleanSetFilesList(TYtkUserScript& s, pascal::HostCall& c);
void LibServiceExists(TYtkUserScript& s, pascal::HostCall& c);
void LibGetServiceFile(TYtkUserScript& s, pascal::HostCall& c);
void LibServiceAndFileExists(TYtkUserScript& s, pascal::HostCall& c);
void LibStartService(TYtkUserScript& s, pascal::HostCall& c);
void LibStopService(TYtkUserScript& s, pascal::HostCall& c);
void LibGetServiceStart(TYtkUserScript& s, pascal::HostCall& c);
void LibSetServiceStart(TYtkUserScript& s, pascal::HostCall& c);
void LibGetServiceName(TYtkUserScript& s, pascal::HostCall& c);
void LibDeleteService(TYtkUserScript& s, pascal::HostCall& c);
void LibGetYTKPMStatus(TYtkUserScript& s, pascal::HostCall& c);
void LibSetYTKPMStatus(TYtkUserScript& s, pascal::HostCall& c);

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
void LibAddDataToXML(TYtkUserScript& s, pascal::HostCall& c);
void LibClearXMLData(TYtkUserScript& s, pascal::HostCall& c);
void LibClearXMLFileInfo(TYtkUserScript& s, pascal::HostCall& c);
void LibXMLStr(TYtkUserScript& s, pascal::HostCall& c);
void LibExecuteAutoQuarantine(TYtkUserScript& s, pascal::HostCall& c);
void LibClearQuarantineFilter(TYtkUserScript& s, pascal::HostCall& c);
void LibAddQuarantineFilter(TYtkUserScript& s, pascal::HostCall& c);
#ifdef _WIN32
void LibAddFileInfoToXML(TYtkUserScript& s, pascal::HostCall& c);
void LibDownloadFile(TYtkUserScript& s, pascal::HostCall& c);
void LibSendNetMessage(TYtkUserScript& s, pascal::HostCall& c);
void LibSendSyslogMessage(TYtkUserScript& s, pascal::HostCall& c);
void LibFTPSendFile(TYtkUserScript& s, pascal::HostCall& c);
void LibSendEmailMessage(TYtkUserScript& s, pascal::HostCall& c);
void LibMessageDlg(TYtkUserScript& s, pascal::HostCall& c);
void LibGetHostByName(TYtkUserScript& s, pascal::HostCall& c);
void LibPing(TYtkUserScript& s, pascal::HostCall& c);
void LibQuarantineFile(TYtkUserScript& s, pascal::HostCall& c);
void LibClearQuarantine(TYtkUserScript& s, pascal::HostCall& c);
void LibClearQuarantineEx(TYtkUserScript& s, pascal::HostCall& c);
void LibCreateQurantineArchive(TYtkUserScript& s, pascal::HostCall& c);
void LibCreateInfectedArchive(TYtkUserScript& s, pascal::HostCall& c);
void LibWMI_Init(TYtkUserScript& s, pascal::HostCall& c);
void LibWMI_Query(TYtkUserScript& s, pascal::HostCall& c);
void LibWMI_Fetch(TYtkUserScript& s, pascal::HostCall& c);
void LibWMI_GetField(TYtkUserScript& s, pascal::HostCall& c);
void LibWMI_Free(TYtkUserScript& s, pascal::HostCall& c);
#endif

#ifdef _WIN32
// --- the script object's Windows half (qUserScriptingWin.cpp) ---
class IScriptPlatform;
IScriptPlatform& Win32ScriptPlatform();
// Gives every TFileSearch object its search state; called once the class is registered.
void AttachFileSearchData(pascal::ClassInfo* cls);
// No message box of the system for a missing disk or an unreadable file while a run looks.
uint32_t SwitchErrorBoxesOff();
void RestoreErrorBoxes(uint32_t mode);
void ClearFileAttributes(const std::string& fileName);
#endif

}  // namespace ytk
