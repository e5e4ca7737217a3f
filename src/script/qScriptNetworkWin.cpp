// The network, XML report and quarantine functions on the system: the HTTP loader, our UDP
// client, the Messenger mailslot, the resolver, ICMP echo, and the quarantine store.
#include "core/runtime/qutil.h"
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"
#include "core/files/qNameStream.h"
#include "pascal/StdLib.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/net/FileLoader.h"
#include "core/net/icmp_api.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qFileChange.h"
#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"
#include "engine/removal/qQuarantineArchive.h"
#include "engine/removal/qYTKKernel.h"
#include "forms/qTranslateForms.h"
#include "inet/qInetClients.h"
#include "inet/qMailFtp.h"

namespace ytk {

using pas::HostCall;
using pas::Value;

namespace {

constexpr int kMaxClearDepth = 64;

bool Exists(const std::string& name) { return GetFileAttributesN(name) != INVALID_FILE_ATTRIBUTES; }

bool IsStoreFile(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string ext = AnsiLowerCase(name.substr(dot));
  return ext == ".ini" || ext == ".dta" || ext == ".dte" || ext == ".dat";
}

void RemoveFolder(const std::string& folder) { RemoveFolderAt(NormalizePathNoTrailingSlash(folder)); }

// Deletes the store's own files in Folder (and, with Recurse, below it) and removes the folders
// that become empty. Other files stay, and so do the folders that hold them.
void ClearStoreFolder(const std::string& folderIn, bool recurse, int depth) {
  const std::string folder = NormalizeFolderPath(folderIn);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(WidePath(folder + "*.*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = NameFromWide(fd.cFileName);
      if (name == "." || name == "..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A link inside the store is not followed out of it.
        if (recurse && depth < kMaxClearDepth && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
          ClearStoreFolder(folder + name, true, depth + 1);
      } else if (IsStoreFile(name)) {
        DeleteFileAt(folder + name);
      }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveFolder(folder);
}

std::string RegFolder(const char* valueName) {
  TRegistry r;
  r.SetRootKey(kHkeyCurrentUser);
  std::string v;
  try {
    if (r.OpenKeyReadOnly("Environment")) v = r.ReadString(valueName);
  } catch (const std::exception&) {
    v.clear();
  }
  return v.empty() ? std::string() : NormalizeFolderPath(v);
}

}  // namespace

void LibAddFileInfoToXML(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const std::string file = a[0].AsString();
  const int32_t check = Ctx().FileSignCheck ? Ctx().FileSignCheck->CheckFile(file, true) : -1;
  XMLFileInfoList.push_back("<ITEM File=\"" + XmlEscape(file) + "\" CheckResult=\"" + std::to_string(check) + "\" " +
                            FileInfoXmlAttrs(file, false) + " />");
}

void LibDownloadFile(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  bool ok = false;
  const std::string target = ExpandFolderMacros(a[1].AsString());
  try {
    THTTPFileLoader loader;
    const int64_t mode = a[2].AsInt();
    if (mode >= 0 && mode <= 4) loader.SetProxyMode(static_cast<uint8_t>(mode));
    if (mode >= 2 && mode <= 4) loader.SetProxyServer(a[3].AsString());
    if (mode == 3 || mode == 4) {
      loader.SetProxyUser(a[4].AsString());
      loader.SetProxyPassword(a[5].AsString());
    }
    ok = loader.Download(a[0].AsString(), target, 0);
    // An error page must not pass for the file asked for: a script may go on to run it.
    if (!ok || loader.HttpStatus < 200 || loader.HttpStatus > 299) {
      ok = false;
      if (loader.HttpStatus != 0) DeleteFileAt(target);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  c.result = Value(ok);
}

// SendNetMessage (Net: to the Messenger mailslot of a host) and SendSyslogMessage.
static void SendTextMessage(TYtkUserScript& s, HostCall& c, bool net) {
  auto& a = c.args;
  if (s.AbortRequested) throw pas::SilentAbort();
  s.ScriptLog(net ? "$YTK0620" : "$YTK0619");
  bool ok = false;
  try {
    // A host's name, never a path: a host "server\share\x" would have the message written into
    // a file of that share.
    const std::string host = Trim(a[0].AsString());
    if (net && !host.empty() && host.find_first_of("\\/:") == std::string::npos) {
      const std::string slot = "\\\\" + host + "\\mailslot\\messngr";
      HANDLE h = CreateFileN(slot, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
      if (h != INVALID_HANDLE_VALUE) {
        std::string payload = a[1].AsString();
        payload += '\0';
        payload += a[2].AsString();
        payload += '\0';
        payload += Win1251ToCP866(a[3].AsString());
        payload += '\0';
        DWORD written = 0;
        ok = WriteFile(h, payload.data(), static_cast<DWORD>(payload.size()), &written, nullptr) != 0;
        CloseHandle(h);
      }
    } else if (!net) {
      ok = SendUdpDatagram(Trim(a[0].AsString()), 514, a[1].AsString());  // the text alone: no priority, no header
    }
  } catch (const std::exception&) {
    ok = false;
  }
  c.result = Value(ok);
}

void LibSendNetMessage(TYtkUserScript& s, HostCall& c) { SendTextMessage(s, c, true); }

void LibSendSyslogMessage(TYtkUserScript& s, HostCall& c) { SendTextMessage(s, c, false); }

void LibFTPSendFile(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  bool ok = false;
  const std::string file = a[0].AsString();
  if (Exists(file)) {
    TFtpSettings st;
    st.Host = Trim(a[1].AsString());
    st.Passive = a[4].AsBool();
    st.User = a[5].AsString();  // empty: the anonymous login, whatever password was given
    if (!st.User.empty()) st.Password = a[6].AsString();
    const std::string save = Trim(a[3].AsString());
    try {
      FtpStoreFile(st, a[2].AsString(), save.empty() ? ExtractFileName(file) : save, file);
      ok = true;
    } catch (const std::exception& e) {
      AddToDebugLog("FTPSendFile: " + std::string(e.what()));
    }
  }
  c.result = Value(ok);
}

void LibSendEmailMessage(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  if (s.AbortRequested) throw pas::SilentAbort();
  s.ScriptLog("$YTK0621");
  TSmtpSettings st;
  st.Host = a[0].AsString();
  st.Authenticate = a[5].AsBool();
  if (st.Authenticate) {
    st.User = a[6].AsString();
    st.Password = a[7].AsString();
  }
  TSmtpMessage m;
  m.From = a[1].AsString();
  m.Recipients = SmtpAddressList(a[2].AsString());
  m.Subject = a[3].AsString();
  m.Body = a[4].AsString();
  for (size_t i = 8; i <= 10; ++i) {
    const std::string f = a[i].AsString();
    // Unreadable ones are left out; each is read while the message is sent.
    if (f.empty() || !Exists(f) || !std::ifstream(NameStreamPath(f), std::ios::binary)) continue;
    m.Attachments.push_back({ExtractFileName(f), f});
  }
  try {
    SendSmtpMessage(st, m);
  } catch (const EInetError& e) {
    // A failed send is the script's error to handle, as a failed connection always was.
    throw pas::ScriptError(std::string("SMTP: ") + e.what());
  }
  c.result = Value(true);
}

void LibMessageDlg(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(static_cast<int64_t>(forms::TransMessageDlg(a[0].AsString(), static_cast<int>(a[1].AsInt()),
                                                               static_cast<uint32_t>(a[2].SetMask()),
                                                               static_cast<int>(a[3].AsInt()))));
}

void LibGetHostByName(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  std::string joined;
  try {
    for (const std::string& ip : ResolveIPv4All(a[0].AsString())) joined += (joined.empty() ? "" : ",") + ip;
  } catch (const std::exception& e) {
    s.ScriptLog(std::string(">> GetHostByName error: ") + e.what());
    joined.clear();
  }
  c.result = Value(joined);
}

void LibPing(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  TIcmpReply reply{};
  const bool ok = Ping(a[0].AsString(), static_cast<uint32_t>(std::max<int64_t>(0, a[1].AsInt())), reply);
  const uint32_t addr = IcmpReplyU32(reply, kIcmpReplyAddress);  // network order: bytes as they stand
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&addr);
  a[2] = Value(std::to_string(IcmpReplyU32(reply, kIcmpReplyStatus)) + "," +
               std::to_string(IcmpReplyU32(reply, kIcmpReplyTripMs)) + "," + std::to_string(b[0]) + "." +
               std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]));
  c.result = Value(ok);
}

void LibQuarantineFile(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  const std::string reason = "$YTK0981 " + a[1].AsString();
  bool stored = false;
  // A name refused as no longer the object that was found goes to no list either (the boot-time
  // cleaner's included).
  auto copy = [&](const std::string& file) {
    TQuarantineResult r;
    CopyToInfected(RemovalSettings(), file, reason, kQuarantineFolderName, &r,
                   ScanFoundIdentity(file, NormalizePath(file)));
    stored = stored || r.Outcome == TQuarantineOutcome::kStored || r.Outcome == TQuarantineOutcome::kAlreadyStored;
    return r.Outcome != TQuarantineOutcome::kNotTheFound;
  };
  const std::string e = ExpandFolderMacros(a[0].AsString());
  const bool plainKept = copy(e);
  if (plainKept) s.QuarantinedFiles.push_back(e);
  const std::string nn = NormalizePath(e);
  // The same file by its normal form is not asked again once refused, nor the same name twice.
  if (plainKept) {
    s.QuarantinedFiles.push_back(nn);
    if (nn != e) copy(nn);
  }
  // A 64-bit process has no redirected view: the native folders were reached above.
  if (!(nn.size() > 1 && nn[1] == ':') && !Trim(nn).empty()) {
    const std::string sys = GetSystemFolder();
    std::vector<std::string> folders = {GetWindowsFolder(), sys, sys + "Drivers\\", GetTempFolder()};
    for (const char* v : {"tmp", "temp"}) {
      const std::string f = RegFolder(v);
      if (!f.empty() && Exists(f)) folders.push_back(f);
    }
    if (sys.size() >= 3) folders.push_back(sys.substr(0, 3));
    for (const std::string& f : folders) {
      if (f.empty() || !Exists(f + nn)) continue;
      if (copy(f + nn)) s.QuarantinedFiles.push_back(f + nn);
    }
  }
  if (nn.find_first_of("?*") != std::string::npos) {
    const std::string folder = NormalizeFolderPath(ExtractFilePath(nn));
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(WidePath(nn).c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        copy(folder + NameFromWide(fd.cFileName));
        s.ScriptLog("$YTK0183 " + NormalizePath(folder + NameFromWide(fd.cFileName)));
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
  }
  c.result = Value(stored);
}

// Today's folder of the quarantine store emptied, or with Whole the whole store; true when it went.
static void ClearQuarantineStore(HostCall& c, bool whole) {
  const std::string folder = GetWorkFolder(RemovalSettings(), kQuarantineFolderName, whole);
  ClearStoreFolder(folder, whole, 0);
  c.result = Value(!Exists(folder));
}

void LibClearQuarantine(TYtkUserScript&, HostCall& c) { ClearQuarantineStore(c, false); }

void LibClearQuarantineEx(TYtkUserScript&, HostCall& c) { ClearQuarantineStore(c, c.args[0].AsBool()); }

// The archive of the quarantine store (Quarantine) or of the infected-file store.
static void CreateStoreArchive(TYtkUserScript& s, HostCall& c, bool quarantine) {
  auto& a = c.args;
  s.ScriptLog(quarantine ? "$YTK1018" : "$YTK1016");
  bool written = false;
  try {
    written = CreateFolderArchive(RemovalSettings(), quarantine ? kQuarantineFolderName : kInfectedFolderName,
                                  ExpandFolderMacros(a[0].AsString()), QuarantineArchivePassword(), a[1].AsString());
  } catch (const std::exception& e) {
    throw pas::ScriptError(c.name + ": " + e.what());
  }
  s.ScriptLog(quarantine ? "$YTK1019" : "$YTK1017");
  c.result = Value(written);
}

void LibCreateQurantineArchive(TYtkUserScript& s, HostCall& c) { CreateStoreArchive(s, c, true); }

void LibCreateInfectedArchive(TYtkUserScript& s, HostCall& c) { CreateStoreArchive(s, c, false); }

}  // namespace ytk
