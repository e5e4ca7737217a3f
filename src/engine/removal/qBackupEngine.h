// The registry backup engine: records the state of keys and values just before a repair changes
// them, files the records under a backup ID, undoes one ID, and keeps everything as one ".zbk"
// stream. Also the registry layer that records every change made through it before letting it
// through, so whole catalogues can be cleaned with a backup of exactly what they changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"
#include "core/registry/RegistryApi.h"

namespace ytk {

// Record kinds.
constexpr uint16_t kBackupKeyExisted = 1;     // undo: create the key again
constexpr uint16_t kBackupValueMissing = 2;   // undo: delete the value
constexpr uint16_t kBackupDword = 3;          // Data: the number in decimal
constexpr uint16_t kBackupString = 4;         // Data: the text
constexpr uint16_t kBackupExpandString = 5;   // Data: the text
constexpr uint16_t kBackupMultiString = 6;    // Data: the raw bytes
constexpr uint16_t kBackupRawValue = 7;       // Data: the raw bytes, RegType: the value's own type
constexpr uint16_t kBackupKeyMissing = 10;    // undo: delete the key with its sub-tree

// ---- The ".zbk" stream (numbers little-endian) ----
constexpr uint64_t kBackupMagicOffset = 0;      // "BACKUP"
constexpr uint64_t kBackupDateOffset = 6;       // double, days since 1899-12-30, local time
constexpr uint64_t kBackupVersionOffset = 14;   // Real48 4.18
constexpr uint64_t kBackupCountOffset = 20;     // u32 records
constexpr uint64_t kBackupChecksumOffset = 24;  // u32, see BackupChecksum
constexpr uint64_t kBackupScrambleOffset = 28;  // u8 0..254, drawn per write
constexpr uint64_t kBackupHeaderSize = 29;
// Then the body, raw deflate (level 9) scrambled byte by byte. Each record of the plain body:
//   u16 RecType: the kind in the low byte, the view bits (0x100 64-bit, 0x200 32-bit) above it
//   u32 RegType: kind 7 only
//   five texts (BackupID, Root, KeyPath, ValueName, Data): u16 length, then the bytes; a text of
//   0xFFFF bytes or more is stored as the u16 0xFFFF, a u32 length, then the bytes.
constexpr uint16_t kBackupLongText = 0xFFFF;
// A deflate bomb must not take the machine down; a backup of a whole hive stays far below this.
constexpr uint64_t kMaxBackupBodyBytes = 256ull << 20;

// Σ i·byte over the whole stream, the checksum field counted as zero, mod 2^32.
uint32_t BackupChecksum(ByteView stream);
// Stream holds the 29-byte header and the plain body: compresses and scrambles the body and
// writes the checksum. False when the body cannot be compressed (out of memory).
bool PackBackupStream(std::string& stream);
// Checks and unwraps a stream in place: on True it holds the header (checksum field 0) and the
// plain body. False for a short stream, a wrong magic, a checksum mismatch, or a body that does
// not inflate whole within kMaxBackupBodyBytes.
bool UnpackBackupStream(std::string& stream);

struct TBackupRec {
  std::string BackupID;
  uint16_t RecType = 0;  // the kind
  uint32_t View = 0;     // 0 the default (native) view, kKeyWow64_64Key or kKeyWow64_32Key
  uint32_t RegType = 0;  // kind 7: the value's registry type
  std::string Root;      // as the caller gave it; key records use the short forms
  std::string KeyPath;
  std::string ValueName;
  std::string Data;
};

class TQBackupEngine {
 public:
  // Api: the registry the engine reads and restores (the default one unless given).
  TQBackupEngine();
  explicit TQBackupEngine(IRegistryApi& api);

  // Stored upper-cased and trimmed.
  void SetBackupID(const std::string& id);
  const std::string& BackupID() const { return backupId_; }
  // Records are made only while set; set after creation.
  bool Enabled = true;

  // Each records in the view given and answers 0. An unknown root name, an empty key path or a
  // key that does not open records nothing; so does a value that cannot be read.
  // Before a value is written: its old state, or that it did not exist.
  int32_t BackupValue(const std::string& root, const std::string& keyPath, const std::string& valueName,
                      uint32_t view = 0);
  // Before a value is deleted: its old state; nothing when it does not exist.
  int32_t BackupExistingValue(const std::string& root, const std::string& keyPath, const std::string& valueName,
                              uint32_t view = 0);
  // Before a key is created: that it did not exist (roots shortened to HKLM, HKCR, HKCU, HKCC).
  int32_t BackupMissingKey(const std::string& root, const std::string& keyPath, uint32_t view = 0);
  // Before a key is deleted: the key, its values and its sub-keys, depth first (roots shortened).
  // Link keys are not followed.
  int32_t BackupKey(const std::string& root, const std::string& keyPath, uint32_t view = 0);

  // Undoes every record of ID, newest first, each in the view it was made in; a step that fails
  // leaves the others to run. A deleting record whose key path has fewer than two parts is
  // refused with a log line: it would empty a whole hive. With DeleteAfter the ID's records go.
  // Answers 1.
  int32_t Restore(const std::string& id, bool deleteAfter);

  bool HasBackupID(const std::string& id) const;
  int32_t DeleteBackupID(const std::string& id);
  bool DeleteRecord(size_t index);
  bool Clear();
  const std::vector<TBackupRec>& Records() const { return records_; }
  // Appends a record as it stands (the loader, tests).
  void AddRecord(const TBackupRec& rec) { records_.push_back(rec); }

  // The whole ".zbk" stream; false only when it cannot be built (out of memory, or a text of
  // 4 GiB or more).
  bool SaveToStream(std::string& out) const;
  // Replaces the records by the stream's. False, no records, when the stream is refused. A
  // record that is incomplete or damaged ends the load with a log line; those before it stay.
  bool LoadFromStream(ByteView stream);

 private:
  void Add(uint16_t kind, uint32_t view, const std::string& root, const std::string& keyPath,
           const std::string& valueName, std::string data, uint32_t regType = 0);
  int32_t BackupValueAs(const std::string& root, const std::string& keyPath, const std::string& valueName,
                        uint32_t view, bool recordMissing);
  void BackupTree(RootKey root, const std::string& rootName, const std::string& keyPath, uint32_t view, int depth);
  void RestoreRecord(const TBackupRec& rec);

  IRegistryApi& api_;
  std::string backupId_;
  std::vector<TBackupRec> records_;
};

// Writes the engine's stream to FileName (an existing file is replaced only by a complete new
// one) and reads it back; true only when the file then holds exactly that stream.
bool SaveBackupFile(const TQBackupEngine& engine, const std::string& fileName);
// Loads FileName into the engine; false when it cannot be read or its stream is refused.
bool LoadBackupFile(TQBackupEngine& engine, const std::string& fileName);

// A registry layer over Inner that, before every change made through it (a value written or
// deleted, a key created or deleted), records the old state in Engine and calls Commit; the
// change goes through only when something was recorded and Commit answered true. Otherwise it is
// refused (kErrorAccessDenied) and logged, and the records it added are dropped. Engine must
// work on Inner, not on this layer. Key paths are known for the handles opened through the
// layer; a change through any other handle is refused.
class TBackupRegistryApi final : public IRegistryApi {
 public:
  using Commit = std::function<bool()>;
  TBackupRegistryApi(IRegistryApi& inner, TQBackupEngine& engine, Commit commit);

  int32_t OpenKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out) override;
  int32_t CreateKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out, bool* created) override;
  int32_t CloseKey(RegKey key) override;
  int32_t FlushKey(RegKey key) override { return inner_.FlushKey(key); }
  int32_t DeleteKey(RegKey base, const std::string& sub, uint32_t viewBits) override;
  int32_t DeleteValue(RegKey key, const std::string& name) override;
  int32_t QueryInfoKey(RegKey key, RegKeyInfoRaw* info) override { return inner_.QueryInfoKey(key, info); }
  int32_t EnumKey(RegKey key, uint32_t index, std::string* name) override { return inner_.EnumKey(key, index, name); }
  int32_t EnumValue(RegKey key, uint32_t index, std::string* name) override {
    return inner_.EnumValue(key, index, name);
  }
  int32_t QueryValue(RegKey key, const std::string& name, uint32_t* type, void* data, uint32_t* size) override {
    return inner_.QueryValue(key, name, type, data, size);
  }
  int32_t SetValue(RegKey key, const std::string& name, uint32_t type, const void* data, uint32_t size) override;
  int32_t IsLinkKey(RegKey base, const std::string& sub, uint32_t viewBits, bool* isLink) override {
    return inner_.IsLinkKey(base, sub, viewBits, isLink);
  }
  int32_t OpenKeyAsIs(RegKey base, const std::string& sub, uint32_t access, bool create, RegKey* out,
                      RegLinkSeen* link) override;
  int32_t DeleteKeyOf(RegKey key) override;

  // Changes refused so far.
  size_t Refused() const { return refused_; }

 private:
  struct Place {
    RootKey Root = 0;
    std::string Path;
    uint32_t View = 0;
  };
  bool PlaceOf(RegKey base, const std::string& sub, uint32_t viewBits, Place* place) const;
  bool KeyAbsent(const Place& p) const;
  // Records the topmost key of the place that is missing, for a change that creates it.
  void RecordMissingKey(const Place& p);
  // Runs the recording, commits, then the change; refuses it when nothing could be recorded.
  template <typename Record, typename Change>
  int32_t Guarded(const std::string& what, Record record, Change change);
  int32_t Refuse(const std::string& what);

  IRegistryApi& inner_;
  TQBackupEngine& engine_;
  Commit commit_;
  std::map<RegKey, Place> places_;
  size_t refused_ = 0;
};

// Makes a TBackupRegistryApi over the current default registry the default for a scope, so every
// registry object created meanwhile records through it. The engine must have been made on the
// registry that was the default before.
class ScopedRegistryBackup {
 public:
  ScopedRegistryBackup(TQBackupEngine& engine, TBackupRegistryApi::Commit commit);
  ~ScopedRegistryBackup();
  ScopedRegistryBackup(const ScopedRegistryBackup&) = delete;
  ScopedRegistryBackup& operator=(const ScopedRegistryBackup&) = delete;
  const TBackupRegistryApi& Layer() const { return layer_; }

 private:
  IRegistryApi* prev_;
  TBackupRegistryApi layer_;
};

}  // namespace ytk
