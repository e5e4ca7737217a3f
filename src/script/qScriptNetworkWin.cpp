// The network, XML report and quarantine functions on the system: the HTTP loader, our UDP
// client, the Messenger mailslot, the resolver, ICMP echo, and the quarantine store.
#include "script/qUserScripting.h"
// Before any system header: its calling-convention macro "pascal" would hide the namespace.
#include "core/qNameStream.h"
#include "pascal/StdLib.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/FileLoader.h"
#include "core/icmp_api.h"
#include "core/qLogSystem.h"
#include "core/qNameFile.h"
#include "core/qPathHelpers.h"
#include "core/qRegistry.h"
#include "core/qReportHelpers.h"
#include "core/qText.h"
#include "core/qutil.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"
#include "engine/qReportFileFacts.h"
#include "engine/removal/qQuarantineArchive.h"
#include "engine/removal/qYTKKernel.h"
#include "forms/qTranslateForms.h"
#include "inet/qInetClients.h"
#include "inet/qMailFtp.h"

#undef pascal

namespace ytk {

using pascal::HostCall;
using pascal::Value;

namespace {

constexpr int kMaxClearDepth = 64;

bool Exists(const std::string& name) { return GetFileAttributesN(name) != INVALID_FILE_ATTRIBUTES; }

bool IsStoreFile(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string ext = AnsiLowerCase(name.substr(dot));
  return ext == ".ini" || ext == ".dta" || ext == ".dte" || ext == ".dat";
}

void RemoveFolder(const std::string& folder) {
  if (!RemoveDirectoryN(folder)) RemoveDirectoryN(NormalizePathNoTrailingSlash(folder));
}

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
        DeleteFileN(folder + name);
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

void CallWmiFunctionWin(TYtkUserScript& s, HostCall& c);  // qScriptWmiWin.cpp

void CallNetworkFunctionWin(TYtkUserScript& s, HostCall& c) {
  const std::string& n = c.name;
  auto& a = c.args;
  auto str = [&](size_t i) { return a[i].AsString(); };
  if (n.rfind("WMI_", 0) == 0) {
    CallWmiFunctionWin(s, c);
    return;
  }

  if (n == "ADDFILEINFOTOXML") {
    const std::string file = str(0);
    const int32_t check = Ctx().FileSignCheck ? Ctx().FileSignCheck->CheckFile(file, true) : -1;
    XMLFileInfoList.push_back("<ITEM File=\"" + XmlEscape(file) + "\" CheckResult=\"" + std::to_string(check) + "\" " +
                              FileInfoXmlAttrs(file, false) + " />");
  } else if (n == "DOWNLOADFILE") {
    bool ok = false;
    const std::string target = ExpandFolderMacros(str(1));
    try {
      THTTPFileLoader loader;
      const int64_t mode = a[2].AsInt();
      if (mode >= 0 && mode <= 4) loader.SetProxyMode(static_cast<uint8_t>(mode));
      if (mode >= 2 && mode <= 4) loader.SetProxyServer(str(3));
      if (mode == 3 || mode == 4) {
        loader.SetProxyUser(str(4));
        loader.SetProxyPassword(str(5));
      }
      ok = loader.Download(str(0), target, 0);
      // An error page must not pass for the file asked for: a script may go on to run it.
      if (!ok || loader.HttpStatus < 200 || loader.HttpStatus > 299) {
        ok = false;
        if (loader.HttpStatus != 0) DeleteFileN(target);
      }
    } catch (const std::exception&) {
      ok = false;
    }
    c.result = Value(ok);
  } else if (n == "SENDNETMESSAGE" || n == "SENDSYSLOGMESSAGE") {
    if (s.AbortRequested) throw pascal::SilentAbort();
    const bool net = n == "SENDNETMESSAGE";
    s.ScriptLog(net ? "$YTK0620" : "$YTK0619");
    bool ok = false;
    try {
      if (net) {
        const std::string slot = "\\\\" + str(0) + "\\mailslot\\messngr";
        HANDLE h = CreateFileN(slot, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (h != INVALID_HANDLE_VALUE) {
          std::string payload = str(1);
          payload += '\0';
          payload += str(2);
          payload += '\0';
          payload += Win1251ToCP866(str(3));
          payload += '\0';
          DWORD written = 0;
          ok = WriteFile(h, payload.data(), static_cast<DWORD>(payload.size()), &written, nullptr) != 0;
          CloseHandle(h);
        }
      } else {
        ok = SendUdpDatagram(Trim(str(0)), 514, str(1));  // the text alone: no priority, no header
      }
    } catch (const std::exception&) {
      ok = false;
    }
    c.result = Value(ok);
  } else if (n == "FTPSENDFILE") {
    bool ok = false;
    const std::string file = str(0);
    if (Exists(file)) {
      TFtpSettings st;
      st.Host = Trim(str(1));
      st.Passive = a[4].AsBool();
      st.User = str(5);  // empty: the anonymous login, whatever password was given
      if (!st.User.empty()) st.Password = str(6);
      const std::string save = Trim(str(3));
      try {
        FtpStoreFile(st, str(2), save.empty() ? ExtractFileName(file) : save, file);
        ok = true;
      } catch (const std::exception& e) {
        AddToDebugLog("FTPSendFile: " + std::string(e.what()));
      }
    }
    c.result = Value(ok);
  } else if (n == "SENDEMAILMESSAGE") {
    if (s.AbortRequested) throw pascal::SilentAbort();
    s.ScriptLog("$YTK0621");
    TSmtpSettings st;
    st.Host = str(0);
    st.Authenticate = a[5].AsBool();
    if (st.Authenticate) {
      st.User = str(6);
      st.Password = str(7);
    }
    TSmtpMessage m;
    m.From = str(1);
    m.Recipients = SmtpAddressList(str(2));
    m.Subject = str(3);
    m.Body = str(4);
    for (size_t i = 8; i <= 10; ++i) {
      const std::string f = str(i);
      // Unreadable ones are left out; each is read while the message is sent.
      if (f.empty() || !Exists(f) || !std::ifstream(NameStreamPath(f), std::ios::binary)) continue;
      m.Attachments.push_back({ExtractFileName(f), f});
    }
    try {
      SendSmtpMessage(st, m);
    } catch (const EInetError& e) {
      // A failed send is the script's error to handle, as a failed connection always was.
      throw pascal::ScriptError(std::string("SMTP: ") + e.what());
    }
    c.result = Value(true);
  } else if (n == "MESSAGEDLG") {
    c.result = Value(static_cast<int64_t>(forms::TransMessageDlg(str(0), static_cast<int>(a[1].AsInt()),
                                                          static_cast<uint32_t>(a[2].SetMask()),
                                                          static_cast<int>(a[3].AsInt()))));
  } else if (n == "GETHOSTBYNAME") {
    std::string joined;
    try {
      for (const std::string& ip : ResolveIPv4All(str(0))) joined += (joined.empty() ? "" : ",") + ip;
    } catch (const std::exception& e) {
      s.ScriptLog(std::string(">> GetHostByName error: ") + e.what());
      joined.clear();
    }
    c.result = Value(joined);
  } else if (n == "PING") {
    TIcmpReply reply{};
    const bool ok = Ping(str(0), static_cast<uint32_t>(std::max<int64_t>(0, a[1].AsInt())), reply);
    const uint32_t addr = IcmpReplyU32(reply, kIcmpReplyAddress);  // network order: bytes as they stand
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&addr);
    a[2] = Value(std::to_string(IcmpReplyU32(reply, kIcmpReplyStatus)) + "," +
                 std::to_string(IcmpReplyU32(reply, kIcmpReplyTripMs)) + "," + std::to_string(b[0]) + "." +
                 std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]));
    c.result = Value(ok);
  } else if (n == "QUARANTINEFILE") {
    const std::string reason = "$YTK0981 " + str(1);
    bool stored = false;
    auto copy = [&](const std::string& file) {
      TQuarantineResult r;
      CopyToInfected(file, reason, kQuarantineFolderName, &r);
      stored = stored || r.Outcome == TQuarantineOutcome::kStored || r.Outcome == TQuarantineOutcome::kAlreadyStored;
    };
    const std::string e = ExpandFolderMacros(str(0));
    copy(e);
    s.QuarantinedFiles.push_back(e);
    const std::string nn = NormalizePath(e);
    s.QuarantinedFiles.push_back(nn);
    copy(nn);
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
        copy(f + nn);
        s.QuarantinedFiles.push_back(f + nn);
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
  } else if (n == "CLEARQUARANTINE" || n == "CLEARQUARANTINEEX") {
    const bool whole = n == "CLEARQUARANTINEEX" && a[0].AsBool();
    const std::string folder = GetWorkFolder(kQuarantineFolderName, whole);
    ClearStoreFolder(folder, whole, 0);
    c.result = Value(!Exists(folder));
  } else if (n == "CREATEQURANTINEARCHIVE" || n == "CREATEINFECTEDARCHIVE") {
    const bool quarantine = n == "CREATEQURANTINEARCHIVE";
    s.ScriptLog(quarantine ? "$YTK1018" : "$YTK1016");
    bool written = false;
    try {
      written = CreateFolderArchive(quarantine ? kQuarantineFolderName : kInfectedFolderName,
                                    ExpandFolderMacros(str(0)), QuarantineArchivePassword(), str(1));
    } catch (const std::exception& e) {
      throw pascal::ScriptError(n + ": " + e.what());
    }
    s.ScriptLog(quarantine ? "$YTK1019" : "$YTK1017");
    c.result = Value(written);
  } else {
    // The automatic quarantine needs engine pieces this build lacks; the script learns so
    // instead of reading a success.
    throw pascal::ScriptError(n + " is not available in this build");
  }
}

}  // namespace ytk
