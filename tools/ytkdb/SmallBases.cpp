// Manifests of the smaller bases.
//
//   kind language   t NNNN text                 (text: the rest of the line, as written)
//   kind keylogger  module NAME [NUMBER]        (keylogger and rootkit lines: "#" starts a comment)
//   kind rootkit    dll NAME [include=A,B] [exclude=C,D]
//                   setting NAME [VALUE...]      (value: the rest of the line)
//   kind scripts    item FILE NAME...           (script source from FILE, display name after it)
//   kind wizard     item ID FILE NAME...
//   kind drivers    driver NAME LINK FILE [EXTRA]
//   kind commands   group ID NAME...  |  command ID ID2 NAME, then for it: decl TEXT, en TEXT,
//                   ru TEXT (its declaration and its help line in English and Russian)
//   kind memsigns   sign NAME NUMBER B1 B2 RUNLENGTH CRC
//   kind memrules   rule NAME [NUMBER1 NUMBER2], then for it: need|also|unless COUNTER OP VALUE
//                   (need: first list, also: second list, unless: exclusions; OP one of
//                   = >= <= > < <>)
//   kind ports      port NUMBER tcp|udp FLAGS NAME... [| DESCRIPTION...]
//                   (FLAGS: "-", a number, or names joined with ",": virus, spyware, trojan,
//                   worm, backdoor, riskware)
#include "SmallBases.h"

#include "InputFiles.h"
#include "ScriptSplice.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/text/qCompressedText.h"
#include "core/text/qText.h"
#include "engine/network/qIPPorts.h"
#include "engine/bases/qKMBase.h"
#include "engine/bases/qMemScanBase.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/bases/qScriptBases.h"
#include "engine/bases/qVSEData.h"
#include "engine/bases/qYTKTranslate.h"

namespace ytkdb {

namespace {

using namespace ytk;


// Splits at runs of white space and never yields an empty word, so w[0][0] is valid whenever the
// result is not empty.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream ss(line);
  std::string x;
  while (ss >> x) w.push_back(x);
  return w;
}

// Base 0 lets a manifest write hex, and a leading zero means octal: "0x10" is 16, "010" is 8. The
// minus sign is refused first because strtoull would wrap a negative number around. On failure *v
// keeps its old value.
bool Num(const std::string& s, uint32_t max, uint32_t* v) {
  if (s.empty() || s[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long x = std::strtoull(s.c_str(), &end, 0);
  if (errno || *end || x > max) return false;
  *v = static_cast<uint32_t>(x);
  return true;
}

// The rest of Line after its first N words and the blank that follows them.
std::string RestAfter(const std::string& line, int n) {
  size_t p = 0;
  for (int i = 0; i < n; ++i) {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    while (p < line.size() && line[p] != ' ' && line[p] != '\t') ++p;
  }
  // Only one blank is dropped, and further ones belong to the text: for "t 0012  Two" with N = 2
  // the result is " Two".
  if (p < line.size()) ++p;
  return p < line.size() ? line.substr(p) : std::string();
}

// Keeps the trailing "/" so that a file name can be appended directly. A manifest path without "/"
// gives an empty string, which leaves file names relative to the current directory.
std::string DirOf(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// A source text as the program stores a script: its shared code (common/ beside the manifest)
// spliced in, ANSI, CR LF, dictionary-compressed.
bool ScriptText(const std::string& dir, const std::string& file, std::string& out, std::string* why) {
  const std::string path = dir + file;
  std::string source, utf8;
  if (!ReadInputFile(path, kMaxSourceBytes, "script or text source", source, why)) return false;
  // The spliced names come from ValidName in the splicer, so this only adds the folder and the
  // extension. The same size limit holds for each shared file as for the script.
  auto shared = [&dir](const std::string& name, std::string& text, std::string* error) {
    return ReadInputFile(dir + "common/" + name + ".pas", kMaxSourceBytes, "shared script code", text, error);
  };
  // Splicing works on the UTF-8 source, before the conversion to ANSI, so the shared files are
  // converted together with the script.
  if (!SpliceSharedCode(source, shared, utf8, why)) {
    *why = path + ", " + *why;
    return false;
  }
  std::string ansi = ToAnsi(utf8), crlf;
  // Every CR is dropped and each LF becomes CR LF, so sources with either kind of line end give
  // the same stored text.
  for (char c : ansi) {
    if (c == '\r') continue;
    if (c == '\n') crlf += "\r\n";
    else crlf += c;
  }
  // The offset reported below counts in the spliced, converted CR LF text, not in the source file,
  // and so can differ from the position an editor shows.
  size_t bad = 0;
  if (!CompressText(crlf, &out, &bad)) {
    *why = path + ": control byte 1..6 at offset " + std::to_string(bad);
    return false;
  }
  return true;
}

// For display names: the same conversion and compression as ScriptText, without splicing or
// line-end handling.
bool Compressed(const std::string& utf8, std::string& out, std::string* why) {
  size_t bad = 0;
  if (!CompressText(ToAnsi(utf8), &out, &bad)) {
    *why = "control byte 1..6 in a name";
    return false;
  }
  return true;
}

// Category bits of a ports-base entry; bit 0 comes from the protocol word.
bool PortFlags(const std::string& s, uint8_t* flags) {
  static const struct {
    const char* Name;
    uint8_t Bit;
  } kNames[] = {{"virus", kPortFlagVirus},       {"spyware", kPortFlagSpyware},   {"trojan", kPortFlagTrojan},
                {"worm", kPortFlagWorm},         {"backdoor", kPortFlagBackdoor}, {"riskware", kPortFlagRiskware}};
  *flags = 0;
  if (s == "-") return true;
  // A number must fit in a byte and leave the UDP bit clear, as that bit is set from the protocol
  // word. Anything that is not a number in range falls through to the list of names.
  uint32_t v = 0;
  if (Num(s, 0xFE, &v)) {
    *flags = static_cast<uint8_t>(v);
    return (v & kPortFlagUdp) == 0;
  }
  // The bits are combined, so "virus,worm" sets both and the order does not matter. One unknown
  // name refuses the whole field.
  for (const std::string& name : SplitText(s, ",")) {
    bool known = false;
    for (const auto& n : kNames)
      if (name == n.Name) *flags |= n.Bit, known = true;
    if (!known) return false;
  }
  return true;
}

// The position in the table is the code stored in the rule: "=" gives 0, ">=" 1 and "<>" 5.
// Reordering the table would change the meaning of built rules.
bool Operator(const std::string& s, uint8_t* op) {
  static const char* const kOps[] = {"=", ">=", "<=", ">", "<", "<>"};
  for (uint8_t i = 0; i < 6; ++i)
    if (s == kOps[i]) {
      *op = i;
      return true;
    }
  return false;
}

}  // namespace

// This list has to agree with the two chains of kinds in BuildSmallBaseBody: one parses the lines,
// the other writes the body.
bool IsSmallBaseKind(const std::string& kind) {
  for (const char* k : {"language", "keylogger", "rootkit", "scripts", "wizard", "drivers", "commands", "memsigns",
                        "memrules", "ports"})
    if (kind == k) return true;
  return false;
}

// Works in two steps: each manifest line is checked and added to the list of its kind, then the
// writer for that kind turns the list into the body. The first bad line stops the build with its
// number. Kind should be one that IsSmallBaseKind accepts; with another, the result is false, and
// a manifest without records leaves no message.
bool BuildSmallBaseBody(const std::string& kind, const std::string& manifest, std::string& body, int32_t* count,
                        uint32_t* extra, std::string* error) {
  std::string text;
  if (!ReadInputFile(manifest, kMaxManifestBytes, "manifest", text, error)) return false;
  // Files named in the manifest are looked up beside it, not in the current directory.
  std::string dir = DirOf(manifest);
  // One list per record type, of which a build fills only those of its kind. Records keep the
  // order of the manifest when they go to the writer.
  std::vector<TYTKTranslate> texts;
  std::vector<TKeyloggerModule> modules;
  std::vector<TRootkitDLLSetup> dlls;
  std::vector<TRootkitSetup> settings;
  std::vector<TYTKSysChkScript> scripts;
  std::vector<TYTKCustomScript> wizard;
  std::vector<TDriverRec> drivers;
  std::vector<TVSERecord> commands;
  std::vector<std::pair<uint16_t, TMemSign>> signs;
  std::vector<TMemDetectRec> rules;
  std::vector<TPortDescr> ports;

  std::istringstream ss(text);
  std::string line;
  int n = 0;
  // Takes n by reference, so the message names the line being parsed at the time of the call.
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(n) + ": " + why;
    return false;
  };
  while (std::getline(ss, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A module or DLL line may say where its entry comes from after a "#".
    if (kind == "keylogger" || kind == "rootkit") line = line.substr(0, line.find('#'));
    std::vector<std::string> w = Words(line);
    // In the other kinds a "#" is a comment only at the start of the first word; later in the line
    // it is part of the text.
    if (w.empty() || w[0][0] == '#') continue;
    const std::string& k = w[0];
    // Header lines are accepted in every kind, and their values are not looked at here. The kind
    // that decides the parsing is the argument.
    if (k == "kind" || k == "date" || k == "minversion" || k == "scramble") continue;
    std::string why;
    // Reset for each line, so an optional number that is left out is stored as 0.
    uint32_t a = 0, b = 0;
    if (kind == "language" && k == "t") {
      // The "1" put in front stops Num from reading a leading zero as octal and makes sure that
      // all four characters are digits: "0012" becomes 10012, and taking off 10000 leaves 12.
      if (w.size() < 2 || w[1].size() != 4 || !Num("1" + w[1], 19999, &a)) return fail("t NNNN text");
      TYTKTranslate t{static_cast<uint16_t>(a - 10000), ToAnsi(RestAfter(line, 2))};
      // Each new key is compared with all the earlier ones, so the numbers need not be sorted
      // here.
      for (const TYTKTranslate& x : texts)
        if (x.Number == t.Number) return fail("key " + w[1] + " twice");
      texts.push_back(std::move(t));
    } else if (kind == "keylogger" && k == "module") {
      // NAME is a single word, since a blank would make the next word the number.
      if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !Num(w[2], 0xFFFF, &a))) return fail("module NAME [NUMBER]");
      modules.push_back({ToAnsi(w[1]), static_cast<uint16_t>(a)});
    } else if (kind == "rootkit" && k == "dll") {
      if (w.size() < 2) return fail("dll NAME [include=...] [exclude=...]");
      TRootkitDLLSetup d;
      d.DllName = ToAnsi(w[1]);
      // The options may come in either order, and a repeated one replaces the earlier value. The
      // comma-separated list is stored as written, without being split.
      for (size_t i = 2; i < w.size(); ++i) {
        if (w[i].rfind("include=", 0) == 0) d.IncludeExports = w[i].substr(8);
        else if (w[i].rfind("exclude=", 0) == 0) d.ExcludeExports = w[i].substr(8);
        else return fail("unknown option " + w[i]);
      }
      dlls.push_back(std::move(d));
    } else if (kind == "rootkit" && k == "setting") {
      if (w.size() < 2) return fail("setting NAME [VALUE]");
      // The value may contain blanks; when it is missing, an empty string is stored.
      settings.push_back({ToAnsi(w[1]), ToAnsi(RestAfter(line, 2))});
    } else if (kind == "scripts" && k == "item") {
      TYTKSysChkScript s;
      if (w.size() < 3) return fail("item FILE NAME");
      // FILE must be a name without blanks, because everything after it is the display name. The
      // script is handled first, and a failure there skips the name, so why holds the first
      // reason.
      if (!ScriptText(dir, w[1], s.Script, &why) || !Compressed(RestAfter(line, 2), s.Name, &why)) return fail(why);
      scripts.push_back(std::move(s));
    } else if (kind == "wizard" && k == "item") {
      TYTKCustomScript s;
      // Four words at least: the keyword, the ID, the file and one word of the name.
      if (w.size() < 4 || !Num(w[1], 0xFFFF, &a)) return fail("item ID FILE NAME");
      s.Id = static_cast<int32_t>(a);
      if (!ScriptText(dir, w[2], s.Script, &why) || !Compressed(RestAfter(line, 3), s.Name, &why)) return fail(why);
      wizard.push_back(std::move(s));
    } else if (kind == "drivers" && k == "driver") {
      TDriverRec d;
      // Num writes straight into the record, so without the fifth word Extra keeps the value
      // TDriverRec starts with.
      if (w.size() < 4 || w.size() > 5 || (w.size() == 5 && !Num(w[4], 0xFFFFFFFF, &d.Extra)))
        return fail("driver NAME LINK FILE [EXTRA]");
      d.Name = AnsiUpperCase(w[1]);
      d.DeviceLink = w[2];
      // The image is stored byte for byte, with none of the conversion or compression that scripts
      // get.
      if (!ReadInputFile(dir + w[3], kMaxSourceBytes, "driver image", d.Image, &why)) return fail(why);
      drivers.push_back(std::move(d));
    } else if (kind == "commands" && k == "group") {
      TVSERecord r;
      // Kind tells the two records apart in the one list: 1 for a group, 2 for a command. The
      // decl, en and ru lines rely on it to find their command, so a group line in between ends
      // the command's block.
      r.Kind = 1;
      if (w.size() < 3 || !Num(w[1], 0xFFFF, &a)) return fail("group ID NAME");
      r.Group.Id = static_cast<int32_t>(a);
      r.Group.Name = ToAnsi(RestAfter(line, 2));
      commands.push_back(std::move(r));
    } else if (kind == "commands" && k == "command") {
      TVSERecord r;
      r.Kind = 2;
      if (w.size() != 4 || !Num(w[1], 0xFFFF, &a) || !Num(w[2], 0xFFFF, &b)) return fail("command ID ID2 NAME");
      r.Command.Id = static_cast<int32_t>(a);
      r.Command.Id2 = static_cast<int32_t>(b);
      r.Command.CommandName = w[3];
      commands.push_back(std::move(r));
    } else if (kind == "commands" && (k == "decl" || k == "en" || k == "ru")) {
      // The lines after a command: its declaration and its help line in each language.
      if (commands.empty() || commands.back().Kind != 2) return fail(k + " before any command");
      // Refers to the last element of the list, which stays in place because this branch adds no
      // records.
      TYTKCmdDescr& d = commands.back().Command;
      std::string& field = k == "decl" ? d.Text2 : k == "en" ? d.Text3 : d.Text4;
      // An empty field means "not given yet". That works because an empty text is refused below
      // and so can never be stored.
      if (!field.empty()) return fail(k + " twice for " + d.CommandName);
      field = ToAnsi(RestAfter(line, 1));
      if (field.empty()) return fail(k + " needs a text");
    } else if (kind == "memsigns" && k == "sign") {
      uint32_t b1, b2, run, crc;
      if (w.size() != 7 || !Num(w[2], 0xFFFF, &a) || !Num(w[3], 255, &b1) || !Num(w[4], 255, &b2) ||
          !Num(w[5], 255, &run) || !Num(w[6], 0xFFFFFFFF, &crc))
        return fail("sign NAME NUMBER B1 B2 RUNLENGTH CRC");
      // The field order differs from the manifest line, where B1 and B2 stand before the run
      // length; those two go into the key instead.
      TMemSign s{ToAnsi(w[1]), static_cast<uint16_t>(a), static_cast<uint8_t>(run), crc};
      // The key holds the first byte in its high half: B1 = 0x12 and B2 = 0x34 give 0x1234.
      // Several signatures may share a key, as nothing here refuses duplicates.
      signs.emplace_back(static_cast<uint16_t>(b1 << 8 | b2), std::move(s));
    } else if (kind == "memrules" && k == "rule") {
      TMemDetectRec r;
      // The two numbers come together or not at all. Their limit is the largest signed 32-bit
      // value, so the casts below cannot turn them negative.
      if ((w.size() != 2 && w.size() != 4) ||
          (w.size() == 4 && (!Num(w[2], 0x7FFFFFFF, &a) || !Num(w[3], 0x7FFFFFFF, &b))))
        return fail("rule NAME [NUMBER1 NUMBER2]");
      r.Name = ToAnsi(w[1]);
      r.Number1 = static_cast<int32_t>(a);
      r.Number2 = static_cast<int32_t>(b);
      rules.push_back(std::move(r));
    } else if (kind == "memrules" && (k == "need" || k == "also" || k == "unless")) {
      TMemDetectCr c;
      // A criterion belongs to the nearest rule line above it, so moving lines in the manifest
      // changes which rule they restrict.
      if (rules.empty()) return fail(k + " before any rule");
      if (w.size() != 4 || !Operator(w[2], &c.Operator) || !Num(w[3], 255, &a)) return fail(k + " COUNTER OP VALUE");
      c.CounterName = w[1];
      c.Value = static_cast<uint8_t>(a);
      TMemDetectRec& r = rules.back();
      (k == "need" ? r.Criteria1 : k == "also" ? r.Criteria2 : r.ExcludeCriteria).push_back(c);
    } else if (kind == "ports" && k == "port") {
      TPortDescr d;
      // Five words are the least: the keyword, number, protocol, flags and one word of the name.
      // PortFlags starts by clearing the flags, so it has to run before the UDP bit is added.
      if (w.size() < 5 || !Num(w[1], 0xFFFF, &a) || (w[2] != "tcp" && w[2] != "udp") || !PortFlags(w[3], &d.Flags))
        return fail("port NUMBER tcp|udp FLAGS NAME [| DESCRIPTION]");
      d.Port = static_cast<uint16_t>(a);
      if (w[2] == "udp") d.Flags |= kPortFlagUdp;
      std::string rest = RestAfter(line, 4);
      size_t bar = rest.find('|');
      // For "Web server | pages" the name is "Web server" and the description "pages". Without a
      // bar, find gives npos and substr takes the whole rest as the name.
      d.Name = ToAnsi(Trim(rest.substr(0, bar)));
      if (bar != std::string::npos) d.Description = ToAnsi(Trim(rest.substr(bar + 1)));
      // Five words do not prove that there is a name: in "port 80 tcp - | pages" the bar is the
      // fifth word and the name is empty.
      if (d.Name.empty()) return fail("a port needs a name");
      ports.push_back(std::move(d));
    } else {
      // Also catches a keyword that is valid for another kind, such as "dll" in a ports manifest.
      return fail("unknown line " + k + " for kind " + kind);
    }
  }

  *extra = 0;
  // The count set with each body is needed to read it back: DescribeSmallBase hands the header's
  // RecordCount to the matching reader. It is set even when the writer fails, so a caller must
  // look at the result first.
  bool ok = false;
  if (kind == "language") {
    ok = WriteLanguageBody(texts, body, error);
    *count = static_cast<int32_t>(texts.size());
  } else if (kind == "keylogger") {
    ok = WriteKeyloggerBody(modules, body, error);
    *count = static_cast<int32_t>(modules.size());
  } else if (kind == "rootkit") {
    // The rootkit body holds two lists, so the count gives the DLLs and extra the settings. For
    // every other kind extra stays 0.
    ok = WriteRootkitBody(dlls, settings, body, error);
    *count = static_cast<int32_t>(dlls.size());
    *extra = static_cast<uint32_t>(settings.size());
  } else if (kind == "scripts") {
    ok = WriteSysChkScripts(scripts, body, error);
    *count = static_cast<int32_t>(scripts.size());
  } else if (kind == "wizard") {
    ok = WriteCustomScripts(wizard, body, error);
    *count = static_cast<int32_t>(wizard.size());
  } else if (kind == "drivers") {
    ok = WriteDriverRecords(drivers, body, error);
    *count = static_cast<int32_t>(drivers.size());
  } else if (kind == "commands") {
    ok = WriteVSERecords(commands, body, error);
    *count = static_cast<int32_t>(commands.size());
  } else if (kind == "memsigns") {
    ok = WriteMemSigns(signs, body, error);
    *count = static_cast<int32_t>(signs.size());
  } else if (kind == "memrules") {
    ok = WriteMemRules(rules, body, error);
    *count = static_cast<int32_t>(rules.size());
  } else if (kind == "ports") {
    ok = WritePortDescriptions(ports, body, error);
    *count = static_cast<int32_t>(ports.size());
  }
  return ok;
}

}  // namespace ytkdb

namespace ytkdb {

// Picks the reader from the file name, since the header values used here give only the counts. The
// result tells whether the body could be read; What is filled either way and after a failure
// describes only the records the reader left in the list.
bool DescribeSmallBase(const std::string& file, ytk::ByteView body, const ytk::TBaseHeader& h, std::string* what) {
  using namespace ytk;
  // Names are compared in lower case, so every name tested below must be written in lower case.
  std::string n = AnsiLowerCase(file);
  bool ok = true;
  size_t items = 0;
  if (n.rfind("lang_", 0) == 0) {
    std::vector<TYTKTranslate> r;
    ok = ReadLanguageBody(body, h.RecordCount, r);
    items = r.size();
    *what = std::to_string(items) + " texts";
  } else if (n == "keylogger.ytk") {
    std::vector<TKeyloggerModule> r;
    ok = ReadKeyloggerBody(body, h.RecordCount, r);
    *what = std::to_string(r.size()) + " modules";
  } else if (n == "rootkit.ytk" || n == "rk.ytk" || n == "checkrk.ytk") {
    std::vector<TRootkitDLLSetup> d;
    std::vector<TRootkitSetup> st;
    // Takes the number of settings from Extra, where BuildSmallBaseBody put it.
    ok = ReadRootkitBody(body, h.RecordCount, static_cast<int32_t>(h.Extra), d, st);
    *what = std::to_string(d.size()) + " DLLs, " + std::to_string(st.size()) + " settings";
  } else if (n == "syscheck.ytk" || n == "sysipu.ytk" || n == "repair.ytk" || n == "scripts.ytk" ||
             n == "backup.ytk" || n == "neurale.ytk") {
    std::vector<TYTKSysChkScript> r;
    ok = ReadSysChkScripts(body, h.RecordCount, r);
    *what = std::to_string(r.size()) + " scripts";
  } else if (BaseRowGroup(n) == 4) {
    std::vector<TYTKCustomScript> r;
    ok = ReadCustomScripts(body, h.RecordCount, r);
    *what = std::to_string(r.size()) + " wizard scripts";
  } else if (n == "krnldrv.ytk") {
    std::vector<TDriverRec> r;
    ok = ReadDriverRecords(body, h.RecordCount, r);
    *what = std::to_string(r.size()) + " drivers";
  } else if (n == "vse_ru.ytk") {
    std::vector<TYTKCmdGroup> g;
    std::vector<TYTKCmdDescr> c;
    // Groups and commands share one RecordCount but come back in two lists: a base of 2 groups and
    // 5 commands has 7 records.
    ok = ReadVSERecords(body, h.RecordCount, g, c);
    *what = std::to_string(g.size()) + " groups, " + std::to_string(c.size()) + " commands";
  } else if (n == "neuralm.ytk") {
    std::vector<std::pair<uint16_t, TMemSign>> r;
    ok = ReadMemSigns(body, h.RecordCount, r);
    *what = std::to_string(r.size()) + " memory signatures";
  } else if (n == "neurald.ytk") {
    std::vector<TMemDetectRec> r;
    ok = ReadMemRules(body, h.RecordCount, r);
    *what = std::to_string(r.size()) + " rules";
  } else if (n == "ports.ytk") {
    std::vector<TPortDescr> r;
    // This reader returns a state instead of a bool, and anything short of a complete read counts
    // as a failure.
    ok = ReadPortDescriptions(body, h.RecordCount, r) == TBodyRead::kComplete;
    *what = std::to_string(r.size()) + " ports";
  } else {
    *what = std::to_string(body.size()) + " body bytes";
  }
  // A name that matches no branch is described by its size alone and returns true, without its
  // body having been parsed.
  return ok;
}

}  // namespace ytkdb
