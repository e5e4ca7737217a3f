// ytkdb: the database builder. Writes base files and containers from the readable manifests
// under base/, computes signatures and known-file pairs from sample files, and dumps or
// verifies a container with the engine's own readers.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/qCompressedText.h"
#include "core/qText.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"
#include "engine/qFileScanner.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/autoruns/qParserAR.h"
#include "engine/unpack/qUnRar.h"
#include "SmallBases.h"

using namespace ytk;

namespace {

// Manifests are small text files; anything larger is a mistake.
constexpr uint64_t kMaxManifestBytes = 16ull << 20;
constexpr uint64_t kMaxContainerBytes = 1ull << 31;

int Usage() {
  std::fprintf(stderr,
               "usage: ytkdb container MANIFEST OUT.bin [--loose DIR]\n"
               "       ytkdb base MANIFEST OUT.ytk\n"
               "       ytkdb codelib OUT.ytk NAME FILE [NAME FILE...]  (extract base of code libraries)\n"
               "       ytkdb sig SAMPLE NAME          (prints a 'sig' line for a base manifest)\n"
               "       ytkdb known FILE...            (prints 'pair' lines)\n"
               "       ytkdb dump CONTAINER.bin\n"
               "       ytkdb verify CONTAINER.bin\n"
               "       ytkdb check CONTAINER.bin FILE...  (the engine's verdict on each file)\n");
  return 2;
}

bool ReadFile(const std::string& path, std::string& out, uint64_t max) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return out.size() <= max;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

std::string DirOf(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream ss(line);
  std::string x;
  while (ss >> x) w.push_back(x);
  return w;
}

bool ParseU32(const std::string& s, uint32_t* v) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long x = std::strtoull(s.c_str(), &end, 0);
  if (errno || *end || x > 0xFFFFFFFFull || s[0] == '-') return false;
  *v = static_cast<uint32_t>(x);
  return true;
}

// A manifest line with its place, for messages.
struct TLine {
  std::string File;
  int Number = 0;
  std::vector<std::string> Words;
  std::string Rest(size_t from) const {
    std::string r;
    for (size_t i = from; i < Words.size(); ++i) r += (i > from ? " " : "") + Words[i];
    return r;
  }
};

bool Fail(const TLine& l, const std::string& why) {
  std::fprintf(stderr, "ytkdb: %s:%d: %s\n", l.File.c_str(), l.Number, why.c_str());
  return false;
}

int FailRc(const TLine& l, const std::string& why) {
  Fail(l, why);
  return 1;
}

bool ReadManifest(const std::string& path, std::vector<TLine>& lines) {
  std::string text;
  if (!ReadFile(path, text, kMaxManifestBytes)) {
    std::fprintf(stderr, "ytkdb: cannot read %s\n", path.c_str());
    return false;
  }
  std::istringstream ss(text);
  std::string line;
  int n = 0;
  while (std::getline(ss, line)) {
    ++n;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    TLine l{path, n, Words(line)};
    if (!l.Words.empty()) lines.push_back(std::move(l));
  }
  return true;
}

// A text file of the sources (UTF-8, any line ends) as the program stores it: ANSI code page,
// CR LF line ends, dictionary-compressed.
bool LoadText(const TLine& l, const std::string& path, std::string& out) {
  std::string utf8;
  if (!ReadFile(path, utf8, kMaxManifestBytes)) return Fail(l, "cannot read " + path);
  std::string ansi = ToAnsi(utf8), crlf;
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] == '\r') continue;
    if (ansi[i] == '\n') crlf += "\r\n";
    else crlf += ansi[i];
  }
  size_t bad = 0;
  if (!CompressText(crlf, &out, &bad)) return Fail(l, path + ": control byte 1..6 at offset " + std::to_string(bad));
  if (out.empty() || out.size() > 0xFFFF) return Fail(l, path + ": a stored text has 1 to 65535 bytes");
  return true;
}

bool ParseDate(const TLine& l, double* date) {
  if (l.Words.size() < 2) return Fail(l, "date needs a value");
  if (l.Words[1] == "build") {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    int64_t t = epoch ? std::strtoll(epoch, nullptr, 10) : static_cast<int64_t>(std::time(nullptr));
    *date = UnixTimeToBaseDate(t);
    return true;
  }
  int y = 0, m = 0, d = 0, hh = 0, mm = 0;
  if (std::sscanf(l.Words[1].c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
    return Fail(l, "date is 'build' or YYYY-MM-DD [HH:MM]");
  if (l.Words.size() > 2 && std::sscanf(l.Words[2].c_str(), "%d:%d", &hh, &mm) != 2) return Fail(l, "bad time");
  // Days from civil (proleptic Gregorian), then to the base-date epoch 1899-12-30.
  int yy = m <= 2 ? y - 1 : y;
  int era = (yy >= 0 ? yy : yy - 399) / 400;
  int yoe = yy - era * 400;
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t unixDays = static_cast<int64_t>(era) * 146097 + doe - 719468;
  *date = static_cast<double>(unixDays + 25569) + (hh * 60 + mm) / 1440.0;
  return true;
}

// One base file from its manifest.
bool BuildBase(const std::string& manifest, const std::string& fileName, std::string& out) {
  std::vector<TLine> lines;
  if (!ReadManifest(manifest, lines)) return false;
  std::string dir = DirOf(manifest);
  TBaseWriteOptions opt;
  opt.RowGroup = BaseRowGroup(fileName);
  std::string kind;
  bool compact = false;
  std::vector<TVirusDescr> sigs;
  std::vector<TYTKScript> scripts;
  std::vector<TYTKNeuro> neuros;
  std::vector<TFileSign> pairs;
  std::vector<TParserARRule> parRules;
  for (const TLine& l : lines) {
    const std::vector<std::string>& w = l.Words;
    const std::string& k = w[0];
    if (k == "kind") {
      if (w.size() != 2 || (w[1] != "signatures" && w[1] != "neural" && w[1] != "knownfiles" &&
                            w[1] != "parserrules" && !ytkdb::IsSmallBaseKind(w[1])))
        return Fail(l, "kind is signatures, neural, knownfiles, parserrules, language, keylogger, rootkit, scripts, wizard, "
                       "drivers, commands, memsigns, memrules or ports");
      kind = w[1];
    } else if (k == "date") {
      if (!ParseDate(l, &opt.Date)) return false;
    } else if (k == "minversion") {
      if (w.size() != 2 || !DoubleToReal48(std::strtod(w[1].c_str(), nullptr), &opt.MinVersion))
        return Fail(l, "minversion needs a number");
    } else if (k == "scramble") {
      uint32_t v = 0;
      if (w.size() != 2 || !ParseU32(w[1], &v) || v > 255) return Fail(l, "scramble needs a byte");
      opt.ScrambleParam = static_cast<uint8_t>(v);
    } else if (k == "compact") {
      compact = w.size() == 2 && w[1] == "yes";
    } else if (k == "sig") {
      // sig NAME KEYLOW KEYHIGH HEAD TAIL SUM5000 SUM10000 [nosuspicion] [script=ID]
      if (w.size() < 8) return Fail(l, "sig NAME KEYLOW KEYHIGH HEAD TAIL SUM5000 SUM10000 [nosuspicion] [script=ID]");
      TVirusDescr r;
      r.Name = ToAnsi(w[1]);
      if (!ParseU32(w[2], &r.KeyLow) || !ParseU32(w[3], &r.KeyHigh) || r.KeyLow > r.KeyHigh)
        return Fail(l, "bad size range");
      for (int s = 0; s < 4; ++s)
        if (!ParseU32(w[4 + static_cast<size_t>(s)], &r.Sums[s])) return Fail(l, "bad sum");
      if (!r.Sums[0] && !r.Sums[1] && !r.Sums[2] && !r.Sums[3]) return Fail(l, "a record with four zero sums never matches");
      for (size_t i = 8; i < w.size(); ++i) {
        uint32_t id = 0;
        if (w[i] == "nosuspicion") r.Flags |= kSigNoSuspicion;
        else if (w[i].rfind("script=", 0) == 0 && ParseU32(w[i].substr(7), &id) && id != 0) r.ScriptID = static_cast<int32_t>(id);
        else return Fail(l, "unknown option " + w[i]);
      }
      sigs.push_back(r);
    } else if (k == "script") {
      uint32_t id = 0;
      TYTKScript s;
      if (w.size() != 3 || !ParseU32(w[1], &id) || id == 0) return Fail(l, "script ID FILE");
      s.ID = static_cast<int32_t>(id);
      if (!LoadText(l, dir + w[2], s.Text)) return false;
      scripts.push_back(s);
    } else if (k == "neuro") {
      TYTKNeuro n;
      if (w.size() != 3) return Fail(l, "neuro NAME FILE");
      n.Name = ToAnsi(w[1]);
      if (!LoadText(l, dir + w[2], n.Text)) return false;
      neuros.push_back(n);
    } else if (k == "pair") {
      TFileSign p;
      if (w.size() != 3 || !ParseU32(w[1], &p.Size) || !ParseU32(w[2], &p.Checksum)) return Fail(l, "pair SIZE CHECKSUM");
      pairs.push_back(p);
    } else if (k == "known") {
      TFileSign p;
      TFileSignCheck check("");
      if (w.size() != 2 || !check.ComputeFileChecksum(dir + w[1], p.Checksum, p.Size)) return Fail(l, "known FILE: cannot read it");
      pairs.push_back(p);
    } else if (k == "rule") {
      // rule KIND CLASS PATTERN [REPLACEMENT]; a manifest word has no blanks or "#", so
      // "{sp}", "{hash}" and "{nl}" stand for them.
      TParserARRule r;
      uint32_t kindNo = 0;
      int64_t cls = 0;
      if (w.size() < 4 || w.size() > 5 || !ParseU32(w[1], &kindNo) || kindNo > 0xFFFF || !TryStrToInt64(w[2], &cls) ||
          cls < -32768 || cls > 32767)
        return Fail(l, "rule KIND CLASS PATTERN [REPLACEMENT]");
      auto unescape = [](const std::string& t) {
        std::string out;
        for (size_t i = 0; i < t.size();) {
          if (t.compare(i, 4, "{sp}") == 0) out += ' ', i += 4;
          else if (t.compare(i, 6, "{hash}") == 0) out += '#', i += 6;
          else if (t.compare(i, 4, "{nl}") == 0) out += "\r\n", i += 4;
          else out += t[i++];
        }
        return ToAnsi(out);
      };
      r.Kind = static_cast<uint16_t>(kindNo);
      r.ClassNo = static_cast<int16_t>(cls);
      r.Pattern = unescape(w[3]);
      if (w.size() == 5) r.Replacement = unescape(w[4]);
      if (r.Pattern.empty()) return Fail(l, "an empty pattern is no rule");
      parRules.push_back(r);
    } else if (ytkdb::IsSmallBaseKind(kind)) {
      continue;  // read with its own rules below
    } else {
      return Fail(l, "unknown line " + k);
    }
  }
  std::string body, error;
  if (kind == "signatures") {
    if (!WriteSignatureBody(sigs, scripts, compact, body, &error)) return Fail({manifest, 0, {}}, error);
    opt.RecordCount = static_cast<int32_t>(sigs.size());
  } else if (kind == "neural") {
    if (!WriteNeuroBody(neuros, body, &error)) return Fail({manifest, 0, {}}, error);
    opt.RecordCount = static_cast<int32_t>(neuros.size());
  } else if (kind == "knownfiles") {
    body = WriteFileSignBody(pairs);
    opt.RecordCount = static_cast<int32_t>(pairs.size());
  } else if (kind == "parserrules") {
    if (!WriteParserRules(parRules, body, &error)) return Fail({manifest, 0, {}}, error);
    opt.RecordCount = static_cast<int32_t>(parRules.size());
  } else if (ytkdb::IsSmallBaseKind(kind)) {
    if (!ytkdb::BuildSmallBaseBody(kind, manifest, body, &opt.RecordCount, &opt.Extra, &error))
      return Fail({manifest, 0, {}}, error);
  } else {
    return Fail({manifest, 0, {}}, "no kind line");
  }
  out = PackBaseFile(body, opt);
  if (out.empty()) return Fail({manifest, 0, {}}, "deflate failed");
  return true;
}

int CmdBase(const std::string& manifest, const std::string& outPath) {
  std::string fileName = outPath.substr(outPath.find_last_of('/') + 1), out;
  if (!BuildBase(manifest, fileName, out)) return 1;
  return WriteFile(outPath, out) ? 0 : 1;
}

int CmdContainer(const std::string& manifest, const std::string& outPath, const std::string& looseDir) {
  std::vector<TLine> lines;
  if (!ReadManifest(manifest, lines)) return 1;
  std::string dir = DirOf(manifest);
  std::vector<TContainerInput> entries;
  uint32_t key = 0x6B;
  for (const TLine& l : lines) {
    const std::vector<std::string>& w = l.Words;
    if (w[0] == "key") {
      if (w.size() != 2 || !ParseU32(w[1], &key) || key > 255) return FailRc(l, "key needs a byte");
    } else if (w[0] == "entry" || w[0] == "loose") {
      if (w.size() != 3) return FailRc(l, w[0] + " NAME MANIFEST");
      TContainerInput e;
      e.Name = AnsiLowerCase(w[1]);
      if (!BuildBase(dir + w[2], e.Name, e.Data)) return 1;
      if (w[0] == "loose") {
        if (looseDir.empty()) continue;
        if (!WriteFile(looseDir + "/" + e.Name, e.Data)) return FailRc(l, "cannot write into " + looseDir);
        continue;
      }
      for (const TContainerInput& x : entries)
        if (x.Name == e.Name) return FailRc(l, "entry listed twice: " + e.Name);
      entries.push_back(std::move(e));
    } else {
      return FailRc(l, "unknown line " + w[0]);
    }
  }
  std::string out, error;
  if (!BuildContainer(entries, static_cast<uint8_t>(key), out, &error)) {
    std::fprintf(stderr, "ytkdb: %s\n", error.c_str());
    return 1;
  }
  return WriteFile(outPath, out) ? 0 : 1;
}

// The extract base: one record per library, name and file image, row group 0.
int CmdCodeLib(const std::string& outPath, int argc, char** argv) {
  std::vector<TCodeLibRecord> records;
  for (int i = 0; i + 1 < argc; i += 2) {
    TCodeLibRecord r;
    r.Name = argv[i];
    if (!ReadFile(argv[i + 1], r.Code, kMaxContainerBytes)) {
      std::fprintf(stderr, "ytkdb: cannot read %s\n", argv[i + 1]);
      return 1;
    }
    records.push_back(std::move(r));
  }
  std::string body, error;
  if (!WriteCodeLibBody(records, body, &error)) {
    std::fprintf(stderr, "ytkdb: %s\n", error.c_str());
    return 1;
  }
  TBaseWriteOptions opt;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  opt.Date = UnixTimeToBaseDate(epoch ? std::strtoll(epoch, nullptr, 10) : static_cast<int64_t>(std::time(nullptr)));
  opt.RecordCount = static_cast<int32_t>(records.size());
  opt.RowGroup = 0;
  std::string out = PackBaseFile(body, opt);
  if (out.empty()) {
    std::fprintf(stderr, "ytkdb: deflate failed\n");
    return 1;
  }
  return WriteFile(outPath, out) ? 0 : 1;
}

int CmdSig(const std::string& sample, const std::string& name) {
  TFileScanner scanner;
  TVirusDescr r;
  std::string error;
  if (!scanner.ScanFile(sample)) {
    std::fprintf(stderr, "ytkdb: cannot scan %s\n", sample.c_str());
    return 1;
  }
  if (!MakeSignature(scanner.FileInfo, ToAnsi(name), &r, &error)) {
    std::fprintf(stderr, "ytkdb: %s: %s\n", sample.c_str(), error.c_str());
    return 1;
  }
  std::printf("sig %s %" PRIu32 " %" PRIu32 " 0x%08" PRIX32 " 0x%08" PRIX32 " 0x%08" PRIX32 " 0x%08" PRIX32 "\n",
              name.c_str(), r.KeyLow, r.KeyHigh, r.Sums[0], r.Sums[1], r.Sums[2], r.Sums[3]);
  return 0;
}

int CmdKnown(int argc, char** argv) {
  TFileSignCheck check("");
  int rc = 0;
  for (int i = 0; i < argc; ++i) {
    uint32_t sum = 0, size = 0;
    if (!check.ComputeFileChecksum(argv[i], sum, size)) {
      std::fprintf(stderr, "ytkdb: cannot read %s\n", argv[i]);
      rc = 1;
      continue;
    }
    std::printf("pair %" PRIu32 " 0x%08" PRIX32 "  # %s\n", size, sum, argv[i]);
  }
  return rc;
}

// Dump and verify read the container through the engine's own readers, as the program does.
int CmdDump(const std::string& path, bool verbose) {
  std::string bytes;
  if (!ReadFile(path, bytes, kMaxContainerBytes)) {
    std::fprintf(stderr, "ytkdb: cannot read %s\n", path.c_str());
    return 1;
  }
  SetContainerSource([&bytes](ByteView* v) {
    *v = ByteView(bytes);
    return true;
  });
  std::vector<std::string> names;
  if (!ListContainerFiles("*", names)) {
    std::fprintf(stderr, "ytkdb: %s is no container\n", path.c_str());
    return 1;
  }
  int rc = 0;
  for (const std::string& n : names) {
    std::string stream;
    TBaseHeader h;
    TBaseLoad r = LoadBaseFile(n, BaseRowGroup(n), stream, &h);
    if (r != TBaseLoad::kOk) {
      std::fprintf(stderr, "ytkdb: %s: %s\n", n.c_str(), r == TBaseLoad::kDamaged ? "damaged" : "not a base file");
      rc = 1;
      continue;
    }
    ByteView body = ByteView(stream).From(kBaseHeaderSize);
    std::string what;
    bool whole = true;
    if (StartsText("main", n) || n == "daily.ytk") {
      std::vector<TVirusDescr> recs;
      std::vector<TYTKScript> scripts;
      whole = ReadSignatureBody(body, h.RecordCount, recs, scripts) == TBodyRead::kComplete &&
              recs.size() == static_cast<size_t>(h.RecordCount);
      what = std::to_string(recs.size()) + " signatures, " + std::to_string(scripts.size()) + " scripts";
      if (verbose)
        for (const TVirusDescr& d : recs)
          what += "\n    " + AnsiToUtf8(d.Name) + " " + std::to_string(d.KeyLow) + ".." + std::to_string(d.KeyHigh);
    } else if (n == "neural.ytk") {
      std::vector<TYTKNeuro> ns;
      whole = ReadNeuroBody(body, h.RecordCount, ns);
      what = std::to_string(ns.size()) + " texts";
    } else if (StartsText("signf", n)) {
      std::vector<TFileSign> ps;
      whole = ReadFileSignBody(body, h.RecordCount, ps) == TBodyRead::kComplete;
      what = std::to_string(ps.size()) + " known files";
    } else {
      whole = ytkdb::DescribeSmallBase(n, body, h, &what);
    }
    if (!whole) rc = 1;
    std::printf("%-20s %s  min %.2f  %d records  %s%s\n", n.c_str(), FormatBaseDate(h.Date).c_str(),
                Real48ToDouble(h.MinVersion), h.RecordCount, what.c_str(), whole ? "" : "  (INCOMPLETE)");
  }
  ResetContainerSource();
  return rc;
}

// The engine's own verdict with the container's signature bases: file facts, then matching.
// Exit 0 when every file was read, whatever the verdicts.
int CmdCheck(const std::string& path, int argc, char** argv) {
  std::string bytes;
  if (!ReadFile(path, bytes, kMaxContainerBytes)) {
    std::fprintf(stderr, "ytkdb: cannot read %s\n", path.c_str());
    return 1;
  }
  SetContainerSource([&bytes](ByteView* v) {
    *v = ByteView(bytes);
    return true;
  });
  TAntivirus av("");
  bool loaded = av.LoadBases();
  ResetContainerSource();
  if (!loaded) {
    std::fprintf(stderr, "ytkdb: %s: %s\n", path.c_str(), av.LoadErrors.c_str());
    return 1;
  }
  int rc = 0;
  for (int i = 0; i < argc; ++i) {
    TFileScanner scanner;
    if (!scanner.ScanFile(argv[i])) {
      std::fprintf(stderr, "ytkdb: cannot scan %s\n", argv[i]);
      rc = 1;
      continue;
    }
    TVirusDescr d;
    int32_t r = av.CheckFile(scanner.FileInfo, d);
    std::printf("%s: %d %s\n", argv[i], r, AnsiToUtf8(av.LastName).c_str());
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "container" && (argc == 4 || (argc == 6 && std::strcmp(argv[4], "--loose") == 0)))
    return CmdContainer(argv[2], argv[3], argc == 6 ? argv[5] : "");
  if (cmd == "base" && argc == 4) return CmdBase(argv[2], argv[3]);
  if (cmd == "codelib" && argc >= 5 && argc % 2 == 1) return CmdCodeLib(argv[2], argc - 3, argv + 3);
  if (cmd == "sig" && argc == 4) return CmdSig(argv[2], argv[3]);
  if (cmd == "known" && argc >= 3) return CmdKnown(argc - 2, argv + 2);
  if (cmd == "check" && argc >= 4) return CmdCheck(argv[2], argc - 3, argv + 3);
  if (cmd == "dump" && argc == 3) return CmdDump(argv[2], true);
  if (cmd == "verify" && argc == 3) {
    int rc = CmdDump(argv[2], false);
    std::printf("%s\n", rc == 0 ? "container verified" : "container has errors");
    return rc;
  }
  return Usage();
}
