// The unpacking kernel of the file scan: recognises containers by the file facts, runs every
// matching reader, writes each item to a numbered temporary file and reports it with its chain.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArcCommon.h"
#include "core/files/qWorkFile.h"
#include "engine/qFileReader.h"
#include "engine/unpack/DLLUnit.h"
#include "engine/qScanContext.h"

namespace ytk {

class TFileScanner;

// One library of the extract base's code-library list.
struct TUnpackCodeLib {
  std::string Name;           // upper-cased and trimmed
  std::string Code;           // the image; emptied once it is mapped
  dllunit::TLibInfo LibInfo;  // the mapped image, if any
};
using TUnpackCodeArray = std::vector<TUnpackCodeLib>;

// A reader's output into an item file.
class ItemFileSink : public archive::Sink {
 public:
  explicit ItemFileSink(TWorkFile* f) : f_(f) {}
  bool Write(const uint8_t* data, size_t len) override { return f_ && (len == 0 || f_->Write(data, len)); }

 private:
  TWorkFile* f_;
};

// One level of the container chain.
struct TYTKArcInfo {
  std::string ArcFile;   // the file the reader was given
  std::string ArcType;   // the reader's kind text ("ZIP", "E-MAIL:base64", ...)
  std::string ItemName;  // the item's name inside its container: a display text only
  std::string TempFile;  // the temporary file holding the extracted item
  // The item's bytes while its reader holds them in memory (ItemsInMemory): valid only during
  // the item callback, and TempFile is then written only when asked for (SaveItem). Empty
  // when the item is in TempFile already.
  ByteView Bytes{};
};
using TYTKArcInfoArray = std::vector<TYTKArcInfo>;

// "file/{KIND}/item/{KIND}/item"; empty for an empty chain.
std::string ArcInfoToDisplayPath(const TYTKArcInfoArray& chain);

// The message key of an archive reader's outcome, for the unpacker's log lines.
std::string ArchiveStatusKey(archive::Status s);

class TYTKDecompress {
 public:
  using TCheckItemEvent = std::function<void(const TYTKArcInfoArray& chain)>;
  using TFilterItemEvent = std::function<bool(const std::string& itemName)>;
  using TLogEvent = std::function<void(const std::string& text, int32_t level)>;
  // Where the readers take a container's bytes from; nullptr when it cannot be opened.
  using TContainerOpener = std::function<std::unique_ptr<TFileView>(const std::string& fileName)>;

  // Bomb rule: ratio of uncompressed to compressed size (+2) and the size it must also exceed.
  static constexpr double kBombRatio = 100.0;
  static constexpr uint64_t kBombSizeBytes = 10000000;
  // Compiled-help files are only too large above ten times that, whatever their ratio.
  static constexpr uint64_t kChmBombSizeBytes = 100000000;
  // The scan reads no file of 2 GiB or more, so no item is written past that, bomb rule or not.
  static constexpr uint64_t kMaxItemBytes = 0x7FFFFFFF;
  // An overlay must start more than this many bytes before the end to be searched for
  // appended executables.
  static constexpr int64_t kMinJoinerTailBytes = 200;
  // The RAR reader reads nothing below this depth.
  static constexpr int32_t kMaxRarDepth = 70;

  explicit TYTKDecompress(const std::string& baseFolder);
  ~TYTKDecompress();
  TYTKDecompress(const TYTKDecompress&) = delete;
  TYTKDecompress& operator=(const TYTKDecompress&) = delete;

  // Filled by LoadCodeLibs; destroying the unpacker drops the list without unmapping.
  TUnpackCodeArray CodeLibs;
  std::string ItemFolder;
  std::string BaseFolder;
  std::string TempPrefix;  // "ytk_" + process id
  int32_t Depth = 0;
  bool Aborted = false;
  bool LogErrors = false;
  bool BombCheck = false;
  std::string DefaultPassword;
  // ZIP items of up to MaxMemoryItemBytes are handed to the item callback in memory and
  // written to their item file only when something needs the file (a nested reader,
  // SaveItem): the scan's facts need no file, and creating, writing, opening and deleting one
  // per item costs more than the item's scan. Each nesting level holds at most one such item.
  bool ItemsInMemory = false;
  uint64_t MaxMemoryItemBytes = 4u << 20;

  // The program's temporary folder, as the options name it. The item files do not go there:
  // they are work files (qWorkFile) of the administrators-only work folder, as anything the
  // logged-on user can write (their temporary folder first) is open to a planted link.
  void SetTempFolder(const std::string& folder);
  void SetOnCheckItem(TCheckItemEvent e) { OnCheckItem = std::move(e); }
  void SetOnFilterItem(TFilterItemEvent e) { OnFilterItem = std::move(e); }
  void SetOnLog(TLogEvent e) { OnLog = std::move(e); }
  // Containers are mapped read-only (MapReadFile) unless an opener is set: the fuzzer reads
  // from memory, and tests fail the read on purpose.
  void SetContainerOpener(TContainerOpener o) { OpenContainer = std::move(o); }
  // The clock of the per-file deadline.
  TUnpackClock Clock = SteadyMilliseconds;
  // UnpackFile turns what the readers leave unhandled into a log line. The fuzzer clears it, so
  // that such a fault surfaces instead.
  bool GuardDispatch = true;

  // Runs every reader whose test holds. False for an MZ file (after the overlay tests), when a
  // reader failed in a way that ends the dispatch (mail reader), and when anything the readers
  // did not handle themselves went wrong (logged at level 10 with the file); True otherwise.
  // A call while no other is running starts a new budget (TScanContext) for the file from the
  // engine context's UnpackLimits; the nested calls the item callback makes share it.
  bool UnpackFile(const std::string& fileName, const TFileScanner& facts, const TYTKArcInfoArray& chain);
  // Whether UnpackFile would run a reader for a file of these facts: the scan says so of a file
  // it does not unpack for its size.
  static bool HoldsContainer(const TFileScanner& facts);
  // True when a file starting with Head goes to a reader that takes the whole container's
  // bytes (ZIP, gzip, tar, compiled help): the scan reads such a file whole at once.
  static bool ReadsWholeContainer(ByteView head);
  // The same for an outermost file the scan holds open: the readers of the file Opened was
  // opened by take its bytes from Opened instead of opening the file again. Opened must stay
  // alive for the call.
  bool UnpackFile(const std::string& fileName, const TFileScanner& facts, const TYTKArcInfoArray& chain,
                  TScanFile* opened);
  // Removes every item file still there.
  void DeleteTempFiles();
  // A new, empty item file at Path (a TempItemName), in place of the one there before; nullptr
  // when it cannot be made (something else is at the name). Owned by the unpacker until
  // DeleteTempItem.
  TWorkFile* CreateItemFile(const std::string& path);
  // Removes the item file at Path through its own handle; nothing when there is none.
  void DeleteTempItem(const std::string& path);

  // The reader frame.
  void ReportItem(const std::string& containerFile, const std::string& kindText,
                  const TYTKArcInfoArray& chain, const std::string& tempFile, const std::string& itemName);
  // The same for an item held in memory: the callback sees Bytes, and the item file is written
  // only on demand. True when the item file was written (the reader then deletes it).
  bool ReportMemoryItem(const std::string& containerFile, const std::string& kindText,
                        const TYTKArcInfoArray& chain, const std::string& tempFile,
                        const std::string& itemName, ByteView bytes);
  // Writes the item being reported from memory under TempFile to that file, once. True when
  // the file is there to be read: written now or before, or never held in memory at all.
  bool SaveItem(const std::string& tempFile);
  bool FilterItem(const std::string& itemName) const;
  // Level 10 lines show only with LogErrors (debug logging); every other level always.
  void Log(const std::string& text, int32_t level) const;
  // An item or a nested container of the running file is not checked (its item file cannot be
  // made or written, its reader cannot run): Line is logged at level 2 the first time for the
  // outermost file and at level 10 after that, and the file does not count as whole.
  void LeftOut(const std::string& line);
  // An item a rule leaves out (the bomb rule, the item size limit, a method the readers do not
  // decode): Line is logged at level 2 every time, and the file does not count as whole.
  void SkipItem(const std::string& line);
  // The same for the item file at TempFile that could not be made for a reader of FileName.
  void ItemFileNotMade(const std::string& fileName, const TYTKArcInfoArray& chain, const std::string& tempFile);
  // Whether the outermost file unpacked last was checked whole: no budget limit reached,
  // nothing left out. Set when UnpackFile returns for it.
  bool LastFileWhole() const { return lastWhole_; }
  // The ZIP bomb rule on 64-bit sizes (a size of 2 GiB or more is what the system's signed
  // 32-bit test calls negative).
  static bool IsBomb(uint64_t size, uint64_t compSize);
  // The gate of the running file's budget: every reader asks AdmitItem with the item's stated
  // size (0 when unknown) before it writes the item, caps a decoder of unknown output at
  // ItemRoom, and tells what the item took with ItemWritten, or with ItemOverflowed when the
  // decoder had more. Halted: Aborted is set or the budget is spent; the item loops end.
  bool AdmitItem(uint64_t statedBytes);
  uint64_t ItemRoom() const;
  void ItemWritten(uint64_t bytes);
  void ItemOverflowed();
  bool Halted() const;
  // The container as the line about it names it: the chain's display text, or the file itself
  // for an outermost container.
  static std::string ContainerName(const std::string& fileName, const TYTKArcInfoArray& chain);

  // The readers, called by UnpackFile.
  void UnpackZip(const std::string& fileName, const TYTKArcInfoArray& chain, bool selfExtracting);
  void UnpackGzip(const std::string& fileName, const TYTKArcInfoArray& chain);
  void UnpackTar(const std::string& fileName, const TYTKArcInfoArray& chain);
  // Cabinets through the system's cabinet.dll and compound documents through COM structured
  // storage (qYTKArcKernelCabWin.cpp, qYTKArcKernelOleWin.cpp); elsewhere they only log at
  // the debug level that the format is not supported.
  void UnpackCab(const std::string& fileName, const TYTKArcInfoArray& chain);
  void UnpackOle(const std::string& fileName, const TYTKArcInfoArray& chain);
  void UnpackExeJoiner(const std::string& fileName, const TYTKArcInfoArray& chain, uint32_t offset);
  // False when the message cannot be read or an item cannot be written: that ends the dispatch.
  bool UnpackMail(const std::string& fileName, const TYTKArcInfoArray& chain);
  void UnpackUU(const std::string& fileName, const TYTKArcInfoArray& chain);
  // The RAR reader through the mapped RAR library (qUnRar.cpp); nothing at all above depth 70.
  // The library searches for the archive from SearchFrom on (the overlay of a self-extractor).
  void UnpackRar(const std::string& fileName, const TYTKArcInfoArray& chain, bool selfExtracting,
                 uint64_t searchFrom = 0);

  // The code-library list of BaseFolder + "extract.ytk" (qUnRar.cpp): LoadCodeLibs releases
  // the old list, reads the file and maps every "UNRAR" library, binding the RAR entry points;
  // True when the file was read. FreeCodeLibs unbinds the entry points, unmaps and empties.
  bool LoadCodeLibs();
  void FreeCodeLibs();
  bool ReadCodeLibFile(const std::string& fileName);
  // The extract base read last is one a verified update installed (IsInstalledBase).
  bool CodeLibsFromUpdate = false;
  // Why RAR archives cannot be checked, set by LoadCodeLibs: the extract base missing or
  // damaged, or its library not usable; empty while the RAR entry points are bound.
  std::string RarUnavailable = "$YTK7405";
  // The compiled-help reader (qCHMUnpacker.cpp). False when the container was read past its
  // end: that ends the dispatch.
  bool UnpackChm(const std::string& fileName, const TYTKArcInfoArray& chain);

  // The item file of a depth: work folder + TempPrefix + "_" + depth + ".tmp"; empty when the
  // work folder cannot be made.
  std::string TempItemName(int32_t depth);

 private:
  TCheckItemEvent OnCheckItem;
  TFilterItemEvent OnFilterItem;
  TLogEvent OnLog;
  TContainerOpener OpenContainer;
  // The outermost file the scan holds open, while UnpackFile runs for it.
  std::string heldName_;
  TScanFile* held_ = nullptr;
  std::map<std::string, std::unique_ptr<TWorkFile>> items_;  // the item files by path
  // A failure no reader handled ended the reading of FileName.
  void Unhandled(const std::string& line);
  TScanContext* scan_ = nullptr;  // the budget of the file being unpacked
  bool lastWhole_ = true;
  struct TMemoryItem {
    std::string TempFile;
    ByteView Bytes;
    bool Saved = false;
  };
  std::vector<TMemoryItem> memoryItems_;  // the items being reported from memory, outermost first

  // Makes a budget for the file when none is running, and drops it again at the end.
  class ScanScope {
   public:
    ScanScope(TYTKDecompress& d, const std::string& fileName, const TYTKArcInfoArray& chain);
    ~ScanScope();
    ScanScope(const ScanScope&) = delete;
    ScanScope& operator=(const ScanScope&) = delete;

   private:
    TYTKDecompress& d_;
    std::unique_ptr<TScanContext> own_;
  };

  // Raises Depth for one reader, forms its item file name, and deletes that file and lowers
  // Depth again however the reader ends. Readers in other source files use it too. A reader
  // called on its own (not through UnpackFile) gets a budget of its own.
  class DepthGuard {
   public:
    DepthGuard(TYTKDecompress& d, const std::string& fileName, const TYTKArcInfoArray& chain)
        : d_(d), scope_(d, fileName, chain) {
      // A reader reads its container from the file: an item held in memory is written first.
      d_.SaveItem(fileName);
      ++d_.Depth;
      tempFile = d_.TempItemName(d_.Depth);
    }
    ~DepthGuard() {
      if (!tempFile.empty() && !noItemFile) d_.DeleteTempItem(tempFile);
      --d_.Depth;
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    std::string tempFile;
    // Set by a reader that knows it made no file under TempFile: the look-up for one to delete
    // is a file-system round trip per container.
    bool noItemFile = false;

   private:
    TYTKDecompress& d_;
    ScanScope scope_;
  };
  // The container's bytes (logged at level 10 when they cannot be had).
  std::unique_ptr<TFileView> ReadContainer(const std::string& fileName);
  // The tests of the dispatch within the file's budget.
  bool Dispatch(const std::string& fileName, const TFileScanner& facts, const TYTKArcInfoArray& chain);
  void DispatchTests(const std::string& fileName, const TFileScanner& facts, const TYTKArcInfoArray& chain,
                     bool* result);
  std::string BombLine(const TYTKArcInfoArray& chain, const std::string& itemName) const;
};

}  // namespace ytk
