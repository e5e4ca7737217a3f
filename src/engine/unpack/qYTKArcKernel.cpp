// The unpacker: dispatch by file facts, the reader frame, and the ZIP, gzip, tar, joiner, mail
// and UU readers over the archive layer.
#include "engine/unpack/qYTKArcKernel.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "archive/GzipReader.h"
#include "archive/TarReader.h"
#include "archive/ZipReader.h"
#include "core/text/qText.h"
#include "core/files/qWorkFile.h"
#include "core/files/qFileNames.h"
#include "engine/qAVKernel.h"
#include "engine/qFileReader.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/QUUE.h"
#include "engine/unpack/qEmailUnpacker.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace ytk {

namespace {
using archive::Status;

// The mail header words of the dispatch, in the order tried; case-sensitive. A head they miss
// is still read as mail when it is a header block (TEmailParser::StartsWithHeaderBlock).
const char* const kMailHeaderWords[] = {
    "From", ">From", "For:", "Received:", "Reply-To:", "Return-Path:", "Return-path:",
    "Delivered-To:", "X-Symantec-", "X-Apparently-To:", "X-EVS", "ID:", "Date:", "X-UIDL:"};

constexpr size_t kJoinerWindowStarts = 127;  // offsets 0 to 126 of the overlay window
constexpr size_t kTarMagicOffset = 257;
constexpr size_t kMaxUUNameChars = 255;
constexpr size_t kCopyChunkBytes = 64 * 1024;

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


std::string Count(uint64_t n) { return std::to_string(n); }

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

// The head text: the head up to its first NUL.
std::string_view HeadText(const TFileScanner& facts) {
  const uint8_t* head = facts.HeadBuffer.data();
  size_t n = 0;
  while (n < kHeadWindowBytes && head[n] != 0) ++n;
  return std::string_view(reinterpret_cast<const char*>(head), n);
}

bool MailHead(std::string_view headText) {
  for (const char* word : kMailHeaderWords)
    if (headText.substr(0, std::char_traits<char>::length(word)) == word) return true;
  // A message saved by a mail program starts with whichever header it wrote first.
  return TEmailParser::StartsWithHeaderBlock(headText);
}

// The overlay's first bytes of a PE file with a ZIP or RAR archive or an executable behind it.
bool OverlayHoldsContainer(const TFileScanner& facts) {
  const TYTKFileInfo& fi = facts.FileInfo;
  const uint8_t* overlay = facts.OverlayBuffer.data();
  if (!fi.IsPE) return false;
  if (StartsWith(overlay, kOverlayWindowBytes, "Rar!", 4) || StartsWith(overlay, kOverlayWindowBytes, "PK\x03\x04", 4))
    return true;
  if (fi.OverlayOffset == 0 || static_cast<int64_t>(fi.OverlayOffset) >= fi.Size - TYTKDecompress::kMinJoinerTailBytes)
    return false;
  for (size_t i = 0; i < kJoinerWindowStarts; ++i)
    if (overlay[i] == 'M' && overlay[i + 1] == 'Z') return true;
  return false;
}

std::string ItemError(const std::string& fileName, const std::string& itemName, Status s) {
  return fileName + " " + itemName + ": " + ArchiveStatusKey(s);
}
}  // namespace

std::string ArchiveStatusKey(Status s) {
  switch (s) {
    case Status::kOk: return "$YTK3770";
    case Status::kNotFormat: return "$YTK4100";
    case Status::kTruncated: return "$YTK4101";
    case Status::kCorrupt: return "$YTK4102";
    case Status::kLimit: return "$YTK4103";
    case Status::kUnsupported: return "$YTK4104";
    case Status::kNeedPassword: return "$YTK4105";
    case Status::kBadPassword: return "$YTK4106";
    case Status::kCrcMismatch: return "$YTK4107";
    case Status::kIoError: return "$YTK3759";
    case Status::kNoMemory: return "$YTK3775";
  }
  return "$YTK3762";
}

std::string ArcInfoToDisplayPath(const TYTKArcInfoArray& chain) {
  if (chain.empty()) return std::string();
  std::string s = chain[0].ArcFile;
  for (const TYTKArcInfo& a : chain) s += "/{" + a.ArcType + "}/" + a.ItemName;
  return s;
}

TYTKDecompress::TYTKDecompress(const std::string& baseFolder)
    : BaseFolder(baseFolder), TempPrefix("ytk_" + std::to_string(ProcessId())) {}

TYTKDecompress::~TYTKDecompress() = default;

void TYTKDecompress::SetTempFolder(const std::string& folder) { ItemFolder = folder; }

std::string TYTKDecompress::TempItemName(int32_t depth) {
  const std::string folder = WorkFolder();
  if (folder.empty()) {
    Log(" $YTK3760", 10);
    return std::string();
  }
  return folder + TempPrefix + "_" + std::to_string(depth) + ".tmp";
}

TWorkFile* TYTKDecompress::CreateItemFile(const std::string& path) {
  // The file of the item before goes first, through its own handle.
  items_.erase(path);
  const std::string folder = WorkFolder();
  if (path.empty() || folder.empty() || path.compare(0, folder.size(), folder) != 0) return nullptr;
  std::unique_ptr<TWorkFile> f = TWorkFile::Create(path.substr(folder.size()));
  if (!f) return nullptr;
  TWorkFile* made = f.get();
  items_[path] = std::move(f);
  return made;
}

void TYTKDecompress::DeleteTempItem(const std::string& path) { items_.erase(path); }

void TYTKDecompress::DeleteTempFiles() {
  items_.clear();
  // A file another program held open goes now, if it let go.
  RemovePendingWorkFiles();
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

bool TYTKDecompress::ReportMemoryItem(const std::string& containerFile, const std::string& kindText,
                                      const TYTKArcInfoArray& chain, const std::string& tempFile,
                                      const std::string& itemName, ByteView bytes) {
  if (!OnCheckItem) return false;
  TYTKArcInfoArray extended = chain;
  extended.push_back(TYTKArcInfo{containerFile, kindText, itemName, tempFile, bytes});
  memoryItems_.push_back(TMemoryItem{tempFile, bytes, false});
  try {
    OnCheckItem(extended);
  } catch (...) {
    // The scan's failure on one item must not end the unpacking of the others.
  }
  const bool saved = memoryItems_.back().Saved;
  memoryItems_.pop_back();
  return saved;
}

bool TYTKDecompress::SaveItem(const std::string& tempFile) {
  for (auto it = memoryItems_.rbegin(); it != memoryItems_.rend(); ++it) {
    if (it->TempFile != tempFile) continue;
    if (it->Saved) return true;
    TWorkFile* f = CreateItemFile(tempFile);
    if (!f) {
      LeftOut((scan_ ? scan_->TopFile() + ": " : std::string()) +
              (tempFile.empty() ? "$YTK3760" : "$YTK3758 " + tempFile));
      return false;
    }
    const bool wrote = f->Write(it->Bytes.data(), static_cast<size_t>(it->Bytes.size()));
    const bool closed = f->Seal();
    // A part-written file is deleted by its reader all the same.
    it->Saved = true;
    if (!wrote || !closed) LeftOut((scan_ ? scan_->TopFile() + ": " : std::string()) + "$YTK3759 " + tempFile);
    return wrote && closed;
  }
  return true;
}

bool TYTKDecompress::FilterItem(const std::string& itemName) const {
  if (itemName.empty() || !OnFilterItem) return true;
  return OnFilterItem(itemName);
}

void TYTKDecompress::Log(const std::string& text, int32_t level) const {
  if (OnLog && (LogErrors || level != 10)) OnLog(text, level);
}

void TYTKDecompress::LeftOut(const std::string& line) {
  if (scan_) scan_->LeftOut(line);
  else Log(line, 10);
}

void TYTKDecompress::SkipItem(const std::string& line) {
  if (scan_) scan_->Skipped(line);
  else Log(line, 2);
}

void TYTKDecompress::Unhandled(const std::string& line) {
  // The outermost file's budget is gone with the failed call: its line stays at the debug
  // level, and the caller learns from LastFileWhole.
  if (scan_) {
    LeftOut(line);
  } else {
    Log(line, 10);
    lastWhole_ = false;
  }
}

void TYTKDecompress::ItemFileNotMade(const std::string& fileName, const TYTKArcInfoArray& chain,
                                     const std::string& tempFile) {
  LeftOut(ContainerName(fileName, chain) + (tempFile.empty() ? " $YTK3760" : " $YTK3758 " + tempFile));
}

bool TYTKDecompress::IsBomb(uint64_t size, uint64_t compSize) {
  if (size > kMaxItemBytes) return true;
  return static_cast<double>(size) / (static_cast<double>(compSize) + 2.0) > kBombRatio &&
         size > kBombSizeBytes;
}

std::string TYTKDecompress::BombLine(const TYTKArcInfoArray& chain, const std::string& itemName) const {
  return ArcInfoToDisplayPath(chain) + " " + itemName + " MailBomb detected !";
}

std::string TYTKDecompress::ContainerName(const std::string& fileName, const TYTKArcInfoArray& chain) {
  return chain.empty() ? fileName : ArcInfoToDisplayPath(chain);
}

TYTKDecompress::ScanScope::ScanScope(TYTKDecompress& d, const std::string& fileName, const TYTKArcInfoArray& chain)
    : d_(d) {
  if (d_.scan_) return;
  d_.lastWhole_ = true;
  const std::string& top = chain.empty() ? fileName : chain.front().ArcFile;
  own_ = std::make_unique<TScanContext>(Ctx().UnpackLimits, top, d_.Clock,
                                        [&d](const std::string& text, int32_t level) { d.Log(text, level); });
  d_.scan_ = own_.get();
}

TYTKDecompress::ScanScope::~ScanScope() {
  if (!own_) return;
  d_.lastWhole_ = own_->Whole();
  d_.scan_ = nullptr;
}

bool TYTKDecompress::AdmitItem(uint64_t statedBytes) { return scan_ && scan_->Admit(statedBytes); }

uint64_t TYTKDecompress::ItemRoom() const { return scan_ ? scan_->RoomBytes() : 0; }

void TYTKDecompress::ItemWritten(uint64_t bytes) {
  if (scan_) scan_->Wrote(bytes);
}

void TYTKDecompress::ItemOverflowed() {
  if (scan_) scan_->Overflowed();
}

bool TYTKDecompress::Halted() const { return Aborted || (scan_ && scan_->Stopped()); }

std::unique_ptr<TFileView> TYTKDecompress::ReadContainer(const std::string& fileName) {
  // Only a reader of the outermost file itself: deeper readers read their item files.
  if (held_ && Depth == 1 && fileName == heldName_)
    if (const TFileView* v = held_->View()) return BorrowedFileView(v->View());
  std::unique_ptr<TFileView> view = OpenContainer ? OpenContainer(fileName) : MapReadFile(fileName);
  if (!view) LeftOut(fileName + " $YTK3761");
  return view;
}

bool TYTKDecompress::HoldsContainer(const TFileScanner& facts) {
  if (facts.FileInfo.IsMZ) return OverlayHoldsContainer(facts);
  const uint8_t* head = facts.HeadBuffer.data();
  const size_t n = kHeadWindowBytes;
  const std::string_view text = HeadText(facts);
  return StartsWith(head, n, "PK\x03\x04", 4) || StartsWith(head, n, "MSCF", 4) || StartsWith(head, n, "\x1F\x8B", 2) ||
         StartsWith(head + kTarMagicOffset, n - kTarMagicOffset, "ustar", 5) || StartsWith(head, n, "ITSF", 4) ||
         StartsWith(head, n, "Rar!", 4) || StartsWith(head, n, "\xD0\xCF\x11\xE0\xA1\xB1", 6) || MailHead(text) ||
         text.substr(0, 5) == "begin";
}

bool TYTKDecompress::ReadsWholeContainer(ByteView head) {
  const uint8_t* p = head.data();
  const size_t n = static_cast<size_t>(head.size());
  if (n >= 2 && ((p[0] == 'M' && p[1] == 'Z') || (p[0] == 'Z' && p[1] == 'M'))) return false;
  return StartsWith(p, n, "PK\x03\x04", 4) || StartsWith(p, n, "\x1F\x8B", 2) || StartsWith(p, n, "ITSF", 4) ||
         (n > kTarMagicOffset && StartsWith(p + kTarMagicOffset, n - kTarMagicOffset, "ustar", 5));
}

bool TYTKDecompress::UnpackFile(const std::string& fileName, const TFileScanner& facts,
                                const TYTKArcInfoArray& chain, TScanFile* opened) {
  if (!opened || !chain.empty() || held_) return UnpackFile(fileName, facts, chain);
  struct Hold {
    TYTKDecompress& d;
    ~Hold() {
      d.held_ = nullptr;
      d.heldName_.clear();
    }
  } hold{*this};
  held_ = opened;
  heldName_ = opened->Path();
  return UnpackFile(fileName, facts, chain);
}

bool TYTKDecompress::UnpackFile(const std::string& fileName, const TFileScanner& facts,
                                const TYTKArcInfoArray& chain) {
  if (!GuardDispatch) return Dispatch(fileName, facts, chain);
  // Whatever a reader leaves unhandled (no memory, a failed platform call) ends this file only.
  try {
    return Dispatch(fileName, facts, chain);
  } catch (const std::exception& e) {
    Unhandled(fileName + " " + e.what());
  } catch (...) {
    Unhandled(fileName + " $YTK3762");
  }
  return false;
}

bool TYTKDecompress::Dispatch(const std::string& fileName, const TFileScanner& facts, const TYTKArcInfoArray& chain) {
  ScanScope scope(*this, fileName, chain);
  bool result = true;
  DispatchTests(fileName, facts, chain, &result);
  return result;
}

void TYTKDecompress::DispatchTests(const std::string& fileName, const TFileScanner& facts,
                                   const TYTKArcInfoArray& chain, bool* result) {
  const TYTKFileInfo& fi = facts.FileInfo;
  *result = !fi.IsMZ;
  // Items of a deeper chain would only be ignored by the scan; do not extract them at all.
  if (!scan_->AdmitDepth(chain.size() + 1)) return;
  const uint8_t* head = facts.HeadBuffer.data();
  const size_t headLen = kHeadWindowBytes;
  const uint8_t* overlay = facts.OverlayBuffer.data();

  if (fi.IsPE) {
    if (StartsWith(overlay, kOverlayWindowBytes, "Rar!", 4)) UnpackRar(fileName, chain, true, fi.OverlayOffset);
    if (!Halted() && StartsWith(overlay, kOverlayWindowBytes, "PK\x03\x04", 4)) UnpackZip(fileName, chain, true);
    int64_t size = fi.Size;
    if (fi.OverlayOffset > 0 && static_cast<int64_t>(fi.OverlayOffset) < size - kMinJoinerTailBytes) {
      for (size_t i = 0; i < kJoinerWindowStarts && !Halted(); ++i) {
        if (overlay[i] == 'M' && overlay[i + 1] == 'Z') {
          UnpackExeJoiner(fileName, chain, fi.OverlayOffset + static_cast<uint32_t>(i));
        }
      }
    }
  }
  if (fi.IsMZ) return;

  // Every test is made on its own; a spent budget or the stop flag only skips the rest.
  struct Test {
    bool holds;
    std::function<bool()> run;  // false ends the dispatch with False
  };
  const Test tests[] = {
      {StartsWith(head, headLen, "PK\x03\x04", 4), [&] { UnpackZip(fileName, chain, false); return true; }},
      {StartsWith(head, headLen, "MSCF", 4), [&] { UnpackCab(fileName, chain); return true; }},
      {StartsWith(head, headLen, "\x1F\x8B", 2), [&] { UnpackGzip(fileName, chain); return true; }},
      {StartsWith(head + kTarMagicOffset, headLen - kTarMagicOffset, "ustar", 5),
       [&] { UnpackTar(fileName, chain); return true; }},
      {StartsWith(head, headLen, "ITSF", 4), [&] { return UnpackChm(fileName, chain); }},
      {StartsWith(head, headLen, "Rar!", 4), [&] { UnpackRar(fileName, chain, false); return true; }},
      {StartsWith(head, headLen, "\xD0\xCF\x11\xE0\xA1\xB1", 6), [&] { UnpackOle(fileName, chain); return true; }},
  };
  for (const Test& t : tests) {
    if (Halted()) return;
    if (t.holds && !t.run()) {
      *result = false;
      return;
    }
  }

  const std::string_view headText = HeadText(facts);
  if (MailHead(headText) && !Halted() && !UnpackMail(fileName, chain)) {
    *result = false;
    return;
  }
  if (!Halted() && headText.substr(0, 5) == "begin") UnpackUU(fileName, chain);
}

void TYTKDecompress::UnpackZip(const std::string& fileName, const TYTKArcInfoArray& chain,
                               bool selfExtracting) {
  DepthGuard depth(*this, fileName, chain);
  const std::string kind = selfExtracting ? "ZIP-SFX" : "ZIP";
  std::unique_ptr<TFileView> file = ReadContainer(fileName);
  if (!file) return;
  archive::ZipReader zip;
  Status opened = zip.Open(file->View());
  if (opened != Status::kOk && zip.Count() == 0) {
    Log(fileName + " " + ArchiveStatusKey(opened), 10);
    return;
  }
  if (zip.OverlappingEntries() > 0) {
    Log(ContainerName(fileName, chain) + " $YTK3752 " + Count(zip.OverlappingEntries()), 10);
  }
  uint64_t lengthDiffers = 0;
  archive::StringSink memory;  // the item's bytes when it is scanned from memory
  // Items scanned from memory and never saved leave no file behind.
  depth.noItemFile = true;
  for (size_t i = 0; i < zip.Count(); ++i) {
    if (Halted()) break;
    const archive::ZipEntry& e = zip.Entry(i);
    if (e.size == 0 && e.compSize == 0) continue;
    // An item of two names is extracted under either, depending on the extractor: it is
    // chosen when either would be, and its line shows both.
    if (!FilterItem(e.name) && (e.storedName.empty() || !FilterItem(e.storedName))) continue;
    const std::string name = e.storedName.empty() ? e.name : e.name + " (" + e.storedName + ")";
    if (BombCheck && IsBomb(e.size, e.compSize)) {
      SkipItem(BombLine(chain, name));
      continue;
    }
    if (e.size > kMaxItemBytes) {  // no scan reads it, bomb rule or not
      LeftOut(ItemError(ContainerName(fileName, chain), name, Status::kLimit));
      continue;
    }
    if (!AdmitItem(e.size)) break;
    const bool inMemory = ItemsInMemory && e.size <= MaxMemoryItemBytes;
    TWorkFile* f = nullptr;
    if (!inMemory) {
      depth.noItemFile = false;
      f = CreateItemFile(depth.tempFile);
      if (!f) {
        ItemFileNotMade(fileName, chain, depth.tempFile);
        break;
      }
    }
    ItemFileSink fileSink(f);
    memory.bytes.clear();
    uint64_t written = 0;
    // A stored member held in memory is scanned where it lies in the container, uncopied.
    ByteView item;
    Status s = inMemory ? zip.PlainView(i, &item) : Status::kUnsupported;
    if (s == Status::kOk || s == Status::kCrcMismatch) {
      written = item.size();
    } else {
      // One byte past the stated size is enough to see that the size lied.
      s = zip.Extract(i, inMemory ? static_cast<archive::Sink&>(memory) : fileSink, e.size + 1, DefaultPassword,
                      &written);
      item = ByteView(memory.bytes);
    }
    bool closed = inMemory || f->Seal();
    ItemWritten(written);
    // An item the reader cannot decode by design (encrypted without the password, a method it
    // lacks) is left out as surely as one whose file failed; damage stays a debug line.
    const bool declined = s == Status::kNeedPassword || s == Status::kBadPassword || s == Status::kUnsupported;
    if (s == Status::kIoError || !closed) LeftOut(ItemError(ContainerName(fileName, chain), name, Status::kIoError));
    else if (declined) LeftOut(ItemError(ContainerName(fileName, chain), name, s));
    else if (s != Status::kOk && s != Status::kLimit) Log(ItemError(fileName, name, s), 10);
    // A CRC mismatch still hands the bytes to the scan; a length that differs drops the item.
    const bool whole = s == Status::kOk || s == Status::kCrcMismatch;
    bool onDisk = !inMemory;
    if (whole && closed && written == e.size) {
      if (inMemory) onDisk = ReportMemoryItem(fileName, kind, chain, depth.tempFile, name, item);
      else ReportItem(fileName, kind, chain, depth.tempFile, name);
    } else if ((whole || s == Status::kLimit) && closed) {
      ++lengthDiffers;
    }
    if (onDisk) {
      depth.noItemFile = false;
      DeleteTempItem(depth.tempFile);
    }
  }
  if (lengthDiffers > 0) {
    Log(ContainerName(fileName, chain) + " $YTK3751 " + Count(lengthDiffers), 10);
  }
  if (opened != Status::kOk) Log(fileName + " " + ArchiveStatusKey(opened), 10);
}

void TYTKDecompress::UnpackGzip(const std::string& fileName, const TYTKArcInfoArray& chain) {
  DepthGuard depth(*this, fileName, chain);
  std::unique_ptr<TFileView> file = ReadContainer(fileName);
  if (!file) return;
  const ByteView bytes = file->View();
  archive::GzipReader gz(bytes);
  archive::GzipMember m;
  for (;;) {
    if (Halted()) break;
    Status s = gz.Next(&m);
    if (s == Status::kNotFormat) break;
    if (s != Status::kOk) {
      Log(fileName + " " + ArchiveStatusKey(s), 10);
      break;
    }
    // FNAME is ISO 8859-1 (RFC 1952).
    std::string name = m.name.empty() ? GzipDefaultName(fileName, chain) : StoredNameFromBytes(m.name, 28591);
    if (!FilterItem(name)) {
      archive::GzipResult skipped;
      Status k = gz.Skip(&skipped);
      if (k != Status::kOk && k != Status::kCrcMismatch) break;
      continue;
    }
    // The member's length is not known before it is decoded, but it cannot exceed the rest of
    // the file: output beyond what the bomb rule allows for that length is a bomb already.
    uint64_t rest = bytes.size() - m.offset;
    uint64_t ruleCap = kMaxItemBytes;
    if (BombCheck) {
      double allowed = kBombRatio * (static_cast<double>(rest) + 2.0);
      ruleCap = std::min<uint64_t>(ruleCap, std::max<uint64_t>(kBombSizeBytes, static_cast<uint64_t>(allowed)));
    }
    if (!AdmitItem(0)) break;
    const uint64_t room = ItemRoom();
    TWorkFile* f = CreateItemFile(depth.tempFile);  // made new for each member
    if (!f) {
      ItemFileNotMade(fileName, chain, depth.tempFile);
      break;
    }
    ItemFileSink sink(f);
    archive::GzipResult r;
    s = gz.Extract(sink, std::min(ruleCap, room), &r);
    bool closed = f->Seal();
    ItemWritten(r.written);
    if (s == Status::kLimit && room < ruleCap) {  // the file's budget, not the member, ran out
      ItemOverflowed();
      break;
    }
    if (s == Status::kLimit || (BombCheck && s == Status::kOk && IsBomb(r.size, r.compSize))) {
      if (BombCheck) SkipItem(BombLine(chain, name));
      else LeftOut(ItemError(ContainerName(fileName, chain), name, Status::kLimit));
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
  DepthGuard depth(*this, fileName, chain);
  std::unique_ptr<TFileView> file = ReadContainer(fileName);
  if (!file) return;
  archive::TarReader tar;
  Status opened = tar.Open(file->View());
  for (size_t i = 0; i < tar.Count(); ++i) {
    if (Halted()) break;
    const archive::TarEntry& e = tar.Entry(i);
    if (e.size == 0) continue;  // both sizes are the same in a tar archive
    if (!FilterItem(e.name)) continue;
    if (e.size > kMaxItemBytes) {
      if (BombCheck) SkipItem(BombLine(chain, e.name));
      else LeftOut(ItemError(ContainerName(fileName, chain), e.name, Status::kLimit));
      continue;
    }
    if (!AdmitItem(e.size)) break;
    TWorkFile* f = CreateItemFile(depth.tempFile);
    if (!f) {
      ItemFileNotMade(fileName, chain, depth.tempFile);
      break;
    }
    ItemFileSink sink(f);
    uint64_t written = 0;
    Status s = tar.Extract(i, sink, e.size, &written);
    bool closed = f->Seal();
    ItemWritten(written);
    if (s == Status::kOk && closed) {
      ReportItem(fileName, "TAR", chain, depth.tempFile, e.name);
    } else {
      // Read whole but not closed: the item file is what failed.
      if (s == Status::kOk || s == Status::kIoError) LeftOut(ItemError(ContainerName(fileName, chain), e.name, Status::kIoError));
      else Log(ItemError(fileName, e.name, s), 10);
    }
    DeleteTempItem(depth.tempFile);
  }
  if (opened != Status::kOk) Log(fileName + " " + ArchiveStatusKey(opened), 10);
}

void TYTKDecompress::UnpackExeJoiner(const std::string& fileName, const TYTKArcInfoArray& chain,
                                     uint32_t offset) {
  DepthGuard depth(*this, fileName, chain);
  if (Halted()) return;
  std::unique_ptr<TReadFile> in = OpenReadFile(fileName, TFileShare::kReadWrite);
  uint64_t size = 0;
  if (!in || !in->GetSize(&size)) {
    Log(fileName + " $YTK3763", 10);
    return;
  }
  uint64_t pos = offset, end = std::min<uint64_t>(size, offset + kMaxItemBytes);
  if (!AdmitItem(end > pos ? end - pos : 0)) return;
  TWorkFile* out = CreateItemFile(depth.tempFile);
  if (!out) {
    ItemFileNotMade(fileName, chain, depth.tempFile);
    return;
  }
  std::vector<uint8_t> buf(kCopyChunkBytes);
  bool ok = true;
  while (ok && pos < end) {
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(buf.size(), end - pos)), got = 0;
    ok = in->ReadAt(pos, buf.data(), want, &got) && got > 0 && out->Write(buf.data(), got);
    pos += got;
  }
  ok = out->Seal() && ok;
  ItemWritten(pos - offset);
  in.reset();
  if (!ok) {
    Log(fileName + " $YTK3764", 10);
    return;
  }
  ReportItem(fileName, "EXE-Joiner", chain, depth.tempFile, ".exe");
  DeleteTempItem(depth.tempFile);
}

bool TYTKDecompress::UnpackMail(const std::string& fileName, const TYTKArcInfoArray& chain) {
  DepthGuard depth(*this, fileName, chain);
  std::unique_ptr<TFileView> file = ReadContainer(fileName);
  if (!file) return false;
  TEmailParser parser;
  parser.SetFileName(fileName);
  parser.ParseText(file->View().Chars());
  // The parts and messages past the parser's caps are not checked: the file is not whole.
  if (parser.PartsCut) LeftOut(ContainerName(fileName, chain) + " $YTK3753 " + Count(TEmailParser::kMaxMailParts));
  if (parser.MessagesCut) {
    LeftOut(ContainerName(fileName, chain) + " $YTK8200 " + Count(TEmailParser::kMaxMailMessages));
  }
  uint32_t message = 0;
  size_t inMessage = 0;  // the part's number in its message
  for (size_t i = 0; i < parser.Parts.size(); ++i) {
    if (Halted()) break;
    const TMailPart& part = parser.Parts[i];
    if (i == 0 || part.Message != message) inMessage = 0;
    message = part.Message;
    ++inMessage;
    if (!AdmitItem(0)) break;
    TWorkFile* f = CreateItemFile(depth.tempFile);
    if (!f) {
      ItemFileNotMade(fileName, chain, depth.tempFile);
      return false;
    }
    ItemFileSink sink(f);
    archive::CappedSink capped(sink, ItemRoom());
    bool ok = parser.DecodePart(part, capped);
    ok = f->Seal() && ok;
    ItemWritten(capped.Written());
    if (capped.Capped()) {
      ItemOverflowed();
      break;
    }
    if (!ok) return false;
    // The parser gives names in the name form already.
    std::string name = part.FileName.empty() ? "Part" + std::to_string(inMessage) : part.FileName;
    if (part.Message > 0) name = "Message" + std::to_string(part.Message) + "/" + name;
    ReportItem(fileName, "E-MAIL:" + part.Encoding, chain, depth.tempFile, name);
    DeleteTempItem(depth.tempFile);
  }
  return true;
}

void TYTKDecompress::UnpackUU(const std::string& fileName, const TYTKArcInfoArray& chain) {
  DepthGuard depth(*this, fileName, chain);
  std::unique_ptr<TFileView> file = ReadContainer(fileName);
  if (!file) return;
  const std::string_view text = file->View().Chars();
  // A text that only starts with the word holds no item.
  const TUUHead head = ReadUUHead(text);
  if (head.form == TUUHead::Form::kNone) return;
  const std::string name = EscapeNameForms(head.name.substr(0, kMaxUUNameChars));
  if (!AdmitItem(0)) return;
  TWorkFile* f = CreateItemFile(depth.tempFile);
  if (!f) {
    ItemFileNotMade(fileName, chain, depth.tempFile);
    return;
  }
  ItemFileSink sink(f);
  archive::CappedSink capped(sink, ItemRoom());
  TUUDecoder uu;
  std::string out;
  bool ok = true;
  for (size_t at = 0; at < text.size() && ok && !uu.Done(); at += kCopyChunkBytes) {
    uu.Feed(text.substr(at, kCopyChunkBytes), out);
    ok = capped.Write(reinterpret_cast<const uint8_t*>(out.data()), out.size());
    out.clear();
  }
  uu.Finish(out);
  if (ok && !out.empty()) ok = capped.Write(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  ok = f->Seal() && ok;
  ItemWritten(capped.Written());
  if (capped.Capped()) {
    ItemOverflowed();
    return;
  }
  if (!ok) {
    LeftOut(ContainerName(fileName, chain) + " $YTK3759 " + depth.tempFile);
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
#endif

}  // namespace ytk
