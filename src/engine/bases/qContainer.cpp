// Container lookup and base-file loading; the Windows resource is read in qContainerWin.cpp.
#include "engine/bases/qContainer.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "core/md5.h"
#include "core/qFileIO.h"
#include "core/qLogSystem.h"
#include "core/qText.h"
#include "core/qutil.h"
#include "engine/qFileReader.h"

namespace ytk {

// The platform's own container: the program file's resource on Windows.
bool PlatformContainerBytes(ByteView* container);

namespace {

std::mutex g_sourceMutex;
TContainerSource g_source;

enum class TLooseVerdict { kValid, kDamaged, kTooNew };

// A loose base must be a whole, undamaged base file that this program can read before it
// replaces the container's: a base for a newer program leaves the built-in one in use.
TLooseVerdict JudgeLooseBase(ByteView bytes, TBaseHeader* h) {
  if (!ReadBaseHeader(bytes, h) || !h->MagicOk || BaseChecksum(bytes) != h->Checksum) return TLooseVerdict::kDamaged;
  if (!BaseVersionAccepted(Real48ToDouble(h->MinVersion))) return TLooseVerdict::kTooNew;
  return TLooseVerdict::kValid;
}

// The largest base we accept from disk; the container itself must stay under 2 GiB.
constexpr uint64_t kMaxLooseBaseBytes = 512ull << 20;

// Every load of every base passes here, and a scan reloads them all: a file that cannot be used
// is named once per run, not at every load.
std::mutex g_loggedMutex;
std::vector<std::string> g_logged;

void LogRejectedOnce(const std::string& path, TLooseVerdict verdict) {
  const std::string key = AnsiLowerCase(path) + (verdict == TLooseVerdict::kDamaged ? "|d" : "|n");
  {
    std::lock_guard<std::mutex> lock(g_loggedMutex);
    for (const std::string& k : g_logged)
      if (k == key) return;
    g_logged.push_back(key);
  }
  AddToLog((verdict == TLooseVerdict::kDamaged ? "$YTK3500 " : "$YTK3501 ") + path, kLogError);
}

// The container's entry of Name (lower-cased): a masked view and its key.
bool FindContainerEntry(const std::string& name, ByteView* bytes, uint8_t* key) {
  ByteView c;
  TContainerDirectory dir;
  if (!GetContainerBytes(&c) || !ReadContainerDirectory(c, &dir)) return false;
  for (int i = 0; i < dir.Count; ++i) {
    if (AnsiLowerCase(dir.Entries[static_cast<size_t>(i)].Name) == name) {
      *key = dir.Key;
      return ContainerEntryView(c, dir, i, bytes);
    }
  }
  return false;
}

// The record's path in Folder, which keeps its own separators: the native tree's folders are
// POSIX paths.
std::string InstalledListPath(const std::string& folder) {
  if (folder.empty()) return kInstalledBasesFile;
  const char last = folder.back();
  return folder + (last == '\\' || last == '/' ? "" : "\\") + kInstalledBasesFile;
}

std::vector<std::string> ReadInstalledList(const std::string& folder) {
  std::string text;
  std::vector<std::string> lines;
  if (!ReadWholeFile(InstalledListPath(folder), 1 << 20, text)) return lines;
  for (const std::string& l : SplitText(text, "\n")) {
    std::string line = Trim(l);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

#ifndef _WIN32
bool PlatformContainerBytes(ByteView* container) {
  *container = ByteView();
  return false;
}

std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  std::error_code ec;
  const std::vector<std::string> masks{mask};
  std::string posix = folder;
  for (char& c : posix)
    if (c == '\\') c = '/';
  if (posix.empty()) return names;
  for (std::filesystem::directory_iterator it(std::filesystem::path(posix), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;
    const std::string n = it->path().filename().string();
    if (MatchesMaskList(n, masks)) names.push_back(n);
  }
  return names;
}
#endif

void SetContainerSource(TContainerSource source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_source = std::move(source);
}

void ResetContainerSource() { SetContainerSource(nullptr); }

bool GetContainerBytes(ByteView* container) {
  TContainerSource source;
  {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    source = g_source;
  }
  *container = ByteView();
  return source ? source(container) : PlatformContainerBytes(container);
}

bool FindBaseFile(const std::string& fileName, TStoredBase* base, bool map) {
  base->Bytes = ByteView();
  base->Key = 0;
  base->Loose.clear();
  base->Mapped.reset();
  base->FromFolder = false;
  base->Date = 0;
  std::string name = AnsiLowerCase(Trim(ExtractFileName(Trim(fileName))));
  if (name.empty()) return false;
  ByteView entry;
  uint8_t key = 0;
  const bool inContainer = FindContainerEntry(name, &entry, &key);
  TBaseHeader entryHeader;
  const bool entryDated = inContainer && ReadStoredBaseHeader(entry, key, &entryHeader);
  // The base folder is where the updater installs newer bases, but a program upgrade brings
  // newer built-in ones: the header dates decide. The checksum only proves the file is whole,
  // not where it came from; the updater checks origin before it installs a file.
  std::string trimmed = Trim(fileName);
  if (trimmed.size() > ExtractFileName(trimmed).size()) {
    std::unique_ptr<TFileView> view;
    ByteView loose;
    bool present = false;
    if (map) {
      view = MapReadFile(trimmed);
      present = view != nullptr;
      if (view && view->View().size() <= kMaxLooseBaseBytes) loose = view->View();
    } else {
      present = ReadWholeFile(trimmed, kMaxLooseBaseBytes, base->Loose);
      loose = ByteView(base->Loose);
    }
    if (present) {
      TBaseHeader h;
      const TLooseVerdict verdict = JudgeLooseBase(loose, &h);
      if (verdict != TLooseVerdict::kValid) {
        LogRejectedOnce(trimmed, verdict);
      } else if (!entryDated || h.Date >= entryHeader.Date) {
        base->Bytes = loose;
        base->Mapped = std::move(view);
        base->FromFolder = true;
        base->Date = h.Date;
        return true;
      }
    }
    base->Loose.clear();
  }
  if (!inContainer) return false;
  base->Bytes = entry;
  base->Key = key;
  base->Date = entryDated ? entryHeader.Date : 0;
  return true;
}

bool LoadContainerFile(std::string& dest, const std::string& fileName) {
  dest.clear();
  TStoredBase base;
  if (!FindBaseFile(fileName, &base)) return false;
  if (!base.Loose.empty()) {
    dest.swap(base.Loose);
    return true;
  }
  dest.resize(static_cast<size_t>(base.Bytes.size()));
  for (uint64_t i = 0; i < base.Bytes.size(); ++i)
    dest[static_cast<size_t>(i)] = static_cast<char>(base.Bytes.data()[i] ^ base.Key);
  return true;
}

bool ListContainerFiles(const std::string& mask, std::vector<std::string>& list) {
  list.clear();
  ByteView c;
  TContainerDirectory dir;
  if (!GetContainerBytes(&c) || !ReadContainerDirectory(c, &dir)) return false;
  std::vector<std::string> masks{Trim(mask)};
  for (int i = 0; i < dir.Count; ++i) {
    const std::string& n = dir.Entries[static_cast<size_t>(i)].Name;
    if (MatchesMaskList(n, masks)) list.push_back(n);
  }
  return true;
}

bool ListBaseFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list) {
  const bool listed = ListContainerFiles(mask, list);
  std::vector<std::string> loose = ListFolderFiles(folder, Trim(mask));
  std::sort(loose.begin(), loose.end(),
            [](const std::string& a, const std::string& b) { return AnsiLowerCase(a) < AnsiLowerCase(b); });
  for (const std::string& n : loose) {
    bool known = false;
    for (const std::string& k : list) known = known || SameText(k, n);
    if (!known) list.push_back(n);
  }
  return listed || !list.empty();
}

bool RecordInstalledBase(const std::string& folder, const std::string& name, const std::string& md5Hex) {
  const std::string file = Trim(ExtractFileName(Trim(name)));
  if (file.empty() || file.find('=') != std::string::npos) return false;
  std::string text;
  for (const std::string& line : ReadInstalledList(folder)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && SameText(Trim(std::string_view(line).substr(0, eq)), file)) continue;
    text += line + "\r\n";
  }
  text += file + "=" + AnsiUpperCase(Trim(md5Hex)) + "\r\n";
  return WriteFileReplacing(InstalledListPath(folder), text);
}

bool IsInstalledBase(const std::string& folder, const std::string& name, ByteView bytes) {
  if (bytes.empty()) return false;
  const std::string file = Trim(ExtractFileName(Trim(name)));
  TMD5Digest d{};
  MD5OfBuffer(bytes.data(), static_cast<size_t>(bytes.size()), d);
  const std::string digest = MD5DigestToHex(d);
  for (const std::string& line : ReadInstalledList(folder)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (SameText(Trim(std::string_view(line).substr(0, eq)), file) &&
        SameText(Trim(std::string_view(line).substr(eq + 1)), digest))
      return true;
  }
  return false;
}

TBaseLoad LoadBaseFile(const std::string& fileName, uint8_t rowGroup, std::string& stream, TBaseHeader* header) {
  *header = TBaseHeader();
  if (!LoadContainerFile(stream, fileName)) return TBaseLoad::kMissing;
  if (!UnpackBaseStream(stream, rowGroup)) return TBaseLoad::kDamaged;
  if (!ReadBaseHeader(stream, header) || !header->MagicOk) return TBaseLoad::kNotBase;
  return TBaseLoad::kOk;
}

bool LoadBaseFileKeepingErrors(const std::string& fileName, uint8_t rowGroup, std::string& stream,
                               TBaseHeader* header, std::string& errors) {
  switch (LoadBaseFile(fileName, rowGroup, stream, header)) {
    case TBaseLoad::kOk:
      return true;
    case TBaseLoad::kDamaged:
      AddLoadError(errors, BaseDamagedText(fileName));
      return false;
    case TBaseLoad::kMissing:
    case TBaseLoad::kNotBase:
      break;
  }
  return false;
}

bool CheckBaseVersionKeepingErrors(const TBaseHeader& header, const std::string& fileName, std::string& errors) {
  if (BaseVersionAccepted(Real48ToDouble(header.MinVersion))) return true;
  AddLoadError(errors, BaseTooNewText(fileName));
  return false;
}

}  // namespace ytk
