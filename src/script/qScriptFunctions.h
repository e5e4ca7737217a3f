// The handlers of the script library's functions, one per row of the table (qScriptLibrary.cpp),
// and the Windows halves of their families. Private to src/script.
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

// --- general, pause, buffer and file-search families (qUserScripting.cpp, qUserScriptingSystem.cpp;
// the file search in qUserScriptingWin.cpp) ---
void LibStringReplace(TYtkUserScript& s, pas::HostCall& c);
void LibStrToIntDef(TYtkUserScript& s, pas::HostCall& c);
void LibIntToHEX(TYtkUserScript& s, pas::HostCall& c);
void LibAddToLog(TYtkUserScript& s, pas::HostCall& c);
void LibSaveLog(TYtkUserScript& s, pas::HostCall& c);
void LibClearLog(TYtkUserScript& s, pas::HostCall& c);
void LibSaveCSVLog(TYtkUserScript& s, pas::HostCall& c);
void LibAddLineToTxtFile(TYtkUserScript& s, pas::HostCall& c);
void LibSetupYTK(TYtkUserScript& s, pas::HostCall& c);
void LibRunScan(TYtkUserScript& s, pas::HostCall& c);
void LibExitYTK(TYtkUserScript& s, pas::HostCall& c);
void LibActivateWatchDog(TYtkUserScript& s, pas::HostCall& c);
void LibGetYTKDirectory(TYtkUserScript& s, pas::HostCall& c);
void LibGetYTKVersion(TYtkUserScript& s, pas::HostCall& c);
void LibGetYTKVersionTxt(TYtkUserScript& s, pas::HostCall& c);
void LibLockInterface(TYtkUserScript& s, pas::HostCall& c);
void LibUnLockInterface(TYtkUserScript& s, pas::HostCall& c);
void LibSetStatusBarText(TYtkUserScript& s, pas::HostCall& c);
void LibTranslateStr(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteFile(TYtkUserScript& s, pas::HostCall& c);
void LibIsNT(TYtkUserScript& s, pas::HostCall& c);
void LibSleep(TYtkUserScript& s, pas::HostCall& c);
void LibSleepMS(TYtkUserScript& s, pas::HostCall& c);
void LibLoadFileToBuffer(TYtkUserScript& s, pas::HostCall& c);
void LibLoadFileToBufferEx(TYtkUserScript& s, pas::HostCall& c);
void LibFreeBuffer(TYtkUserScript& s, pas::HostCall& c);
void LibGetBufferSize(TYtkUserScript& s, pas::HostCall& c);
void LibGetBufferByte(TYtkUserScript& s, pas::HostCall& c);
void LibGetBufferWord(TYtkUserScript& s, pas::HostCall& c);
void LibGetBufferDWord(TYtkUserScript& s, pas::HostCall& c);
void LibGetBufferStr(TYtkUserScript& s, pas::HostCall& c);
void LibSearchSign(TYtkUserScript& s, pas::HostCall& c);
void LibSearchRootkit(TYtkUserScript& s, pas::HostCall& c);
void LibGetComputerHash(TYtkUserScript& s, pas::HostCall& c);
void LibGetComputerName(TYtkUserScript& s, pas::HostCall& c);
void LibGetComputerIP(TYtkUserScript& s, pas::HostCall& c);
void LibGetComputerComments(TYtkUserScript& s, pas::HostCall& c);
void LibCLSIDExists(TYtkUserScript& s, pas::HostCall& c);
void LibCLSIDFileExists(TYtkUserScript& s, pas::HostCall& c);
void LibCLSIDFileName(TYtkUserScript& s, pas::HostCall& c);
void LibDelCLSID(TYtkUserScript& s, pas::HostCall& c);
void LibBHOExists(TYtkUserScript& s, pas::HostCall& c);
void LibDelBHO(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteSysCheck(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteSysCheckEx(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteAVUpdate(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteAVUpdateEx(TYtkUserScript& s, pas::HostCall& c);
#ifdef _WIN32
void LibGetYTKSvcName(TYtkUserScript& s, pas::HostCall& c);
void LibFindFirst(TYtkUserScript& s, pas::HostCall& c);
void LibFindNext(TYtkUserScript& s, pas::HostCall& c);
void LibFindClose(TYtkUserScript& s, pas::HostCall& c);
void LibFound(TYtkUserScript& s, pas::HostCall& c);
void LibISDir(TYtkUserScript& s, pas::HostCall& c);
void LibFileName(TYtkUserScript& s, pas::HostCall& c);
void LibFileAttr(TYtkUserScript& s, pas::HostCall& c);
void LibFileTime(TYtkUserScript& s, pas::HostCall& c);
void LibFileLastWriteTime(TYtkUserScript& s, pas::HostCall& c);
void LibFileLastAccessTime(TYtkUserScript& s, pas::HostCall& c);
#endif

// --- process, environment and host families (qUserScripting.cpp, qUserScriptingSystem.cpp; the
// INI files in qUserScriptingWin.cpp) ---
void LibRefreshProcessList(TYtkUserScript& s, pas::HostCall& c);
void LibGetProcessCount(TYtkUserScript& s, pas::HostCall& c);
void LibGetProcessName(TYtkUserScript& s, pas::HostCall& c);
void LibGetProcessPID(TYtkUserScript& s, pas::HostCall& c);
void LibTerminateProcess(TYtkUserScript& s, pas::HostCall& c);
void LibTerminateProcessByName(TYtkUserScript& s, pas::HostCall& c);
void LibKillProcess(TYtkUserScript& s, pas::HostCall& c);
void LibGetEnvironmentVariable(TYtkUserScript& s, pas::HostCall& c);
void LibGetSystemBootMode(TYtkUserScript& s, pas::HostCall& c);
void LibGetTempDirectoryPath(TYtkUserScript& s, pas::HostCall& c);
void LibGetWindowsDirectoryPath(TYtkUserScript& s, pas::HostCall& c);
void LibGetScanPath(TYtkUserScript& s, pas::HostCall& c);
void LibGetSuspCount(TYtkUserScript& s, pas::HostCall& c);
void LibGetDetectedCount(TYtkUserScript& s, pas::HostCall& c);
void LibIsWow64(TYtkUserScript& s, pas::HostCall& c);
void LibGetParamCount(TYtkUserScript& s, pas::HostCall& c);
void LibGetParamStr(TYtkUserScript& s, pas::HostCall& c);
void LibGetParamByName(TYtkUserScript& s, pas::HostCall& c);
void LibGlobalProgressAddMax(TYtkUserScript& s, pas::HostCall& c);
void LibGlobalProgressStep(TYtkUserScript& s, pas::HostCall& c);
void LibGetLastCheckTxt(TYtkUserScript& s, pas::HostCall& c);
void LibBC_DeleteFile(TYtkUserScript& s, pas::HostCall& c);
void LibBC_ImportDeletedList(TYtkUserScript& s, pas::HostCall& c);
void LibBC_ImportALL(TYtkUserScript& s, pas::HostCall& c);
void LibBC_QrFile(TYtkUserScript& s, pas::HostCall& c);
void LibBC_CopyFile(TYtkUserScript& s, pas::HostCall& c);
void LibBC_DeleteReg(TYtkUserScript& s, pas::HostCall& c);
void LibBC_DeleteSvcReg(TYtkUserScript& s, pas::HostCall& c);
void LibBC_DeleteSvc(TYtkUserScript& s, pas::HostCall& c);
void LibBC_QrSvc(TYtkUserScript& s, pas::HostCall& c);
void LibBC_DisableSvc(TYtkUserScript& s, pas::HostCall& c);
void LibBC_LogFile(TYtkUserScript& s, pas::HostCall& c);
void LibBC_ImportQuarantineList(TYtkUserScript& s, pas::HostCall& c);
void LibBC_Clear(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteScript(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteRepair(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteStdScr(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteSysChkIPU(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteSysChkEV(TYtkUserScript& s, pas::HostCall& c);
void LibSearchKeylogger(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteWizard(TYtkUserScript& s, pas::HostCall& c);
void LibGetHostsFileName(TYtkUserScript& s, pas::HostCall& c);
void LibLoadHostsFile(TYtkUserScript& s, pas::HostCall& c);
void LibClearHostsFile(TYtkUserScript& s, pas::HostCall& c);
void LibCheckFile(TYtkUserScript& s, pas::HostCall& c);
void LibRegSearch(TYtkUserScript& s, pas::HostCall& c);
void LibBC_Activate(TYtkUserScript& s, pas::HostCall& c);
void LibBC_Execute(TYtkUserScript& s, pas::HostCall& c);
void LibBC_DeActivate(TYtkUserScript& s, pas::HostCall& c);
void LibAddSyscheckMenu(TYtkUserScript& s, pas::HostCall& c);
void LibClearSyscheckMenu(TYtkUserScript& s, pas::HostCall& c);
#ifdef _WIN32
void LibAddEvAlarmByCLSID(TYtkUserScript& s, pas::HostCall& c);
void LibAddEvAlarmByName(TYtkUserScript& s, pas::HostCall& c);
void LibINIStrParamRead(TYtkUserScript& s, pas::HostCall& c);
void LibINIStrParamWrite(TYtkUserScript& s, pas::HostCall& c);
void LibINISectionExists(TYtkUserScript& s, pas::HostCall& c);
void LibINIEraseSection(TYtkUserScript& s, pas::HostCall& c);
void LibINIEraseParam(TYtkUserScript& s, pas::HostCall& c);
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

void LibRegKeyDel(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyCreate(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyParamDel(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyStrParamWrite(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyIntParamWrite(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyBinParamWrite(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyParamWrite(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyStrParamRead(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyIntParamRead(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyExists(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyExistsEx(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyParamExists(TYtkUserScript& s, pas::HostCall& c);
void LibExpRegKey(TYtkUserScript& s, pas::HostCall& c);
void LibExpRegKeyEx(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyEnumVal(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyEnumKey(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyResetSecurity(TYtkUserScript& s, pas::HostCall& c);
void LibRegKeyIsLink(TYtkUserScript& s, pas::HostCall& c);
void LibShutdownWindows(TYtkUserScript& s, pas::HostCall& c);
void LibRebootWindows(TYtkUserScript& s, pas::HostCall& c);
void LibSetYTKGuardStatus(TYtkUserScript& s, pas::HostCall& c);
void LibGetYTKGuardStatus(TYtkUserScript& s, pas::HostCall& c);
void LibBackupRegKey(TYtkUserScript& s, pas::HostCall& c);
void LibSaveBackupData(TYtkUserScript& s, pas::HostCall& c);
void LibSaveBackupDataSt(TYtkUserScript& s, pas::HostCall& c);
#ifdef _WIN32
void LibGetIECacheItemsCount(TYtkUserScript& s, pas::HostCall& c);
void LibClearIECache(TYtkUserScript& s, pas::HostCall& c);
#endif
void LibSC_INIT(TYtkUserScript& s, pas::HostCall& c);
void LibSC_FREE(TYtkUserScript& s, pas::HostCall& c);
void LibSC_SelectNode(TYtkUserScript& s, pas::HostCall& c);
void LibSC_GetItemsCount(TYtkUserScript& s, pas::HostCall& c);
void LibSC_GetParamVal(TYtkUserScript& s, pas::HostCall& c);
void LibSC_GetTagName(TYtkUserScript& s, pas::HostCall& c);
void LibSC_SearchItem(TYtkUserScript& s, pas::HostCall& c);
void LibSC_Ext_ClearByName(TYtkUserScript& s, pas::HostCall& c);
void LibSC_Ext_AddItem(TYtkUserScript& s, pas::HostCall& c);
void LibSC_Ext_AddItemSt(TYtkUserScript& s, pas::HostCall& c);
void LibGetInternalEnv(TYtkUserScript& s, pas::HostCall& c);

// --- services family (qScriptServices.cpp) ---

void LibCheckSPI(TYtkUserScript& s, pas::HostCall& c);
void LibDelSPIByFileName(TYtkUserScript& s, pas::HostCall& c);
void LibAutoFixSPI(TYtkUserScript& s, pas::HostCall& c);
void LibDelWinlogonNotifyByFileName(TYtkUserScript& s, pas::HostCall& c);
void LibDelWinlogonNotifyByKeyName(TYtkUserScript& s, pas::HostCall& c);
void LibDelAutorunByFileName(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteSysClean(TYtkUserScript& s, pas::HostCall& c);
void LibSysCleanAddFile(TYtkUserScript& s, pas::HostCall& c);
void LibSysCleanDelFilesList(TYtkUserScript& s, pas::HostCall& c);
void LibSysCleanGetFilesList(TYtkUserScript& s, pas::HostCall& c);
void LibSysCleanSetFilesList(TYtkUserScript& s, pas::HostCall& c);
void LibServiceExists(TYtkUserScript& s, pas::HostCall& c);
void LibGetServiceFile(TYtkUserScript& s, pas::HostCall& c);
void LibServiceAndFileExists(TYtkUserScript& s, pas::HostCall& c);
void LibStartService(TYtkUserScript& s, pas::HostCall& c);
void LibStopService(TYtkUserScript& s, pas::HostCall& c);
void LibGetServiceStart(TYtkUserScript& s, pas::HostCall& c);
void LibSetServiceStart(TYtkUserScript& s, pas::HostCall& c);
void LibGetServiceName(TYtkUserScript& s, pas::HostCall& c);
void LibDeleteService(TYtkUserScript& s, pas::HostCall& c);
void LibGetYTKPMStatus(TYtkUserScript& s, pas::HostCall& c);
void LibSetYTKPMStatus(TYtkUserScript& s, pas::HostCall& c);

// --- file and quarantine-search family (qScriptFiles.cpp, qScriptFilesWin.cpp) ---
#ifdef _WIN32
void LibGetCurrentDirectory(TYtkUserScript& s, pas::HostCall& c);
void LibDirectoryExists(TYtkUserScript& s, pas::HostCall& c);
void LibFileExists(TYtkUserScript& s, pas::HostCall& c);
void LibFileExistsMask(TYtkUserScript& s, pas::HostCall& c);
void LibGetFileSize(TYtkUserScript& s, pas::HostCall& c);
void LibCalkFileMD5(TYtkUserScript& s, pas::HostCall& c);
void LibCalkFileSHA1(TYtkUserScript& s, pas::HostCall& c);
void LibGetFileVersion(TYtkUserScript& s, pas::HostCall& c);
void LibGetLinkCommand(TYtkUserScript& s, pas::HostCall& c);
void LibGetAttr(TYtkUserScript& s, pas::HostCall& c);
void LibFolderIsEmpty(TYtkUserScript& s, pas::HostCall& c);
void LibGetSystemDisk(TYtkUserScript& s, pas::HostCall& c);
void LibGetDriveType(TYtkUserScript& s, pas::HostCall& c);
void LibNormalDir(TYtkUserScript& s, pas::HostCall& c);
void LibNormalFileName(TYtkUserScript& s, pas::HostCall& c);
void LibExtractFileName(TYtkUserScript& s, pas::HostCall& c);
void LibExtractFilePath(TYtkUserScript& s, pas::HostCall& c);
void LibExtractFileExt(TYtkUserScript& s, pas::HostCall& c);
void LibDeleteFile(TYtkUserScript& s, pas::HostCall& c);
void LibCopyFile(TYtkUserScript& s, pas::HostCall& c);
void LibRenameFile(TYtkUserScript& s, pas::HostCall& c);
void LibCreateDirectory(TYtkUserScript& s, pas::HostCall& c);
void LibDeleteDirectory(TYtkUserScript& s, pas::HostCall& c);
void LibSetAttr(TYtkUserScript& s, pas::HostCall& c);
void LibFSResetSecurity(TYtkUserScript& s, pas::HostCall& c);
void LibSearchFiles(TYtkUserScript& s, pas::HostCall& c);
void LibSearchFolders(TYtkUserScript& s, pas::HostCall& c);
void LibDeleteFileMask(TYtkUserScript& s, pas::HostCall& c);
void LibDeleteFileSecure(TYtkUserScript& s, pas::HostCall& c);
void LibQuarantineFileF(TYtkUserScript& s, pas::HostCall& c);
#endif

// --- network and WMI family (qScriptNetwork.cpp, qScriptNetworkWin.cpp, qScriptWmiWin.cpp) ---
void LibAddDataToXML(TYtkUserScript& s, pas::HostCall& c);
void LibClearXMLData(TYtkUserScript& s, pas::HostCall& c);
void LibClearXMLFileInfo(TYtkUserScript& s, pas::HostCall& c);
void LibXMLStr(TYtkUserScript& s, pas::HostCall& c);
void LibExecuteAutoQuarantine(TYtkUserScript& s, pas::HostCall& c);
void LibClearQuarantineFilter(TYtkUserScript& s, pas::HostCall& c);
void LibAddQuarantineFilter(TYtkUserScript& s, pas::HostCall& c);
#ifdef _WIN32
void LibAddFileInfoToXML(TYtkUserScript& s, pas::HostCall& c);
void LibDownloadFile(TYtkUserScript& s, pas::HostCall& c);
void LibSendNetMessage(TYtkUserScript& s, pas::HostCall& c);
void LibSendSyslogMessage(TYtkUserScript& s, pas::HostCall& c);
void LibFTPSendFile(TYtkUserScript& s, pas::HostCall& c);
void LibSendEmailMessage(TYtkUserScript& s, pas::HostCall& c);
void LibMessageDlg(TYtkUserScript& s, pas::HostCall& c);
void LibGetHostByName(TYtkUserScript& s, pas::HostCall& c);
void LibPing(TYtkUserScript& s, pas::HostCall& c);
void LibQuarantineFile(TYtkUserScript& s, pas::HostCall& c);
void LibClearQuarantine(TYtkUserScript& s, pas::HostCall& c);
void LibClearQuarantineEx(TYtkUserScript& s, pas::HostCall& c);
void LibCreateQurantineArchive(TYtkUserScript& s, pas::HostCall& c);
void LibCreateInfectedArchive(TYtkUserScript& s, pas::HostCall& c);
void LibWMI_Init(TYtkUserScript& s, pas::HostCall& c);
void LibWMI_Query(TYtkUserScript& s, pas::HostCall& c);
void LibWMI_Fetch(TYtkUserScript& s, pas::HostCall& c);
void LibWMI_GetField(TYtkUserScript& s, pas::HostCall& c);
void LibWMI_Free(TYtkUserScript& s, pas::HostCall& c);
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

// --- what Windows runs and where, security programs, hosts by value (qScriptEvidence.cpp) ---
void LibCommandRunFiles(TYtkUserScript& s, pas::HostCall& c);
void LibCanonicalFileName(TYtkUserScript& s, pas::HostCall& c);
void LibIsUserWritableFolder(TYtkUserScript& s, pas::HostCall& c);
void LibIsSecurityProgram(TYtkUserScript& s, pas::HostCall& c);
void LibIsWindowsOrSecurityProgram(TYtkUserScript& s, pas::HostCall& c);
void LibUrlHost(TYtkUserScript& s, pas::HostCall& c);
void LibIsLoopbackHost(TYtkUserScript& s, pas::HostCall& c);
void LibIsThisMachineHost(TYtkUserScript& s, pas::HostCall& c);
void LibIsIntranetHost(TYtkUserScript& s, pas::HostCall& c);
void LibLocalPortOwner(TYtkUserScript& s, pas::HostCall& c);

}  // namespace ytk
