// The Winsock catalogues in the registry: reading, renumbering, deleting, backup, check, report.
#include "engine/network/qLSP.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/runtime/ByteView.h"
#include "core/runtime/qutil.h"
#include "core/text/qCompressedText.h"
#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/files/qStream.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"

namespace ytk {

namespace {

struct ListPart {
  int bits;
  const char* entries;
  const char* count;
};
constexpr ListPart kParts[] = {
    {kLSPBits32, "Catalog_Entries", "Num_Catalog_Entries"},
    {kLSPBits64, "Catalog_Entries64", "Num_Catalog_Entries64"},
};

const ListPart& PartOf(int bits) { return bits == kLSPBits64 ? kParts[1] : kParts[0]; }

// The packed item: a 260-byte ANSI path (the first 256 used), then WSAPROTOCOL_INFOW, whose
// szProtocol (256 UTF-16 characters) lies at 376.
constexpr size_t kPackedPathBytes = 256;
constexpr size_t kPackedNameOffset = 376;
constexpr size_t kPackedNameBytes = 512;
// Items are under 1 KiB on every Windows seen; a larger value is still read, but a value this
// big is not a provider and is left unread (and so never deleted as broken).
constexpr int32_t kMaxPackedItemBytes = 1 << 20;
constexpr size_t kMaxProtocolNameBytes = 255;
// Key names wider than this are not numbers (64-bit arithmetic).
constexpr size_t kMaxKeyNumberDigits = 18;

// The key name as a decimal number; -1 when it is not one.
int64_t KeyNumber(const std::string& name) {
  if (name.empty() || name.size() > kMaxKeyNumberDigits) return -1;
  int64_t v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string FormatKeyNumber(int64_t n, size_t width) {
  std::string s = std::to_string(n);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

std::string GuidText(const TLSPGuid& id) { return "{" + PackedGuidToStr(ByteView(id.data(), id.size())) + "}"; }

// UTF-16LE up to its first zero character as UTF-8, cut at a character boundary within Max
// bytes; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(ByteView w, size_t maxBytes) {
  std::u16string units;
  uint16_t u = 0;
  for (uint64_t at = 0; w.U16(at, &u) && u != 0; at += 2) units.push_back(u);
  std::string out = ytk::Utf16ToUtf8(units);
  if (out.size() > maxBytes) {
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<uint8_t>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

// A provider path as its users load it: normalised; for the 32-bit list the system folder is
// SysWOW64; a bare name found in that system folder gets the folder in front.
std::string ResolveLibraryPath(const std::string& text, int bits) {
  IPathEnv& env = DefaultPathEnv();
  std::string p = NormalizePath(Trim(text));
  std::string sys = env.SystemFolder();
  if (bits == kLSPBits32) {
    std::string wow = env.SysWow64Folder();
    if (!wow.empty()) {
      wow = NormalizeFolderPath(wow);
      if (!sys.empty() && StartsText(sys, p)) p = wow + p.substr(sys.size());
      sys = wow;
    }
  }
  if (!p.empty() && p.find(':') == std::string::npos && !sys.empty() && env.FileExists(sys + p)) p = sys + p;
  return p;
}

template <typename Info>
void SortByKeyName(std::vector<Info>& list, size_t from) {
  // Plain byte order, as the catalogues have always been sorted.
  std::stable_sort(list.begin() + static_cast<std::ptrdiff_t>(from), list.end(),
                   [](const Info& a, const Info& b) { return a.KeyName < b.KeyName; });
}

bool SameFile(const std::string& path, const std::string& fileName, bool bareName) {
  if (Trim(fileName).empty() || path.empty()) return false;
  if (AnsiUpperCase(path) == AnsiUpperCase(fileName)) return true;
  if (!bareName) return false;
  std::string a = ExtractFileName(path), b = ExtractFileName(fileName);
  return !b.empty() && AnsiUpperCase(a) == AnsiUpperCase(b);
}

std::string LocalStamp() {
  const std::tm tm = LocalTimeNow();
  return TLSPManager::BackupFileName(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool ReadBack(const std::string& fileName, std::string& bytes) {
  TSharedFileStream f;
  if (!f.Open(fileName)) return false;
  bytes.clear();
  return ReadStreamBlocks(f, [&](const uint8_t* data, size_t len) {
    bytes.append(reinterpret_cast<const char*>(data), len);
  });
}

#ifndef _WIN32
class NoLSPPlatform final : public ILSPPlatform {
 public:
  TFileFactsSource& FileFacts() override { return NoFileFacts(); }
  bool EnumNameSpaceProviders(std::vector<TLSPApiNameSpace>*) override { return false; }
  bool ReadVersionTexts(const std::string&, std::string*, std::string*) override { return false; }
};
#endif

}  // namespace

#ifndef _WIN32
std::unique_ptr<ILSPPlatform> MakeLSPPlatform() { return std::make_unique<NoLSPPlatform>(); }
#endif

TLSPManager::TLSPManager() : TLSPManager(MakeLSPPlatform()) {}

TLSPManager::TLSPManager(std::unique_ptr<ILSPPlatform> platform) : platform_(std::move(platform)) {
  ReadCatalogNames();
}

TLSPManager::~TLSPManager() = default;

std::string TLSPManager::CatalogKey(Kind kind) const {
  const std::string& name = kind == Kind::kNameSpace ? NameSpaceCatalog : ProtocolCatalog;
  // An empty name would make Parameters itself the catalogue.
  return name.empty() ? std::string() : ParametersKey + "\\" + name;
}

bool TLSPManager::CatalogKept(Kind kind) const {
  const std::string cat = CatalogKey(kind);
  if (cat.empty()) return false;
  TRegistry r;
  r.RootKey = Root;
  return r.OpenKeyReadOnly(cat);
}

bool TLSPManager::NameSpaceCatalogKept() const { return CatalogKept(Kind::kNameSpace); }
bool TLSPManager::ProtocolCatalogKept() const { return CatalogKept(Kind::kProtocol); }

size_t TLSPManager::Count(Kind kind) const {
  return kind == Kind::kNameSpace ? NameSpaces.size() : Protocols.size();
}

void TLSPManager::Refresh() {
  ReadCatalogNames();
  ReadApiNameSpaces();
  ReadNameSpaces();
  ReadProtocols();
}

void TLSPManager::ReadCatalogNames() {
  NameSpaceCatalog = Trim(RegReadString(Root, ParametersKey, "Current_NameSpace_Catalog"));
  ProtocolCatalog = Trim(RegReadString(Root, ParametersKey, "Current_Protocol_Catalog"));
}

void TLSPManager::ReadApiNameSpaces() {
  ApiNameSpaces.clear();
  const std::string cat = CatalogKey(Kind::kNameSpace);
  std::vector<TLSPApiNameSpace> api;
  if (cat.empty() || !platform_->EnumNameSpaceProviders(&api)) return;
  IPathEnv& env = DefaultPathEnv();
  for (const TLSPApiNameSpace& a : api) {
    TNameSpaceInfo rec;
    rec.ProviderId = a.ProviderId;
    rec.SupportedNameSpace = a.NameSpace;
    rec.Enabled = a.Active ? 1 : 0;
    rec.Version = a.Version;
    rec.DisplayString = Trim(a.Identifier);
    // The path from the catalogue entry with the same ID; this process sees the 64-bit list.
    bool found = false;
    for (int bits : {kLSPBits64, kLSPBits32}) {
      TRegistry r;
      r.RootKey = Root;
      const std::string entries = cat + "\\" + PartOf(bits).entries;
      if (!r.OpenKeyReadOnly(entries)) continue;
      std::vector<std::string> names;
      r.GetKeyNames(names);
      r.CloseKey();
      for (const std::string& name : names) {
        TRegistry e;
        e.RootKey = Root;
        if (!e.OpenKeyReadOnly(entries + "\\" + name)) continue;
        try {
          TLSPGuid id{};
          if (e.ReadBinaryData("ProviderId", id.data(), static_cast<uint32_t>(id.size())) != 16 || id != a.ProviderId)
            continue;
          rec.LibraryPath = ResolveLibraryPath(e.ReadString("LibraryPath"), bits);
          found = true;
          break;
        } catch (const ERegistryException&) {
          continue;
        }
      }
      if (found) break;
    }
    rec.FileExists = env.FileExists(rec.LibraryPath) ? 1 : 0;
    if (rec.FileExists) platform_->ReadVersionTexts(rec.LibraryPath, &rec.FileDescription, &rec.LegalCopyright);
    ApiNameSpaces.push_back(std::move(rec));
  }
}

void TLSPManager::ReadNameSpaces() { ReadList(Kind::kNameSpace); }
void TLSPManager::ReadProtocols() { ReadList(Kind::kProtocol); }

void TLSPManager::ReadList(Kind kind) {
  const bool ns = kind == Kind::kNameSpace;
  if (ns)
    NameSpaces.clear();
  else
    Protocols.clear();
  const std::string cat = CatalogKey(kind);
  if (cat.empty()) return;
  IPathEnv& env = DefaultPathEnv();
  for (const ListPart& part : kParts) {
    const std::string entries = cat + "\\" + part.entries;
    TRegistry r;
    r.RootKey = Root;
    if (!r.OpenKeyReadOnly(entries)) continue;
    std::vector<std::string> names;
    r.GetKeyNames(names);
    r.CloseKey();
    const size_t from = Count(kind);
    // Every entry gets its record first, so one that cannot be read still counts and keeps its
    // key name; it stays marked not read.
    for (const std::string& name : names) {
      if (ns) {
        NameSpaces.emplace_back();
        NameSpaces.back().KeyName = name;
        NameSpaces.back().Bits = part.bits;
      } else {
        Protocols.emplace_back();
        Protocols.back().KeyName = name;
        Protocols.back().Bits = part.bits;
      }
    }
    for (size_t k = 0; k < names.size(); ++k) {
      TRegistry e;
      e.RootKey = Root;
      if (!e.OpenKeyReadOnly(entries + "\\" + names[k])) continue;
      try {
        if (ns) {
          // Filled apart and marked read only when complete: a half-read entry has no path and
          // would pass for one whose DLL is missing.
          TNameSpaceInfo rec = NameSpaces[from + k];
          e.ReadBinaryData("ProviderId", rec.ProviderId.data(), static_cast<uint32_t>(rec.ProviderId.size()));
          rec.SupportedNameSpace = static_cast<uint32_t>(e.ReadInteger("SupportedNameSpace"));
          rec.Enabled = e.ReadBool("Enabled") ? 1 : 0;
          rec.Version = static_cast<uint32_t>(e.ReadInteger("Version"));
          rec.DisplayString = Trim(e.ReadString("DisplayString"));
          rec.LibraryPath = ResolveLibraryPath(e.ReadString("LibraryPath"), part.bits);
          rec.FileExists = env.FileExists(rec.LibraryPath) ? 1 : 0;
          rec.Complete = !rec.LibraryPath.empty() && !rec.DisplayString.empty() ? 1 : 0;
          rec.CheckResult = -1;
          if (rec.FileExists) platform_->ReadVersionTexts(rec.LibraryPath, &rec.FileDescription, &rec.LegalCopyright);
          rec.Valid = 1;
          NameSpaces[from + k] = std::move(rec);
        } else {
          TLSPProtocolInfo rec = Protocols[from + k];
          int32_t size = e.GetDataSize("PackedCatalogItem");
          if (size > kMaxPackedItemBytes) {
            AddToLog("$YTK3704 " + entries + "\\" + names[k] + " (" + std::to_string(size) + ")", kLogError);
            continue;
          }
          std::string item;
          if (size > 0) {
            // Room for a value that grows between the size query and the read.
            item.assign(static_cast<size_t>(size) + 16, '\0');
            int32_t n = e.ReadBinaryData("PackedCatalogItem", item.data(), static_cast<uint32_t>(item.size()));
            item.resize(n < 0 ? 0 : static_cast<size_t>(n));
          }
          std::string path = item.substr(0, std::min(item.size(), kPackedPathBytes));
          size_t nul = path.find('\0');
          if (nul != std::string::npos) path.resize(nul);
          rec.LibraryPath = ResolveLibraryPath(Trim(path), part.bits);
          const ByteView name = ByteView(item).From(kPackedNameOffset);
          rec.ProtocolName =
              Trim(Utf16ToUtf8(name.Sub(0, std::min<uint64_t>(kPackedNameBytes, name.size())), kMaxProtocolNameBytes));
          rec.FileExists = env.FileExists(rec.LibraryPath) ? 1 : 0;
          rec.Complete = !rec.LibraryPath.empty() && !rec.ProtocolName.empty() ? 1 : 0;
          rec.CheckResult = -1;
          if (rec.FileExists) platform_->ReadVersionTexts(rec.LibraryPath, &rec.FileDescription, &rec.LegalCopyright);
          rec.Valid = 1;
          Protocols[from + k] = std::move(rec);
        }
      } catch (const ERegistryException& ex) {
        // The entries after it stay marked not read.
        AddToDebugLog(std::string("Winsock catalogue reading ended: ") + ex.what());
        break;
      }
    }
    if (ns)
      SortByKeyName(NameSpaces, from);
    else
      SortByKeyName(Protocols, from);
  }
}

bool TLSPManager::DeleteEntry(Kind kind, int bits, const std::string& keyName) {
  const std::string cat = CatalogKey(kind);
  if (cat.empty() || keyName.empty()) return false;
  TRegistry r;
  r.RootKey = Root;
  const bool ok = r.DeleteKey(cat + "\\" + PartOf(bits).entries + "\\" + keyName);
  if (!ok) AddToLog("$YTK3705 " + keyName, kLogError);
  RenumberList(kind, bits);
  return ok;
}

void TLSPManager::RenumberList(Kind kind, int bits) {
  ReadList(kind);
  const std::string cat = CatalogKey(kind);
  if (cat.empty()) return;
  const ListPart& part = PartOf(bits);
  std::vector<std::string> keys;
  if (kind == Kind::kNameSpace) {
    for (const TNameSpaceInfo& i : NameSpaces)
      if (i.Bits == bits) keys.push_back(i.KeyName);
  } else {
    for (const TLSPProtocolInfo& i : Protocols)
      if (i.Bits == bits) keys.push_back(i.KeyName);
  }
  size_t width = 1;
  for (const std::string& k : keys)
    if (KeyNumber(k) >= 0) width = std::max(width, k.size());
  if (width < 4 || width > 14) width = 12;
  const std::string entries = cat + "\\" + part.entries;
  TRegistry r;
  r.RootKey = Root;
  bool moved = false;
  for (size_t i = 0; i < keys.size(); ++i) {
    const int64_t want = static_cast<int64_t>(i) + 1;
    int64_t have = KeyNumber(keys[i]);
    if (have < 0) have = 0;
    if (have == want) continue;
    const std::string from = entries + "\\" + keys[i], to = entries + "\\" + FormatKeyNumber(want, width);
    moved = true;
    if (r.KeyExists(to)) {
      AddToLog("$YTK3706 " + from + " -> " + to, kLogError);
      continue;
    }
    try {
      r.MoveKey(from, to, true);
    } catch (const ERegistryException& ex) {
      AddToLog(std::string("$YTK3707 ") + ex.what(), kLogError);
    }
    if (r.KeyExists(from)) {
      // A copy whose source could not be deleted would list the provider twice.
      if (r.KeyExists(to)) r.DeleteKey(to);
      AddToLog("$YTK3707 " + from, kLogError);
    }
  }
  // An emptied list keeps its stored count: the one trace of what it held.
  if (keys.empty()) return;
  // A 32-bit Windows has no second list: no count is added for it.
  const bool present = bits == kLSPBits32 || r.KeyExists(entries);
  TRegistry c;
  c.RootKey = Root;
  if (present && c.OpenKey(cat, false)) {
    try {
      c.WriteInteger(part.count, static_cast<int32_t>(keys.size()));
    } catch (const ERegistryException& ex) {
      AddToLog(std::string("$YTK3708 ") + ex.what(), kLogError);
    }
  }
  // The lists show the registry after the change.
  if (moved) ReadList(kind);
}

void TLSPManager::RenumberNameSpaces() {
  RenumberList(Kind::kNameSpace, kLSPBits32);
  RenumberList(Kind::kNameSpace, kLSPBits64);
}

void TLSPManager::RenumberProtocols() {
  RenumberList(Kind::kProtocol, kLSPBits32);
  RenumberList(Kind::kProtocol, kLSPBits64);
}

bool TLSPManager::DeleteNameSpace(const TLSPGuid& providerId) {
  ReadNameSpaces();
  for (const TNameSpaceInfo& i : NameSpaces) {
    if (i.Valid && i.ProviderId == providerId) {
      // Copies: the delete re-reads the list.
      const int bits = i.Bits;
      const std::string key = i.KeyName;
      return DeleteEntry(Kind::kNameSpace, bits, key);
    }
  }
  return false;
}

bool TLSPManager::DeleteNameSpaceByFile(const std::string& fileName, bool bareName) {
  ReadNameSpaces();
  for (const TNameSpaceInfo& i : NameSpaces) {
    if (i.Valid && SameFile(i.LibraryPath, fileName, bareName)) {
      const int bits = i.Bits;
      const std::string key = i.KeyName;
      return DeleteEntry(Kind::kNameSpace, bits, key);
    }
  }
  return false;
}

bool TLSPManager::Qualifies(Kind kind, size_t i, const std::string& fileName, bool bareName, bool missing) const {
  // An entry that could not be read is never deleted: its DLL may well be there.
  if (kind == Kind::kNameSpace) {
    const TNameSpaceInfo& r = NameSpaces[i];
    return r.Valid && (missing ? !r.FileExists : SameFile(r.LibraryPath, fileName, bareName));
  }
  const TLSPProtocolInfo& r = Protocols[i];
  return r.Valid && (missing ? !r.FileExists : SameFile(r.LibraryPath, fileName, bareName));
}

void TLSPManager::DeleteWalk(Kind kind, const std::string& fileName, bool bareName, bool missing) {
  size_t i = 0;
  while (i < Count(kind)) {
    if (!Qualifies(kind, i, fileName, bareName, missing)) {
      ++i;
      continue;
    }
    const size_t before = Count(kind);
    int bits;
    std::string key;
    if (kind == Kind::kNameSpace) {
      bits = NameSpaces[i].Bits;
      key = NameSpaces[i].KeyName;
    } else {
      bits = Protocols[i].Bits;
      key = Protocols[i].KeyName;
    }
    // The entry itself, not the first one with its provider ID: the two lists (and a damaged
    // list) can hold the same ID twice.
    DeleteEntry(kind, bits, key);
    // The same position holds the next entry now, unless nothing was deleted.
    if (Count(kind) >= before) ++i;
  }
}

void TLSPManager::DeleteMissingNameSpaces() {
  ReadNameSpaces();
  DeleteWalk(Kind::kNameSpace, {}, false, true);
  RenumberNameSpaces();
}

void TLSPManager::DeleteMissingProtocols() {
  ReadProtocols();
  DeleteWalk(Kind::kProtocol, {}, false, true);
}

void TLSPManager::DeleteProtocolByFile(const std::string& fileName, bool bareName) {
  DeleteWalk(Kind::kProtocol, fileName, bareName, false);
}

int32_t TLSPManager::DeleteProtocol(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Protocols.size()) return 0;
  const int bits = Protocols[index].Bits;
  const std::string key = Protocols[index].KeyName;
  return DeleteEntry(Kind::kProtocol, bits, key) ? 1 : 0;
}

int32_t TLSPManager::SetNameSpaceEnabled(int32_t index, bool enabled) {
  if (index < 0 || static_cast<size_t>(index) >= NameSpaces.size()) return 0;
  const std::string cat = CatalogKey(Kind::kNameSpace);
  const int bits = NameSpaces[index].Bits;
  const std::string key = NameSpaces[index].KeyName;
  if (cat.empty() || key.empty()) return 0;
  bool written = false;
  {
    TRegistry r;
    r.RootKey = Root;
    if (r.OpenKey(cat + "\\" + PartOf(bits).entries + "\\" + key, false)) {
      try {
        r.WriteInteger("Enabled", enabled ? 1 : 0);
        written = true;
      } catch (const ERegistryException& ex) {
        AddToLog(std::string("$YTK3709 ") + ex.what(), kLogError);
      }
    }
  }
  RenumberList(Kind::kNameSpace, bits);
  return written ? 1 : 0;
}

std::string TLSPManager::BackupFileName(int year, int month, int day, int hour, int minute, int second) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "SPI_%04d%02d%02d_%02d%02d%02d.reg", year, month, day, hour, minute, second);
  return buf;
}

std::vector<std::string> TLSPManager::BackupText() {
  // The delete line names its root, so that importing the file first removes the current
  // state and then restores the saved one.
  std::vector<std::string> list = {"REGEDIT4", "", "[-" + RootKeyToStr(Root) + "\\" + ParametersKey + "]"};
  // Without the export the file would only delete the configuration.
  if (!ExportRegKey(Root, ParametersKey, list)) return {};
  return list;
}

bool TLSPManager::SaveBackup(const std::string& folderIn) {
  const std::string folder = NormalizeFolderPath(Trim(folderIn));
  // An earlier save of the same second holds an older state: it is never replaced.
  const std::string stamp = LocalStamp();
  std::string fileName = folder + stamp;
  for (int n = 1; n < 100; ++n) {
    TSharedFileStream probe;
    if (!probe.Open(fileName)) break;
    char counter[16];
    std::snprintf(counter, sizeof counter, "_%02d", n);
    fileName = folder + stamp.substr(0, stamp.size() - 4) + counter + ".reg";
  }
  std::vector<std::string> lines = BackupText();
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r\n";
  bytes = RegFileText(lines, bytes);
  std::string back;
  const bool saved = !Trim(folderIn).empty() && !lines.empty() && ForceWorkFolder(RemovalSettings(), folder) &&
                     WriteFileReplacing(fileName, bytes) && ReadBack(fileName, back) && back == bytes;
  if (!saved) {
    AddToLog("$YTK3710 " + fileName, kLogError);
    return false;
  }
  AddToLog("$YTK3711 " + fileName, kLogInfo);
  return true;
}

bool TLSPManager::BackupAndRepair(const std::string& folderIn) {
  ReadCatalogNames();
  ReadNameSpaces();
  ReadProtocols();
  // An empty catalogue cannot be rebuilt from here: renumbering or recounting it would only
  // make a broken network stack look sound.
  const bool nameSpaces = !NameSpaces.empty(), protocols = !Protocols.empty();
  if (!nameSpaces) AddToLog("$YTK8352 $YTK0637", kLogWarning);
  if (!protocols) AddToLog("$YTK8352 $YTK0640", kLogWarning);
  if (!nameSpaces && !protocols) return false;
  // Nothing is deleted before its backup is safe.
  if (!Trim(folderIn).empty() && !SaveBackup(folderIn)) return false;
  if (nameSpaces) DeleteMissingNameSpaces();
  if (protocols) DeleteMissingProtocols();
  return true;
}

void TLSPManager::CheckList(Kind kind, int bits, std::vector<std::string>& lines, int32_t& count) {
  const std::string cat = CatalogKey(kind);
  if (cat.empty()) return;
  const bool ns = kind == Kind::kNameSpace;
  const ListPart& part = PartOf(bits);
  // The finding's fixed words are translated; names, paths and keys go in untranslated.
  auto add = [&](std::string_view fixed, std::initializer_list<std::string_view> texts) {
    lines.push_back(TranslateFormat(fixed, texts));
    ++count;
  };
  struct Entry {
    bool missing;
    std::string name, path, key;
  };
  std::vector<Entry> list;
  if (ns) {
    for (const TNameSpaceInfo& i : NameSpaces)
      if (i.Bits == bits) list.push_back({i.Valid && !i.FileExists, i.DisplayString, i.LibraryPath, i.KeyName});
  } else {
    for (const TLSPProtocolInfo& i : Protocols)
      if (i.Bits == bits) list.push_back({i.Valid && !i.FileExists, i.ProtocolName, i.LibraryPath, i.KeyName});
  }
  TRegistry r;
  r.RootKey = Root;
  if (r.OpenKeyReadOnly(cat)) {
    // The second list exists only on a 64-bit Windows.
    const bool present = bits == kLSPBits32 || r.ValueExists(part.count) || r.KeyExists(part.entries);
    if (!present) return;
    bool read = false;
    int32_t stored = 0;
    try {
      stored = r.ReadInteger(part.count);
      read = true;
    } catch (const ERegistryException&) {
    }
    const std::string n = std::to_string(list.size());
    const std::string was = std::to_string(stored);
    if (!read)
      add(ns ? "$YTK0638" : "$YTK0640: $YTK0092", {});
    else if (static_cast<int64_t>(stored) != static_cast<int64_t>(list.size()))
      add(ns ? "$YTK0639 %s $YTK0487 %s" : "$YTK0640: $YTK0349 %s $YTK0487 %s", {was, n});
  }
  const std::string head = ns ? "$YTK0637: " : "$YTK0640 = ";
  const std::string seqHead = ns ? "$YTK0637: " : "$YTK0640: ";
  int64_t prev = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    const Entry& e = list[i];
    if (e.missing) add(head + "\"%s\" --> $YTK0623 %s", {e.name, e.path});
    const int64_t num = KeyNumber(e.key);
    if (num < 0)
      add(head + "\"%s\" --> $YTK0509 %s", {e.name, e.key});
    else if (i == 0 && num != 1)
      add(seqHead + "\"%s\" --> $YTK0528 (%s)", {e.name, e.key});
    else if (i > 0 && num != prev + 1)
      add(seqHead + "\"%s\" --> $YTK0939", {e.name});
    prev = num;
  }
}

int32_t TLSPManager::CheckCatalogs(std::vector<std::string>& lines) {
  Refresh();
  EmptyLists = 0;
  int32_t count = 0;
  CheckList(Kind::kNameSpace, kLSPBits32, lines, count);
  CheckList(Kind::kNameSpace, kLSPBits64, lines, count);
  CheckList(Kind::kProtocol, kLSPBits32, lines, count);
  CheckList(Kind::kProtocol, kLSPBits64, lines, count);
  // A catalogue the registry keeps with no entry in either list: on Windows no network program
  // works. One the registry does not keep at all (Wine keeps none) is not judged.
  for (Kind kind : {Kind::kNameSpace, Kind::kProtocol}) {
    if (Count(kind) != 0 || !CatalogKept(kind)) continue;
    lines.push_back(TranslateStr(kind == Kind::kNameSpace ? "$YTK8350" : "$YTK8351"));
    ++count;
    ++EmptyLists;
  }
  return count;
}

namespace {

// The report's fixed markup is translated as it is written; machine text is escaped and put in
// after, so a provider or file named "$YTK0018" keeps its name and the caller's earlier lines
// stay as they are.
std::string HeaderRow(std::initializer_list<const char*> titles) {
  std::string row = std::string("<TR ") + HtmlHeaderRowAttrs + ">";
  for (const char* t : titles) row += std::string(HtmlHeaderCell) + TranslateStr(t);
  return row;
}

// The DLL as a link whose tooltip gives the file's facts, then the cure-script links.
std::string DllCell(TFileFactsSource& facts, const std::string& path) {
  return "<a href=\"\" title=\"" + HtmlEscape(TranslateStr(FileInfoHtml(facts, path, ", "))) + "\">" +
         HtmlEscape(path) + "</a>" + HTMLFileActionLinks(path, nullptr, "32");
}

std::string TextCell(const std::string& text) { return "<TD>" + EmptyToNbsp(HtmlEscape(text)); }

// The platform of a catalogue object made for one check only.
class TBorrowedLSPPlatform final : public ILSPPlatform {
 public:
  explicit TBorrowedLSPPlatform(ILSPPlatform& p) : p_(p) {}
  TFileFactsSource& FileFacts() override { return p_.FileFacts(); }
  bool EnumNameSpaceProviders(std::vector<TLSPApiNameSpace>* out) override { return p_.EnumNameSpaceProviders(out); }
  bool ReadVersionTexts(const std::string& f, std::string* d, std::string* c) override {
    return p_.ReadVersionTexts(f, d, c);
  }

 private:
  ILSPPlatform& p_;
};

}  // namespace

void TLSPManager::AddToHTMLLog(std::vector<std::string>& list, bool hideTrusted) {
  const std::string table = std::string("<TABLE ") + HtmlTableAttrs + ">";
  auto rowColour = [](int32_t checkResult) { return checkResult != 0 ? HtmlColorNormal : HtmlColorTrusted; };
  auto footer = [](size_t all, size_t trusted) {
    return TranslateStr(HtmlFooterRow(7, "$YTK3712", all, trusted));
  };

  list.push_back(table);
  list.push_back(TranslateStr("<B>$YTK0788"));
  list.push_back(HeaderRow({"$YTK0787", "$YTK1051", "$YTK0317", "$YTK0852", "GUID"}));
  size_t trusted = 0;
  for (const TNameSpaceInfo& i : NameSpaces) {
    if (i.CheckResult == 0) ++trusted;
    if (hideTrusted && i.CheckResult == 0) continue;
    list.push_back(std::string("<TR bgColor=") + rowColour(i.CheckResult) + ">" + TextCell(i.DisplayString) +
                   TextCell("") + "<TD>" + DllCell(platform_->FileFacts(), i.LibraryPath) + TextCell(i.LegalCopyright) +
                   TextCell(GuidText(i.ProviderId)));
  }
  list.push_back(footer(NameSpaces.size(), trusted));
  list.push_back("</TABLE>");

  list.push_back(TranslateStr("<B>$YTK0789</B>"));
  list.push_back(table);
  list.push_back(HeaderRow({"$YTK0787", "$YTK0317", "$YTK0852"}));
  trusted = 0;
  for (const TLSPProtocolInfo& i : Protocols) {
    if (i.CheckResult == 0) ++trusted;
    if (hideTrusted && i.CheckResult == 0) continue;
    list.push_back(std::string("<TR bgColor=") + rowColour(i.CheckResult) + ">" + TextCell(i.ProtocolName) + "<TD>" +
                   DllCell(platform_->FileFacts(), i.LibraryPath) + TextCell(i.LegalCopyright));
  }
  list.push_back(footer(Protocols.size(), trusted));
  list.push_back("</TABLE>");

  list.push_back(TranslateStr("<B>$YTK0930</B>"));
  list.push_back(table + "<pre>");
  std::vector<std::string> findings;
  // The check reads the catalogues anew: on a second object, so that the lists and the check
  // results the caller judged stay as they are for its XML section.
  TLSPManager check(std::make_unique<TBorrowedLSPPlatform>(*platform_));
  check.Root = Root;
  check.ParametersKey = ParametersKey;
  const int32_t n = check.CheckCatalogs(findings);
  // The findings come translated, with their names untranslated.
  for (const std::string& f : findings) list.push_back(HtmlEscape(f));
  if (n == 0) {
    list.push_back(TranslateStr("$YTK0463"));
  } else {
    list.push_back(TranslateFormat("$YTK0117 - %s", {std::to_string(n)}));
    list.push_back(TranslateStr("$YTK0132"));
  }
  list.push_back("</pre></TABLE>");
}

}  // namespace ytk
