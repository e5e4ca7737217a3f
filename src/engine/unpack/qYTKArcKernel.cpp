// The unpacker: dispatch by file facts, the reader frame, and the ZIP, gzip, tar, joiner, mail
// and UU readers over the archive layer.
#include "engine/unpack/qYTKArcKernel.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "archive/GzipReader.h"
#include "archive/TarReader.h"
#include "archive/ZipReader.h"
#include "core/qText.h"
#include "core/qutil.h"
#include "engine/unpack/QUUE.h"
#include "engine/unpack/qEmailUnpacker.h"
#include "engine/qFileReader.h"
#include "engine/qFileScanner.h"

#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ytk {

namespace {
using archive::Status;

// The mail header words of the dispatch, in the order tried; case-sensitive.
const char* const kMailHeaderWords[] = {
    "From", ">From", "For:", "Received:", "Reply-To:", "Return-Path:", "Return-path:",
    "Delivered-To:", "X-Symantec-", "X-Apparently-To:", "X-EVS", "ID:", "Date:", "X-UIDL:"};

constexpr size_t kJoinerWindowStarts = 127;  // offsets 0 to 126 of the overlay window
constexpr size_t kTarMagicOffset = 257;
constexpr size_t kMaxUUNameChars = 255;
constexpr size_t kCopyChunkBytes = 64 * 1024;
constexpr int kPrivateFolderTries = 16;

long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

bool StartsWith(const uint8_t* p, size_t avail, const char* magic, size_t len) {
  return avail >= len && std::equal(p, p + len, reinterpret_cast<const uint8_t*>(magic));
}

// A new, empty item file; nullptr when it cannot be made.
std::FILE* CreateItemFile(const std::string& path) {
  if (path.empty()) return nullptr;
  return std::fopen(path.c_str(), "wb");
}

bool WriteItemFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = CreateItemFile(path);
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The name a member without FNAME is shown under: its container's name without the
// compression suffix ("x.tar.gz" -> "x.tar", "x.tgz" -> "x.tar").
std::string GzipDefaultName(const std::string& fileName, const TYTKArcInfoArray& chain) {
  std::string name = ExtractFileName(chain.empty() ? fileName : chain.back().ItemName);
  if (EndsText(".tgz", name)) return name.substr(0, name.size() - 4) + ".tar";
  for (const char* suffix : {".gz", "-gz", ".z"}) {
    size_t n = std::char_traits<char>::length(suffix);
    if (name.size() > n && EndsText(suffix, name)) return name.substr(0, name.size() - n);
  }
  return name;
}

std::string ItemError(const std::string& fileName, const std::string& itemName, Status s) {
  return fileName + " " + itemName + ": " + archive::StatusText(s);
}
}  // namespace

std::string ArcInfoToDisplayPath(const TYTKArcInfoArray& chain) {
  if (chain.empty()) return std::string();
  std::string s = chain[0].ArcFile;
  for (const TYTKArcInfo& a : chain) s += "/{" + a.ArcType + "}/" + a.ItemName;
  return s;
}

TYTKDecompress::TYTKDecompress(const std::string& baseFolder)
    : BaseFolder(baseFolder), TempPrefix("ytk_" + std::to_string(ProcessId())) {}

TYTKDecompress::~TYTKDecompress() {
  if (!privateFolder_.empty()) {
    DeleteTempFiles();
  }
}

void TYTKDecompress::SetTempFolder(const std::string& folder) {
  if (folder != ItemFolder && !privateFolder_.empty()) DeleteTempFiles();
  ItemFolder = folder;
}

std::string TYTKDecompress::TempItemName(int32_t depth) {
  if (privateFolder_.empty()) {
    std::random_device rd;
    for (int i = 0; i < kPrivateFolderTries && privateFolder_.empty(); ++i) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(rd()));
      std::string candidate = ItemFolder + TempPrefix + "_" + tag;
      if (CreatePrivateItemFolder(candidate)) privateFolder_ = candidate + ItemPathSeparator();
    }
    if (privateFolder_.empty()) {
      Log(ItemFolder + " cannot create a private folder for unpacked items", 10);
      return std::string();
    }
  }
  return privateFolder_ + TempPrefix + "_" + std::to_string(depth) + ".tmp";
}

void TYTKDecompress::DeleteTempFiles() {
  if (privateFolder_.empty()) return;
  int32_t last = std::max(kTempFileDepths, maxDepthUsed_);
  for (int32_t d = 0; d <= last; ++d) {
    DeleteTempItem(privateFolder_ + TempPrefix + "_" + std::to_string(d) + ".tmp");
  }
  std::string folder = privateFolder_.substr(0, privateFolder_.size() - 1);
  // A file still in use stays, with its folder; the next clean-up tries again.
  if (RemoveItemFolder(folder)) privateFolder_.clear();
}

void TYTKDecompress::ReportItem(const std::string& containerFile, const std::string& kindText,
                                const TYTKArcInfoArray& chain, const std::string& tempFile,
                                const std::string& itemName) {
  if (!OnCheckItem) return;
  TYTKArcInfoArray extended = chain;
  extended.push_back(TYTKArcInfo{containerFile, kindText, itemName, tempFile});
  try {
    OnCheckItem(extended);
  } catch (...) {
    // The scan's failure on one item must not end the unpacking of the others.
  }
}

bool TYTKDecompress::FilterItem(const std::string& itemName) const {
  if (itemName.empty() || !OnFilterItem) return true;
  return OnFilterItem(itemName);
}

void TYTKDecompress::Log(const std::string& text, int32_t level) const {
  if (OnLog && (LogErrors || level != 10)) OnLog(text, level);
}

bool TYTKDecompress::IsBomb(uint64_t size, uint64_t compSize) {
  if (size > kMaxItemBytes) return true;
  return static_cast<double>(size) / (static_cast<double>(compSize) + 2.0) > kBombRatio &&
         size > kBombSizeBytes;
}

std::string TYTKDecompress::BombLine(const TYTKArcInfoArray& chain, const std::string& itemName) const {
  return ArcInfoToDisplayPath(chain) + " " + itemName + " MailBomb detected !";
}

bool TYTKDecompress::ReadContainer(const std::string& fileName, std::string* bytes) {
  if (ReadWholeFile(fileName, kMaxContainerBytes, *bytes)) return true;
  Log(fileName + " cannot be read (missing, locked or larger than the unpack limit)", 10);
  return false;
}

bool TYTKDecompress::UnpackFile(const std::string& fileName, const TFileScanner& facts,
                                const TYTKArcInfoArray& chain) {
  // Items of a deeper chain would only be ignored by the scan; do not extract them at all.
  if (chain.size() >= kMaxChainElements) return !facts.FileInfo.IsMZ;
  const TYTKFileInfo& fi = facts.FileInfo;
  const uint8_t* head = facts.HeadBuffer.data();
  const size_t headLen = kHeadWindowBytes;
  const uint8_t* overlay = facts.OverlayBuffer.data();

  if (fi.IsPE) {
    if (StartsWith(overlay, kOverlayWindowBytes, "Rar!", 4)) UnpackRar(fileName, chain, true);
    if (StartsWith(overlay, kOverlayWindowBytes, "PK\x03\x04", 4)) UnpackZip(fileName, chain, true);
    int64_t size = fi.Size;
    if (fi.OverlayOffset > 0 && static_cast<int64_t>(fi.OverlayOffset) < size - kMinJoinerTailBytes) {
      for (size_t i = 0; i < kJoinerWindowStarts; ++i) {
        if (overlay[i] == 'M' && overlay[i + 1] == 'Z') {
          UnpackExeJoiner(fileName, chain, fi.OverlayOffset + static_cast<uint32_t>(i));
        }
      }
    }
  }
  if (fi.IsMZ) return false;

  if (StartsWith(head, headLen, "PK\x03\x04", 4)) UnpackZip(fileName, chain, false);
  if (StartsWith(head, headLen, "MSCF", 4)) UnpackCab(fileName, chain);
  if (StartsWith(head, headLen, "\x1F\x8B", 2)) UnpackGzip(fileName, chain);
  if (StartsWith(head + kTarMagicOffset, headLen - kTarMagicOffset, "ustar", 5)) UnpackTar(fileName, chain);
  if (StartsWith(head, headLen, "ITSF", 4) && !UnpackChm(fileName, chain)) return false;
  if (StartsWith(head, headLen, "Rar!", 4)) UnpackRar(fileName, chain, false);
  if (StartsWith(head, headLen, "\xD0\xCF\x11\xE0\xA1\xB1", 6)) UnpackOle(fileName, chain);

  // The head text: the head up to its first NUL.
  size_t textLen = 0;
  while (textLen < headLen && head[textLen] != 0) ++textLen;
  std::string_view headText(reinterpret_cast<const char*>(head), textLen);
  for (const char* word : kMailHeaderWords) {
    if (headText.substr(0, std::char_traits<char>::length(word)) == word) {
      if (!UnpackMail(fileName, chain)) return false;
      break;
    }
  }
  if (headText.substr(0, 5) == "begin") UnpackUU(fileName, chain);
  return true;
}

void TYTKDecompress::UnpackZip(const std::string& fileName, const TYTKArcInfoArray& chain,
                               bool selfExtracting) {
  DepthGuard depth(*this);
  const std::string kind = selfExtracting ? "ZIP-SFX" : "ZIP";
  std::string bytes;
  if (!ReadContainer(fileName, &bytes)) return;
  archive::ZipReader zip;
  Status opened = zip.Open(bytes);
  if (opened != Status::kOk && zip.Count() == 0) {
    Log(fileName + " " + archive::StatusText(opened), 10);
    return;
  }
  for (size_t i = 0; i < zip.Count(); ++i) {
    if (Aborted) break;
    const archive::ZipEntry& e = zip.Entry(i);
    if (e.size == 0 && e.compSize == 0) continue;
    if (!FilterItem(e.name)) continue;
    if (BombCheck && IsBomb(e.size, e.compSize)) {
      Log(BombLine(chain, e.name), 2);
      continue;
    }
    if (e.size > kMaxItemBytes) {  // no scan reads it, bomb rule or not
      Log(ItemError(fileName, e.name, Status::kLimit), 10);
      continue;
    }
    std::FILE* f = CreateItemFile(depth.tempFile);
    if (!f) {
      Log(fileName + " cannot create " + depth.tempFile, 10);
      break;
    }
    archive::FileSink sink(f);
    uint64_t written = 0;
    // One byte past the stated size is enough to see that the size lied.
    Status s = zip.Extract(i, sink, e.size + 1, DefaultPassword, &written);
    bool closed = std::fclose(f) == 0;
    if (s != Status::kOk && s != Status::kLimit) Log(ItemError(fileName, e.name, s), 10);
    // A CRC mismatch still hands the bytes to the scan; a length that differs drops the item.
    if ((s == Status::kOk || s == Status::kCrcMismatch) && closed && written == e.size) {
      ReportItem(fileName, kind, chain, depth.tempFile, e.name);
    }
    DeleteTempItem(depth.tempFile);
  }
  if (opened != Status::kOk) Log(fileName + " " + archive::StatusText(opened), 10);
}

void TYTKDecompress::UnpackGzip(const std::string& fileName, const TYTKArcInfoArray& chain) {
  DepthGuard depth(*this);
  std::string bytes;
  if (!ReadContainer(fileName, &bytes)) return;
  archive::GzipReader gz(bytes);
  archive::GzipMember m;
  for (;;) {
    if (Aborted) break;
    Status s = gz.Next(&m);
    if (s == Status::kNotFormat) break;
    if (s != Status::kOk) {
      Log(fileName + " " + archive::StatusText(s), 10);
      break;
    }
    std::string name = m.name.empty() ? GzipDefaultName(fileName, chain) : m.name;
    if (!FilterItem(name)) {
      archive::GzipResult skipped;
      Status k = gz.Skip(&skipped);
      if (k != Status::kOk && k != Status::kCrcMismatch) break;
      continue;
    }
    // The member's length is not known before it is decoded, but it cannot exceed the rest of
    // the file: output beyond what the bomb rule allows for that length is a bomb already.
    uint64_t rest = bytes.size() - m.offset;
    uint64_t cap = kMaxItemBytes;
    if (BombCheck) {
      double allowed = kBombRatio * (static_cast<double>(rest) + 2.0);
      cap = std::min<uint64_t>(cap, std::max<uint64_t>(kBombSizeBytes, static_cast<uint64_t>(allowed)));
    }
    std::FILE* f = CreateItemFile(depth.tempFile);  // overwritten, not deleted, between members
    if (!f) {
      Log(fileName + " cannot create " + depth.tempFile, 10);
      break;
    }
    archive::FileSink sink(f);
    archive::GzipResult r;
    s = gz.Extract(sink, cap, &r);
    bool closed = std::fclose(f) == 0;
    if (s == Status::kLimit || (BombCheck && s == Status::kOk && IsBomb(r.size, r.compSize))) {
      if (BombCheck) Log(BombLine(chain, name), 2);
      else Log(ItemError(fileName, name, s), 10);
      if (r.compSize == 0) break;  // the member's end was out of reach
      continue;
    }
    if (s != Status::kOk && s != Status::kCrcMismatch) {
      Log(ItemError(fileName, name, s), 10);
      break;
    }
    if (s == Status::kCrcMismatch) Log(ItemError(fileName, name, s), 10);
    if (closed && !(r.size == 0 && r.compSize == 0)) ReportItem(fileName, "GZIP", chain, depth.tempFile, name);
  }
}

void TYTKDecompress::UnpackTar(const std::string& fileName, const TYTKArcInfoArray& chain) {
  DepthGuard depth(*this);
  std::string bytes;
  if (!ReadContainer(fileName, &bytes)) return;
  archive::TarReader tar;
  Status opened = tar.Open(bytes);
  for (size_t i = 0; i < tar.Count(); ++i) {
    if (Aborted) break;
    const archive::TarEntry& e = tar.Entry(i);
    if (e.size == 0) continue;  // both sizes are the same in a tar archive
    if (!FilterItem(e.name)) continue;
    if (e.size > kMaxItemBytes) {
      if (BombCheck) Log(BombLine(chain, e.name), 2);
      continue;
    }
    std::FILE* f = CreateItemFile(depth.tempFile);
    if (!f) {
      Log(fileName + " cannot create " + depth.tempFile, 10);
      break;
    }
    archive::FileSink sink(f);
    Status s = tar.Extract(i, sink, e.size);
    bool closed = std::fclose(f) == 0;
    if (s == Status::kOk && closed) {
      ReportItem(fileName, "TAR", chain, depth.tempFile, e.name);
    } else {
      Log(ItemError(fileName, e.name, s), 10);
    }
    DeleteTempItem(depth.tempFile);
  }
  if (opened != Status::kOk) Log(fileName + " " + archive::StatusText(opened), 10);
}

void TYTKDecompress::UnpackExeJoiner(const std::string& fileName, const TYTKArcInfoArray& chain,
                                     uint32_t offset) {
  DepthGuard depth(*this);
  if (Aborted) return;
  std::unique_ptr<TReadFile> in = OpenReadFile(fileName, TFileShare::kReadWrite);
  uint64_t size = 0;
  if (!in || !in->GetSize(&size)) {
    Log(fileName + " cannot be opened", 10);
    return;
  }
  std::FILE* out = CreateItemFile(depth.tempFile);
  if (!out) {
    Log(fileName + " cannot create " + depth.tempFile, 10);
    return;
  }
  std::vector<uint8_t> buf(kCopyChunkBytes);
  uint64_t pos = offset, end = std::min<uint64_t>(size, offset + kMaxItemBytes);
  bool ok = true;
  while (ok && pos < end) {
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(buf.size(), end - pos)), got = 0;
    ok = in->ReadAt(pos, buf.data(), want, &got) && got > 0 && std::fwrite(buf.data(), 1, got, out) == got;
    pos += got;
  }
  ok = std::fclose(out) == 0 && ok;
  in.reset();
  if (!ok) {
    Log(fileName + " read or write error while copying the appended executable", 10);
    return;
  }
  ReportItem(fileName, "EXE-Joiner", chain, depth.tempFile, ".exe");
  DeleteTempItem(depth.tempFile);
}

bool TYTKDecompress::UnpackMail(const std::string& fileName, const TYTKArcInfoArray& chain) {
  TEmailParser parser;
  DepthGuard depth(*this);
  parser.SetFileName(fileName);
  if (!parser.Parse()) return false;
  for (size_t i = 0; i < parser.Parts.size(); ++i) {
    if (Aborted) break;
    const TMailPart& part = parser.Parts[i];
    if (!WriteItemFile(depth.tempFile, TEmailParser::DecodePart(part))) return false;
    std::string name = part.FileName.empty() ? "Part" + std::to_string(i + 1) : part.FileName;
    ReportItem(fileName, "E-MAIL:" + part.Encoding, chain, depth.tempFile, name);
    DeleteTempItem(depth.tempFile);
  }
  return true;
}

void TYTKDecompress::UnpackUU(const std::string& fileName, const TYTKArcInfoArray& chain) {
  DepthGuard depth(*this);
  std::string text;
  if (!ReadWholeFile(fileName, TEmailParser::kMaxMessageBytes, text)) {
    Log(fileName + " cannot be read", 10);
    return;
  }
  // The first line is "begin", a blank, a three-digit mode, a blank and the name. Unix files
  // end it with LF alone.
  size_t eol = text.find_first_of("\r\n");
  std::string name;
  if (eol != std::string::npos && eol > 10) name = text.substr(10, std::min(eol - 10, kMaxUUNameChars));
  if (!WriteItemFile(depth.tempFile, UUDecode(text))) {
    Log(fileName + " cannot create " + depth.tempFile, 10);
    return;
  }
  ReportItem(fileName, "MIME", chain, depth.tempFile, name);
}

#ifndef _WIN32
// Both formats are read by system components that only Windows has.
void TYTKDecompress::UnpackCab(const std::string& fileName, const TYTKArcInfoArray&) {
  Log(fileName + " cabinet files are not supported on this platform", 11);
}

void TYTKDecompress::UnpackOle(const std::string& fileName, const TYTKArcInfoArray&) {
  Log(fileName + " compound documents are not supported on this platform", 11);
}

bool CreatePrivateItemFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

bool RemoveItemFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

char ItemPathSeparator() { return '/'; }

void DeleteTempItem(const std::string& fileName) {
  if (std::remove(fileName.c_str()) == 0) return;
  chmod(fileName.c_str(), S_IRUSR | S_IWUSR);
  std::remove(fileName.c_str());
}
#endif

}  // namespace ytk
