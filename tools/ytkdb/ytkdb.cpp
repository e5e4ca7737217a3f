// ytkdb: the database builder. Writes base files and containers from the readable manifests
// under base/, computes signatures and known-file pairs from sample files, and dumps or
// verifies a container with the engine's own readers.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/text/qCompressedText.h"
#include "core/text/qText.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"
#include "engine/qFileScanner.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/autoruns/qParserAR.h"
#include "engine/unpack/qUnRar.h"
#include "InputFiles.h"
#include "SmallBases.h"
#include "UpdateArchive.h"

using namespace ytk;
using ytkdb::kMaxContainerBytes;
using ytkdb::kMaxManifestBytes;
using ytkdb::kMaxSourceBytes;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: ytkdb container MANIFEST OUT.bin [--loose DIR]\n"
               "       ytkdb base MANIFEST OUT.ytk\n"
               "       ytkdb codelib OUT.ytk NAME FILE [NAME FILE...]  (extract base of code libraries)\n"
               "       ytkdb sig SAMPLE NAME          (prints a 'sig' line for a base manifest)\n"
               "       ytkdb known FILE|FOLDER...     (prints 'pair' lines)\n"
               "       ytkdb knownbase OUT.ytk FILE|FOLDER...  (a known-files base of every file there)\n"
               "       ytkdb dump CONTAINER.bin\n"
               "       ytkdb verify CONTAINER.bin\n"
               "       ytkdb check CONTAINER.bin FILE...  (the engine's verdict on each file)\n"
               "       ytkdb keygen PRIVATE.pem PUBLIC.b64   (the mirror's signing key pair)\n"
               "       ytkdb update OUT.zip PRIVATE.pem [--serial=N] [--min-ver=V] [--cur-ver=V] FILE[=SERVERNAME]...\n"
               "                                     (the signed descriptor archive ytkupd.zip; the serial\n"
               "                                     defaults to the UTC time as YYYYMMDDhhmmss)\n");
  return 2;
}

// Reads Path whole, or says why not (its size and the limit when it is too large).
bool ReadFile(const std::string& path, uint64_t limit, const char* what, std::string& out) {
  std::string error;
  if (ytkdb::ReadInputFile(path, limit, what, out, &error)) return true;
  std::fprintf(stderr, "ytkdb: %s\n", error.c_str());
  return false;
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

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The blank-separated words of Line, as views into it.
void Words(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
}

// A number as C reads one with base 0: decimal, hexadecimal after "0x", octal after "0".
bool ParseU32(std::string_view s, uint32_t* v) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, *v, base);
  return ec == std::errc() && p == end;
}

// A name of the manifest (UTF-8) as the program stores it; most are plain ASCII, which stays
// as it is.
std::string AnsiName(std::string_view utf8) {
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) return ToAnsi(utf8);
  return std::string(utf8);
}

// A manifest line with its place, for messages. Its words are views into the manifest's text,
// valid while the line is handled.
struct TLine {
  std::string File;
  int Number = 0;
  std::vector<std::string_view> Words;
  std::string Word(size_t i) const { return std::string(Words[i]); }
  std::string Rest(size_t from) const {
    std::string r;
    for (size_t i = from; i < Words.size(); ++i) (r += i > from ? " " : "") += Words[i];
    return r;
  }
};

bool Fail(const TLine& l, const std::string& why) {
  std::fprintf(stderr, "ytkdb: %s:%d: %s\n", l.File.c_str(), l.Number, why.c_str());
  return false;
}

// Calls Handle for every line of the manifest Text (read from Path) that holds a word ("#"
// starts a comment), in order, until one answers False. A manifest can hold a million lines,
// so none is kept.
template <typename F>
bool ForEachManifestLine(const std::string& path, const std::string& text, F&& handle) {
  TLine l;
  l.File = path;
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++l.Number;
    line = line.substr(0, line.find('#'));
    Words(line, l.Words);
    if (!l.Words.empty() && !handle(static_cast<const TLine&>(l))) return false;
  }
  return true;
}

// A text file of the sources (UTF-8, any line ends) as the program stores it: ANSI code page,
// CR LF line ends, dictionary-compressed.
bool LoadText(const TLine& l, const std::string& path, std::string& out) {
  std::string utf8, error;
  if (!ytkdb::ReadInputFile(path, kMaxSourceBytes, "script or text source", utf8, &error)) return Fail(l, error);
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

// The date of a base made now: SOURCE_DATE_EPOCH when set, so that a build can be repeated.
double BuildDate() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  int64_t t = epoch ? std::strtoll(epoch, nullptr, 10) : static_cast<int64_t>(std::time(nullptr));
  return UnixTimeToBaseDate(t);
}

bool ParseDate(const TLine& l, double* date) {
  if (l.Words.size() < 2) return Fail(l, "date needs a value");
  if (l.Words[1] == "build") {
    *date = BuildDate();
    return true;
  }
  int y = 0, m = 0, d = 0, hh = 0, mm = 0;
  if (std::sscanf(l.Word(1).c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
    return Fail(l, "date is 'build' or YYYY-MM-DD [HH:MM]");
  if (l.Words.size() > 2 && std::sscanf(l.Word(2).c_str(), "%d:%d", &hh, &mm) != 2) return Fail(l, "bad time");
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

// The known-file pairs of Path: the file itself, or every regular file under the folder, in
// name order so that a base built twice is the same. A file that cannot be read (or is 4 GiB or
// larger) is named on stderr and counts in Skipped; false when Path itself is missing.
bool KnownPairs(const std::string& path, std::vector<std::pair<std::string, TFileSign>>& out, int* skipped) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> files;
  if (fs::is_directory(path, ec)) {
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec)) files.push_back(it->path().string());
    if (ec) std::fprintf(stderr, "ytkdb: %s: %s\n", path.c_str(), ec.message().c_str());
    std::sort(files.begin(), files.end());
  } else if (fs::is_regular_file(path, ec)) {
    files.push_back(path);
  } else {
    std::fprintf(stderr, "ytkdb: %s is neither a file nor a folder\n", path.c_str());
    return false;
  }
  TFileSignCheck check("");
  for (const std::string& f : files) {
    TFileSign p;
    if (!check.ComputeFileChecksum(f, p.Checksum, p.Size)) {
      std::fprintf(stderr, "ytkdb: cannot read %s (or it is 4 GiB or larger): left out\n", f.c_str());
      ++*skipped;
      continue;
    }
    out.emplace_back(f, p);
  }
  return true;
}

// Appends the pairs of Found that Pairs does not hold yet: copies of one file (a folder of
// trusted files often has many) need one record.
void AddUniquePairs(const std::vector<std::pair<std::string, TFileSign>>& found, std::vector<TFileSign>& pairs) {
  std::set<std::pair<uint32_t, uint32_t>> seen;
  for (const TFileSign& p : pairs) seen.emplace(p.Size, p.Checksum);
  for (const auto& f : found)
    if (seen.emplace(f.second.Size, f.second.Checksum).second) pairs.push_back(f.second);
}

// One base file from its manifest.
bool BuildBase(const std::string& manifest, const std::string& fileName, std::string& out) {
  std::string text;
  if (!ReadFile(manifest, kMaxManifestBytes, "manifest", text)) return false;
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
  size_t sigLines = 0;
  for (size_t at = text.find("sig "); at != std::string::npos; at = text.find("sig ", at + 4)) ++sigLines;
  sigs.reserve(sigLines);
  bool read = ForEachManifestLine(manifest, text, [&](const TLine& l) {
    const std::vector<std::string_view>& w = l.Words;
    std::string_view k = w[0];
    if (k == "kind") {
      if (w.size() != 2 || (w[1] != "signatures" && w[1] != "neural" && w[1] != "knownfiles" &&
                            w[1] != "parserrules" && !ytkdb::IsSmallBaseKind(l.Word(1))))
        return Fail(l, "kind is signatures, neural, knownfiles, parserrules, language, keylogger, rootkit, scripts, wizard, "
                       "drivers, commands, memsigns, memrules or ports");
      kind = l.Word(1);
    } else if (k == "date") {
      if (!ParseDate(l, &opt.Date)) return false;
    } else if (k == "minversion") {
      if (w.size() != 2 || !DoubleToReal48(std::strtod(l.Word(1).c_str(), nullptr), &opt.MinVersion))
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
      r.Name = AnsiName(w[1]);
      if (!ParseU32(w[2], &r.KeyLow) || !ParseU32(w[3], &r.KeyHigh) || r.KeyLow > r.KeyHigh)
        return Fail(l, "bad size range");
      for (int s = 0; s < 4; ++s)
        if (!ParseU32(w[4 + static_cast<size_t>(s)], &r.Sums[s])) return Fail(l, "bad sum");
      if (!r.Sums[0] && !r.Sums[1] && !r.Sums[2] && !r.Sums[3]) return Fail(l, "a record with four zero sums never matches");
      for (size_t i = 8; i < w.size(); ++i) {
        uint32_t id = 0;
        if (w[i] == "nosuspicion") r.Flags |= kSigNoSuspicion;
        else if (w[i].rfind("script=", 0) == 0 && ParseU32(w[i].substr(7), &id) && id != 0) r.ScriptID = static_cast<int32_t>(id);
        else return Fail(l, "unknown option " + l.Word(i));
      }
      sigs.push_back(std::move(r));
    } else if (k == "script") {
      uint32_t id = 0;
      TYTKScript s;
      if (w.size() != 3 || !ParseU32(w[1], &id) || id == 0) return Fail(l, "script ID FILE");
      s.ID = static_cast<int32_t>(id);
      if (!LoadText(l, dir + l.Word(2), s.Text)) return false;
      scripts.push_back(s);
    } else if (k == "neuro") {
      TYTKNeuro n;
      if (w.size() != 3) return Fail(l, "neuro NAME FILE");
      n.Name = ToAnsi(w[1]);
      if (!LoadText(l, dir + l.Word(2), n.Text)) return false;
      neuros.push_back(n);
    } else if (k == "pair") {
      TFileSign p;
      if (w.size() != 3 || !ParseU32(w[1], &p.Size) || !ParseU32(w[2], &p.Checksum)) return Fail(l, "pair SIZE CHECKSUM");
      pairs.push_back(p);
    } else if (k == "known") {
      // A file, or a folder of trusted files with everything under it.
      std::vector<std::pair<std::string, TFileSign>> found;
      int skipped = 0;
      if (w.size() != 2 || !KnownPairs(dir + l.Word(1), found, &skipped) || skipped > 0)
        return Fail(l, "known FILE|FOLDER: cannot read it all");
      AddUniquePairs(found, pairs);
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
      r.Pattern = unescape(l.Word(3));
      if (w.size() == 5) r.Replacement = unescape(l.Word(4));
      if (r.Pattern.empty()) return Fail(l, "an empty pattern is no rule");
      parRules.push_back(r);
    } else if (!ytkdb::IsSmallBaseKind(kind)) {  // a small base's lines are read with its own rules below
      return Fail(l, "unknown line " + l.Word(0));
    }
    return true;
  });
  if (!read) return false;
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

// One base of a container manifest: an entry of the container or a loose base beside it.
struct TBaseJob {
  TLine Line;
  std::string Name;
  std::string Manifest;
  bool Loose = false;
  std::string Data;
  bool Built = false;
};

// The bases are independent, so they are built side by side: five main bases of 200,000
// records take the time of one where there are five cores.
void BuildBases(std::vector<TBaseJob>& jobs) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < jobs.size();) {
      TBaseJob& j = jobs[i];
      try {
        j.Built = BuildBase(j.Manifest, j.Name, j.Data);
      } catch (const std::exception& e) {
        j.Built = Fail(j.Line, e.what());
      } catch (...) {
        j.Built = Fail(j.Line, "the base could not be built");
      }
    }
  };
  size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), jobs.size());
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers) t.join();
}

int CmdContainer(const std::string& manifest, const std::string& outPath, const std::string& looseDir) {
  std::string text;
  if (!ReadFile(manifest, kMaxManifestBytes, "manifest", text)) return 1;
  std::string dir = DirOf(manifest);
  std::vector<TBaseJob> jobs;
  uint32_t key = 0x6B;
  bool read = ForEachManifestLine(manifest, text, [&](const TLine& l) {
    const std::vector<std::string_view>& w = l.Words;
    if (w[0] == "key") {
      if (w.size() != 2 || !ParseU32(w[1], &key) || key > 255) return Fail(l, "key needs a byte");
    } else if (w[0] == "entry" || w[0] == "loose") {
      if (w.size() != 3) return Fail(l, l.Word(0) + " NAME MANIFEST");
      TBaseJob j;
      j.Line = l;
      j.Name = AnsiLowerCase(w[1]);
      j.Manifest = dir + l.Word(2);
      j.Loose = w[0] == "loose";
      for (const TBaseJob& x : jobs)
        if (!j.Loose && !x.Loose && x.Name == j.Name) return Fail(l, "entry listed twice: " + j.Name);
      jobs.push_back(std::move(j));
    } else {
      return Fail(l, "unknown line " + l.Word(0));
    }
    return true;
  });
  if (!read) return 1;
  BuildBases(jobs);
  std::vector<TContainerInput> entries;
  for (TBaseJob& j : jobs) {
    if (!j.Built) return 1;
    if (!j.Loose) {
      entries.push_back({j.Name, std::move(j.Data)});
    } else if (!looseDir.empty() && !WriteFile(looseDir + "/" + j.Name, j.Data)) {
      Fail(j.Line, "cannot write into " + looseDir);
      return 1;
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
    if (!ReadFile(argv[i + 1], kMaxContainerBytes, "code library", r.Code)) return 1;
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
  int rc = 0;
  for (int i = 0; i < argc; ++i) {
    std::vector<std::pair<std::string, TFileSign>> found;
    int skipped = 0;
    if (!KnownPairs(argv[i], found, &skipped) || skipped > 0) rc = 1;
    for (const auto& [file, p] : found) std::printf("pair %" PRIu32 " 0x%08" PRIX32 "  # %s\n", p.Size, p.Checksum, file.c_str());
  }
  return rc;
}

// A known-files base of every file under the folders (and of the files) given, in one step: the
// base a technician puts into BASE\ beside the program as signf001.ytk. Equal pairs are kept
// once.
int CmdKnownBase(const std::string& outPath, int argc, char** argv) {
  std::vector<std::pair<std::string, TFileSign>> found;
  int skipped = 0;
  for (int i = 0; i < argc; ++i)
    if (!KnownPairs(argv[i], found, &skipped)) return 1;
  std::vector<TFileSign> pairs;
  AddUniquePairs(found, pairs);
  if (pairs.empty()) {
    std::fprintf(stderr, "ytkdb: no file to trust was read\n");
    return 1;
  }
  TBaseWriteOptions opt;
  opt.Date = BuildDate();
  opt.RecordCount = static_cast<int32_t>(pairs.size());
  opt.RowGroup = BaseRowGroup(outPath.substr(outPath.find_last_of('/') + 1));
  const std::string out = PackBaseFile(WriteFileSignBody(pairs), opt);
  if (out.empty() || !WriteFile(outPath, out)) {
    std::fprintf(stderr, "ytkdb: cannot write %s\n", outPath.c_str());
    return 1;
  }
  std::printf("%zu known files%s\n", pairs.size(), skipped ? ", some left out (see above)" : "");
  return skipped ? 1 : 0;
}

// The container a command reads: a directory of 1..255 entries whose every entry lies inside
// the file. Anything else (an empty file, a text, a single base) is named for what it is instead
// of being read as a container of no bases, which would pass every file as clean.
bool ReadContainer(const std::string& path, std::string& bytes) {
  if (!ReadFile(path, kMaxContainerBytes, "container", bytes)) return false;
  const ByteView view(bytes);
  TContainerDirectory dir;
  std::string why;
  if (bytes.empty()) {
    why = "the file is empty";
  } else if (bytes.compare(0, 3, "YTK") == 0) {
    why = "it is a single base file; ytkdb container packs bases into one";
  } else if (bytes.size() < kContainerDirSize) {
    why = std::to_string(bytes.size()) + " bytes, shorter than a container's directory (" +
          std::to_string(kContainerDirSize) + ")";
  } else if (!ReadContainerDirectory(view, &dir) || dir.Count == 0) {
    why = "its directory lists no entries";
  } else {
    for (int i = 0; i < dir.Count && why.empty(); ++i) {
      ByteView entry;
      if (dir.Entries[static_cast<size_t>(i)].Name.empty() || !ContainerEntryView(view, dir, i, &entry))
        why = "entry " + std::to_string(i + 1) + " of its directory has no name or lies outside the file";
    }
  }
  if (why.empty()) return true;
  std::fprintf(stderr, "ytkdb: %s is not a container: %s\n", path.c_str(), why.c_str());
  return false;
}

// Dump and verify read the container through the engine's own readers, as the program does.
int CmdDump(const std::string& path, bool verbose) {
  std::string bytes;
  if (!ReadContainer(path, bytes)) return 1;
  SetContainerSource([&bytes](ByteView* v) {
    *v = ByteView(bytes);
    return true;
  });
  std::vector<std::string> names;
  if (!ListContainerFiles("*", names)) {
    std::fprintf(stderr, "ytkdb: %s is not a container\n", path.c_str());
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
  if (!ReadContainer(path, bytes)) return 1;
  SetContainerSource([&bytes](ByteView* v) {
    *v = ByteView(bytes);
    return true;
  });
  TAntivirus av("");
  TFileSignCheck known("");
  bool loaded = av.LoadBases();
  bool knownLoaded = known.LoadBases();
  ResetContainerSource();
  if (!loaded || !knownLoaded) {
    std::fprintf(stderr, "ytkdb: %s: %s%s\n", path.c_str(), av.LoadErrors.c_str(), known.LoadErrors.c_str());
    return 1;
  }
  known.SetCheckFlags(2);  // the base alone: no system here to ask about code signatures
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
    std::printf("%s: %d %s%s\n", argv[i], r, AnsiToUtf8(av.LastName).c_str(),
                known.CheckFile(argv[i], false) == 0 ? " (known good)" : "");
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
  if (cmd == "knownbase" && argc >= 4) return CmdKnownBase(argv[2], argc - 3, argv + 3);
  if (cmd == "check" && argc >= 4) return CmdCheck(argv[2], argc - 3, argv + 3);
  if (cmd == "dump" && argc == 3) return CmdDump(argv[2], true);
  if (cmd == "keygen" && argc == 4) return ytkdb::CmdKeygen(argv[2], argv[3]);
  if (cmd == "update" && argc >= 4) {
    const int rc = ytkdb::CmdUpdate(argc - 2, argv + 2);
    return rc == 2 ? Usage() : rc;
  }
  if (cmd == "verify" && argc == 3) {
    int rc = CmdDump(argv[2], false);
    std::printf("%s\n", rc == 0 ? "container verified" : "container has errors");
    return rc;
  }
  return Usage();
}
