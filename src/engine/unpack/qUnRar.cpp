// The RAR wrapper, the extract base's code-library list and the unpacker's RAR reader.
#include "engine/unpack/qUnRar.h"

#include <cstring>
#include <exception>
#include <memory>

#include "core/runtime/qLogSystem.h"
#ifdef _WIN32
#include "core/files/qNameFile.h"
#endif
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qUpdateRecord.h"
#include "engine/qFileReader.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {

namespace {
// The RAR library is a few MiB; a larger extract base is not one the program made.
constexpr uint64_t kMaxExtractBaseBytes = 128ull << 20;
constexpr size_t kMaxCodeLibNameBytes = 255;
constexpr const char* kRarLibName = "UNRAR";
constexpr const char* kExtractBaseName = "extract.ytk";

std::string OpenFailure(int32_t code) {
  switch (code) {
    case archive::kErarBadArchive: return "$YTK3782";
    case archive::kErarBadData: return "$YTK3783";
    case archive::kErarMissingPassword: return "$YTK3784";
    case archive::kErarNoMemory: return "$YTK3775";
    case archive::kErarEOpen: return "$YTK3763";
    default: return "$YTK3785 " + std::to_string(code);
  }
}

// Items the library declines by design rather than by damage.
bool DeclinedByDesign(const RARHeaderDataEx& h, int32_t code) {
  const uint32_t flags = archive::kRhdfEncrypted | archive::kRhdfSplitBefore | archive::kRhdfSplitAfter;
  return (h.Flags & flags) != 0 || code == archive::kErarUnknownFormat || code == archive::kErarMissingPassword ||
         code == archive::kErarEOpen;
}

}  // namespace

// ---- TUnrarArchive ----

TUnrarArchive::TUnrarArchive(const std::string& fileName) : FileName(fileName) {}

TUnrarArchive::~TUnrarArchive() { Close(); }

bool TUnrarArchive::Open(uint64_t searchFrom) {
  OpenResult = -1;
  if (!RAROpenArchiveEx) return false;
  Close();
  comment_.assign(kCommentBufferBytes, '\0');
  RAROpenArchiveDataEx data;
  std::memset(&data, 0, sizeof data);
#ifdef _WIN32
  // The archive by its UTF-16 name: a name text names its file exactly, past MAX_PATH too.
  const std::wstring wide = WidePath(FileName);
  std::u16string name(wide.begin(), wide.end());
  data.ArcNameW = name.data();
#else
  std::vector<char> name(FileName.begin(), FileName.end());
  name.push_back('\0');
  data.ArcName = name.data();
#endif
  data.OpenMode = archive::kRarOmExtract;
  data.CmtBuf = comment_.data();
  data.CmtBufSize = kCommentBufferBytes;
  data.Reserved[archive::kRarReservedSearchFromLow] = static_cast<uint32_t>(searchFrom);
  data.Reserved[archive::kRarReservedSearchFromHigh] = static_cast<uint32_t>(searchFrom >> 32);
  Handle = RAROpenArchiveEx(&data);
  OpenResult = static_cast<int32_t>(data.OpenResult);
  if (Handle && data.OpenResult != archive::kErarSuccess) Close();  // a handle with an error is no archive
  return Handle != nullptr;
}

int32_t TUnrarArchive::ReadHeader(RARHeaderDataEx& header) {
  if (!Handle || !RARReadHeaderEx) return -1;
  return RARReadHeaderEx(Handle, &header);
}

int32_t TUnrarArchive::Extract(const std::string& destName) {
  if (!Handle || !RARProcessFile) return -1;
  std::vector<char> dest(destName.begin(), destName.end());
  dest.push_back('\0');
  dest.push_back('\0');
  return RARProcessFile(Handle, archive::kRarExtract, nullptr, dest.data());
}

void TUnrarArchive::Skip() {
  if (Handle && RARProcessFile) RARProcessFile(Handle, archive::kRarSkip, nullptr, nullptr);
}

bool TUnrarArchive::Close() {
  if (Handle && RARCloseArchive) RARCloseArchive(Handle);
  Handle = nullptr;
  return true;
}

bool IsRarBomb(uint64_t size, uint64_t compSize) {
  if (size > TYTKDecompress::kMaxItemBytes) return true;
  return static_cast<double>(size) / (static_cast<double>(compSize) + 1.0) > TYTKDecompress::kBombRatio &&
         size > TYTKDecompress::kBombSizeBytes;
}

std::string RarItemName(const RARHeaderDataEx& header) {
  const size_t max = sizeof header.FileNameW / sizeof header.FileNameW[0];
  std::u16string_view name(header.FileNameW, max);
  name = name.substr(0, name.find(u'\0'));
  return Trim(NameFromUtf16(name));
}

// ---- Extract base records ----

bool ReadCodeLibRecords(ByteView body, int32_t count, std::vector<TCodeLibRecord>& records) {
  uint64_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t nameLen = 0;
    uint32_t codeLen = 0;
    if (!body.U8(pos, &nameLen) || !body.U32(pos + 1 + nameLen, &codeLen)) return false;
    const uint8_t* code = body.Need(pos + 5 + nameLen, codeLen);
    if (!code) return false;
    TCodeLibRecord r;
    r.Name = body.Str(pos + 1, nameLen);
    r.Code.assign(reinterpret_cast<const char*>(code), codeLen);
    records.push_back(std::move(r));
    pos += 5ull + nameLen + codeLen;
  }
  return true;
}

bool WriteCodeLibBody(const std::vector<TCodeLibRecord>& records, std::string& body, std::string* error) {
  body.clear();
  for (const TCodeLibRecord& r : records) {
    if (r.Name.size() > kMaxCodeLibNameBytes) {
      if (error) *error = "a code library's name has at most 255 bytes: " + r.Name;
      return false;
    }
    if (r.Code.empty() || r.Code.size() > UINT32_MAX) {
      if (error) *error = "code library " + r.Name + " is empty or too large";
      return false;
    }
    body += static_cast<char>(r.Name.size());
    body += r.Name;
    PutU32(body, static_cast<uint32_t>(r.Code.size()));
    body += r.Code;
  }
  return true;
}

// ---- The code-library list ----

bool TYTKDecompress::ReadCodeLibFile(const std::string& fileName) {
  std::string stream;
  CodeLibsFromUpdate = false;
  if (!ReadWholeFile(fileName, kMaxExtractBaseBytes, stream)) return false;
  // A program folder that ordinary users can change proves nothing about its files.
  CodeLibsFromUpdate =
      !BaseFolderRefused() && IsInstalledBase(ExtractFilePath(fileName), kExtractBaseName, ByteView(stream));
  if (!UnpackBaseStream(stream, 0)) return false;
  TBaseHeader h;
  if (!ReadBaseHeader(stream, &h) || !h.MagicOk || !BaseVersionAccepted(Real48ToDouble(h.MinVersion))) return false;
  std::vector<TCodeLibRecord> records;
  ReadCodeLibRecords(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, records);
  for (TCodeLibRecord& r : records) {
    TUnpackCodeLib lib;
    lib.Name = AnsiUpperCase(Trim(r.Name));
    lib.Code = std::move(r.Code);
    CodeLibs.push_back(std::move(lib));
  }
  return true;
}

bool TYTKDecompress::LoadCodeLibs() {
  FreeCodeLibs();
  const std::string path = NormalizeFolderPath(BaseFolder) + kExtractBaseName;
  bool read = ReadCodeLibFile(path);
  bool rarListed = false, refused = false;
  for (TUnpackCodeLib& lib : CodeLibs) {
    if (lib.Name != kRarLibName) continue;
    rarListed = true;
    // Code runs in this process: only the library this build made, or one the updater
    // installed from a signed descriptor, is mapped. A hand-copied one is named and left.
    if (!CodeLibsFromUpdate && !dllunit::IsTrustedCodeLib(lib.Code)) {
      AddToLog((BaseFolderRefused() ? "$YTK5410 " : "$YTK3502 ") + path, kLogError);
      refused = true;
    } else {
      dllunit::TLibInfo info;
      dllunit::MapCodeLibrary(lib.Code, RarImportTable(), info, CodeLibsFromUpdate);
      lib.LibInfo = std::move(info);
    }
    lib.Code.clear();
    lib.Code.shrink_to_fit();
  }
  // A copy of the program without its base folder, or a base cut short, must not pass for a
  // scan that checked RAR archives.
  if (RAROpenArchiveEx) RarUnavailable.clear();
  else if (!read) RarUnavailable = OpenReadFile(path, TFileShare::kRead) ? "$YTK7401 " + path : path + " $YTK3761";
  else if (!rarListed) RarUnavailable = "$YTK7402 " + path;
  else if (refused) RarUnavailable = "$YTK7403 " + path;
  else RarUnavailable = "$YTK7404 " + path;
  return read;
}

void TYTKDecompress::FreeCodeLibs() {
  // Unbound before the images go, so no caller can reach a released library.
  UnbindRarEntryPoints();
  for (TUnpackCodeLib& lib : CodeLibs) {
    lib.Code.clear();
    if (lib.LibInfo.ImageBase) dllunit::UnmapCodeLibrary(lib.LibInfo);
  }
  CodeLibs.clear();
}

// ---- The RAR reader ----

void TYTKDecompress::UnpackRar(const std::string& fileName, const TYTKArcInfoArray& chain, bool selfExtracting,
                               uint64_t searchFrom) {
  if (Depth > kMaxRarDepth) return;
  DepthGuard depth(*this, fileName, chain);
  const std::string kind = selfExtracting ? "RAR-SFX" : "RAR";
  uint64_t declined = 0, failed = 0;
  try {
    if (!RAROpenArchiveEx) {
      LeftOut(ContainerName(fileName, chain) + ": $YTK7400 " + RarUnavailable);
      return;
    }
    TUnrarArchive arc(fileName);
    if (!arc.Open(searchFrom)) {
      // Without a library nothing can be said about the file.
      if (arc.OpenResult >= 0) Log(fileName + " " + OpenFailure(arc.OpenResult), 10);
      return;
    }
    auto header = std::make_unique<RARHeaderDataEx>();
    while (!Halted()) {
      std::memset(header.get(), 0, sizeof *header);
      if (arc.ReadHeader(*header) != 0) break;
      const std::string name = RarItemName(*header);
      const uint64_t size = (static_cast<uint64_t>(header->UnpSizeHigh) << 32) | header->UnpSize;
      const uint64_t packed = (static_cast<uint64_t>(header->PackSizeHigh) << 32) | header->PackSize;
      if (size == 0 || !FilterItem(name)) {
        arc.Skip();
        continue;
      }
      if (BombCheck && IsRarBomb(size, packed)) {
        SkipItem(name + " MailBomb detected !");
        arc.Skip();
        continue;
      }
      if (size > kMaxItemBytes) {  // no scan reads it, bomb rule or not
        LeftOut(ContainerName(fileName, chain) + " " + name + ": $YTK3757");
        arc.Skip();
        continue;
      }
      if (depth.tempFile.empty()) {  // no item file can be made
        ItemFileNotMade(fileName, chain, depth.tempFile);
        break;
      }
      if (!AdmitItem(size)) break;
      // The library writes the item by name: the file is made new first, so the name is the
      // work folder's own file and nothing planted there.
      TWorkFile* slot = CreateItemFile(depth.tempFile);
      if (!slot || !slot->Seal()) {
        ItemFileNotMade(fileName, chain, depth.tempFile);
        break;
      }
      const int32_t code = arc.Extract(depth.tempFile);
      uint64_t written = 0;
      if (std::unique_ptr<TReadFile> f = OpenReadFile(depth.tempFile, TFileShare::kRead)) f->GetSize(&written);
      ItemWritten(written);
      if (code == 0) {
        ReportItem(fileName, kind, chain, depth.tempFile, name);
      } else if (DeclinedByDesign(*header, code)) {
        ++declined;
      } else {
        ++failed;
      }
      DeleteTempItem(depth.tempFile);
    }
  } catch (const std::exception& e) {
    Log(fileName + " " + e.what(), 10);
  }
  const std::string container = ContainerName(fileName, chain);
  if (declined > 0) SkipItem(container + " $YTK3755 " + std::to_string(declined));
  if (failed > 0) Log(container + " $YTK3756 " + std::to_string(failed), 10);
}

}  // namespace ytk
