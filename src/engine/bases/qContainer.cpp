// Container lookup and base-file loading; the Windows resource is read in qContainerWin.cpp.
#include "engine/bases/qContainer.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "core/files/qFileIO.h"
#include "core/files/qFileNames.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/bases/qUpdateRecord.h"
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

std::atomic<bool> g_folderRefused{false};
std::atomic<uint32_t> g_rejections{0};

// Every load of every base passes here, and a scan reloads them all: a file that cannot be used
// is named once per run, not at every load.
std::mutex g_loggedMutex;
std::vector<std::string> g_logged;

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

void SetBaseFolderRefused(bool refused) { g_folderRefused = refused; }
bool BaseFolderRefused() { return g_folderRefused; }

uint32_t FolderBaseRejections() { return g_rejections.load(); }

void LogFolderBaseRejected(const std::string& path, TFolderBaseRejection why) {
  static const char* const kTexts[] = {"$YTK3500 ", "$YTK3501 ", "$YTK5408 ", "$YTK7701 "};
  const size_t i = static_cast<size_t>(why);
  if (why != TFolderBaseRejection::kFuture) g_rejections.fetch_add(1);
  const std::string key = AnsiLowerCase(path) + "|" + std::to_string(i);
  {
    std::lock_guard<std::mutex> lock(g_loggedMutex);
    for (const std::string& k : g_logged)
      if (k == key) return;
    g_logged.push_back(key);
  }
  AddToLog(kTexts[i] + path, kLogError);
}

bool IsBuiltInBase(const std::string& fileName) {
  ByteView entry;
  uint8_t key = 0;
  const std::string name = AnsiLowerCase(Trim(ExtractFileName(Trim(fileName))));
  return !name.empty() && FindContainerEntry(name, &entry, &key);
}

bool FindBaseFile(const std::string& fileName, TStoredBase* base, bool map, bool builtInOnly) {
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
  if (!builtInOnly && !BaseFolderRefused() && trimmed.size() > ExtractFileName(trimmed).size()) {
    std::unique_ptr<TFileView> view;
    ByteView loose;
    bool present = false;
    bool tooLarge = false;
    if (map) {
      view = MapReadFile(trimmed);
      present = view != nullptr;
      tooLarge = view && view->View().size() > kMaxLooseBaseBytes;
      if (view && !tooLarge) loose = view->View();
    } else {
      present = ReadWholeFile(trimmed, kMaxLooseBaseBytes, base->Loose);
      if (!present) {
        auto f = OpenReadFile(trimmed, TFileShare::kRead);
        uint64_t size = 0;
        tooLarge = f && f->GetSize(&size) && size > kMaxLooseBaseBytes;
      }
      loose = ByteView(base->Loose);
    }
    // Too large to be read is not damage: the technician should look at the size, not the bytes.
    if (tooLarge) {
      LogFolderBaseRejected(trimmed, TFolderBaseRejection::kTooLarge);
    } else if (present) {
      TBaseHeader h;
      const TLooseVerdict verdict = JudgeLooseBase(loose, &h);
      const bool wins = verdict == TLooseVerdict::kValid && (!entryDated || h.Date >= entryHeader.Date);
      if (verdict != TLooseVerdict::kValid) {
        LogFolderBaseRejected(trimmed, verdict == TLooseVerdict::kDamaged ? TFolderBaseRejection::kDamaged
                                                                          : TFolderBaseRejection::kTooNew);
      } else if (wins && entryDated &&
                 h.Date > UnixTimeToBaseDate(static_cast<int64_t>(std::time(nullptr))) + kMaxFolderBaseLeadDays &&
                 !IsInstalledBase(ExtractFilePath(trimmed), name, loose)) {
        // Dated ahead of any base that exists yet, by hand: it would stay in front for ever.
        LogFolderBaseRejected(trimmed, TFolderBaseRejection::kFuture);
      } else if (wins) {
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

namespace {

// The chosen base's plain stored bytes (the container's unmasked).
void StoredBytes(TStoredBase& base, std::string& dest) {
  if (!base.Loose.empty()) {
    dest.swap(base.Loose);
    return;
  }
  dest.resize(static_cast<size_t>(base.Bytes.size()));
  for (uint64_t i = 0; i < base.Bytes.size(); ++i)
    dest[static_cast<size_t>(i)] = static_cast<char>(base.Bytes.data()[i] ^ base.Key);
}

}  // namespace

bool LoadContainerFile(std::string& dest, const std::string& fileName) {
  dest.clear();
  TStoredBase base;
  if (!FindBaseFile(fileName, &base)) return false;
  StoredBytes(base, dest);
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
  if (BaseFolderRefused()) return listed;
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

TBaseLoad LoadBaseFile(const std::string& fileName, uint8_t rowGroup, std::string& stream, TBaseHeader* header,
                       bool builtInOnly, bool* fromFolder) {
  *header = TBaseHeader();
  if (fromFolder) *fromFolder = false;
  stream.clear();
  TStoredBase base;
  if (!FindBaseFile(fileName, &base, false, builtInOnly)) return TBaseLoad::kMissing;
  StoredBytes(base, stream);
  if (!UnpackBaseStream(stream, rowGroup)) {
    if (!base.FromFolder) return TBaseLoad::kDamaged;
    // Whole by its checksum, yet its body does not inflate: the built-in base instead.
    LogFolderBaseRejected(Trim(fileName), TFolderBaseRejection::kDamaged);
    return LoadBaseFile(fileName, rowGroup, stream, header, true, fromFolder);
  }
  if (!ReadBaseHeader(stream, header) || !header->MagicOk) return TBaseLoad::kNotBase;
  if (fromFolder) *fromFolder = base.FromFolder;
  return TBaseLoad::kOk;
}

bool LoadBaseFileKeepingErrors(const std::string& fileName, uint8_t rowGroup, std::string& stream,
                               TBaseHeader* header, std::string& errors, bool builtInOnly, bool* fromFolder) {
  switch (LoadBaseFile(fileName, rowGroup, stream, header, builtInOnly, fromFolder)) {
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
