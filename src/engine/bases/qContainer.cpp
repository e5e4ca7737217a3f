// Container lookup and base-file loading; the Windows resource is read in qContainerWin.cpp.
#include "engine/bases/qContainer.h"

#include <mutex>

#include "core/qText.h"
#include "core/qutil.h"
#include "engine/qFileReader.h"

namespace ytk {

// The platform's own container: the program file's resource on Windows.
bool PlatformContainerBytes(ByteView* container);

namespace {

std::mutex g_sourceMutex;
TContainerSource g_source;

// A loose base must be a whole, undamaged base file that this program can read before it
// replaces the container's: a base for a newer program leaves the built-in one in use.
bool IsValidLooseBase(ByteView bytes) {
  TBaseHeader h;
  return ReadBaseHeader(bytes, &h) && h.MagicOk && BaseChecksum(bytes) == h.Checksum &&
         BaseVersionAccepted(Real48ToDouble(h.MinVersion));
}

// The largest base we accept from disk; the container itself must stay under 2 GiB.
constexpr uint64_t kMaxLooseBaseBytes = 512ull << 20;

}  // namespace

#ifndef _WIN32
bool PlatformContainerBytes(ByteView* container) {
  *container = ByteView();
  return false;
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
  std::string name = AnsiLowerCase(Trim(ExtractFileName(Trim(fileName))));
  if (name.empty()) return false;
  // A valid base of the same name in the base folder wins over the container entry: that is
  // where the updater installs newer bases. The checksum only proves the file is whole, not
  // where it came from; the updater is the one to check origin before it installs a file.
  std::string trimmed = Trim(fileName);
  if (trimmed.size() > ExtractFileName(trimmed).size()) {
    if (map) {
      std::unique_ptr<TFileView> view = MapReadFile(trimmed);
      if (view && view->View().size() <= kMaxLooseBaseBytes && IsValidLooseBase(view->View())) {
        base->Bytes = view->View();
        base->Mapped = std::move(view);
        return true;
      }
    } else if (ReadWholeFile(trimmed, kMaxLooseBaseBytes, base->Loose) && IsValidLooseBase(base->Loose)) {
      base->Bytes = ByteView(base->Loose);
      return true;
    }
    base->Loose.clear();
  }
  ByteView c;
  TContainerDirectory dir;
  if (!GetContainerBytes(&c) || !ReadContainerDirectory(c, &dir)) return false;
  for (int i = 0; i < dir.Count; ++i) {
    if (AnsiLowerCase(dir.Entries[static_cast<size_t>(i)].Name) == name) {
      base->Key = dir.Key;
      return ContainerEntryView(c, dir, i, &base->Bytes);
    }
  }
  return false;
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
