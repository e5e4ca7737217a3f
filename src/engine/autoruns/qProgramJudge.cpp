// What a program is, by its version texts and the security center's records.
#include "engine/autoruns/qProgramJudge.h"

#include "core/registry/qRegistry.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "engine/autoruns/qRunResolver.h"
#include "engine/network/qIPPorts.h"

namespace ytk {

namespace {

// "Microsoft® Windows® Operating System": the marks dropped before the texts are compared.
std::string Folded(const std::string& s) {
  std::string out;
  for (char c : AnsiLowerCase(s))
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) out += c;
  return out;
}

}  // namespace

bool VersionTextsNameSecurity(const std::string& company, const std::string& product, const std::string& description) {
  // The cleaning and removal tools a technician brings name what they remove or what they do.
  static const char* kWords[] = {"antivirus",
                                 "anti-virus",
                                 "antimalware",
                                 "anti-malware",
                                 "malware",
                                 "virus",
                                 "spyware",
                                 "rootkit",
                                 "firewall",
                                 "internet security",
                                 "total security",
                                 "endpoint protection",
                                 "endpoint security",
                                 "threat",
                                 "defender",
                                 "security scan",
                                 "rescue disk",
                                 "disinfect",
                                 "removal tool",
                                 "remover",
                                 "cleaner",
                                 "adware",
                                 "junkware",
                                 "hijack",
                                 "rescue",
                                 "recovery scan",
                                 "online scanner",
                                 "emergency kit"};
  for (const std::string& t : {company, product, description}) {
    const std::string f = Folded(t);
    for (const char* w : kWords)
      if (ContainsStr(f, w)) return true;
    // Russian texts in the ANSI page: "антивирус", "вирус", "лечащая утилита" (a curing tool).
    if (ContainsText(t, ToAnsi("вирус")) || ContainsText(t, ToAnsi("лечащ"))) return true;
  }
  return false;
}

bool VersionTextsNameWindows(const std::string& company, const std::string& product) {
  const std::string p = Folded(product);
  return ContainsStr(Folded(company), "microsoft") &&
         (ContainsStr(p, "windows operating system") || ContainsStr(p, "microsoft windows"));
}

std::vector<std::string> RegisteredSecurityPrograms() {
  std::vector<std::string> out;
  const std::string base = "SOFTWARE\\Microsoft\\Security Center\\Provider\\";
  for (const char* kind : {"Av", "As", "Fw"}) {
    std::vector<std::string> ids;
    try {
      TRegistry r;
      r.RootKey = kHkeyLocalMachine;
      if (!r.OpenKeyReadOnly(base + kind)) continue;
      r.GetKeyNames(ids);
    } catch (const std::exception&) {
      continue;
    }
    for (const std::string& id : ids)
      for (const char* v : {"PRODUCTEXE", "REPORTINGEXE"}) {
        const std::string f = Trim(RegReadString(kHkeyLocalMachine, base + kind + "\\" + id, v));
        if (!f.empty()) out.push_back(f);
      }
  }
  return out;
}

bool IsSecurityOrWindowsProgram(const std::string& pathOrName, IRunMachine& m, bool countWindows) {
  const std::string given = Trim(pathOrName);
  if (given.empty()) return false;
  const TRunResolution r = ResolveRun(given.find(' ') == std::string::npos ? given : "\"" + given + "\"", m);
  const std::string file = r.Files.empty() ? given : r.Files.front();
  const std::string name = ExtractFileName(file);
  for (const std::string& p : RegisteredSecurityPrograms()) {
    const std::string reg = CanonicalPath(ExpandLikeWindows(p, m), &m);
    if (SameText(reg, file) || (!name.empty() && SameText(ExtractFileName(reg), name))) return true;
  }
#ifdef _WIN32
  if (!m.IsFile(file)) return false;
  if (SignerNamesSecurityOrWindows(file, countWindows)) return true;
  return !IsUserWritableFolder(file, m) && VersionResourceNamesSecurityOrWindows(file, countWindows);
#else
  (void)countWindows;
  return false;
#endif
}

std::string LocalTcpPortOwner(uint16_t port) {
#ifdef _WIN32
  // The owner table first: the catalogue's generation of the tables may give no process ids.
  if (const uint32_t pid = ListeningTcpPid(port)) {
    const std::string image = ProcessImagePath(pid);
    if (!image.empty()) return image;
  }
#endif
  TIPPorts ports;
  if (!ports.Refresh()) return std::string();
  for (const TIPConnection& c : ports.TcpConnections) {
    if (c.LocalPort != port || c.StateCode != 2 || c.PID == 0) continue;  // 2: listening
#ifdef _WIN32
    const std::string image = ProcessImagePath(c.PID);
    if (!image.empty()) return image;
#endif
    if (!c.ProcessFile.empty()) return c.ProcessFile;
  }
  return std::string();
}

}  // namespace ytk
