// Copy of a file straight from its volume's clusters, for files that a running process holds
// open without sharing. The core reads a volume through IVolumeSource, so it runs on an image
// as on a live volume; the Windows half opens the volume and asks the system for the map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"
#include "core/files/qWorkFile.h"

namespace ytk {

// One extent of a file, in file order: ClusterCount clusters from logical cluster Lcn. On NTFS
// logical clusters count from the volume's start, on FAT from its data area (FAT cluster 2 is
// logical cluster 0), as the system's cluster map gives them.
struct TFileExtent {
  uint64_t Lcn = 0;
  uint64_t ClusterCount = 0;
};

class IVolumeSource {
 public:
  virtual ~IVolumeSource() = default;
  virtual uint64_t Size() const = 0;
  // Exactly Len bytes at Off into Buffer; false when any of them cannot be read.
  virtual bool ReadAt(uint64_t off, void* buffer, size_t len) = 0;
};

// A volume image in memory.
class TByteViewVolume final : public IVolumeSource {
 public:
  explicit TByteViewVolume(ByteView bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t off, void* buffer, size_t len) override;

 private:
  ByteView bytes_;
};

enum class TVolumeKind { kUnknown, kFat12, kFat16, kFat32, kNtfs };

// What the boot sector says. Sizes in bytes unless named otherwise.
struct TVolumeLayout {
  TVolumeKind Kind = TVolumeKind::kUnknown;
  uint32_t BytesPerSector = 0;
  uint32_t ClusterSize = 0;
  uint64_t VolumeBytes = 0;   // as the boot sector states it
  uint64_t DataStart = 0;     // where logical cluster 0 begins: NTFS 0, FAT its data area
  uint64_t ClusterCount = 0;  // logical clusters that exist
  // FAT: the first FAT, the fixed root folder of FAT12/16, the root folder's cluster of FAT32.
  uint64_t FatOffset = 0;
  uint64_t FatBytes = 0;
  uint64_t RootDirOffset = 0;
  uint32_t RootDirEntries = 0;
  uint32_t RootCluster = 0;
  // NTFS: the file table's first cluster and the record sizes.
  uint64_t MftLcn = 0;
  uint32_t MftRecordSize = 0;
  uint32_t IndexRecordSize = 0;
};

// The boot sector's layout; false when it is neither a FAT nor an NTFS boot sector whose fields
// make sense (sector and cluster sizes, a data area inside the volume).
bool ReadVolumeLayout(IVolumeSource& volume, TVolumeLayout* layout);
bool ParseBootSector(ByteView bootSector, TVolumeLayout* layout);

// The extents of a RETRIEVAL_POINTERS_BUFFER asked for from virtual cluster 0. False for a
// buffer without extents, a count beyond the buffer, a start other than 0, virtual clusters
// that do not rise, or an extent with no clusters on the volume (logical cluster -1: sparse or
// compressed data, which the clusters do not hold as the file's bytes).
bool ReadRetrievalPointers(ByteView buffer, std::vector<TFileExtent>* extents);

// What the volume's own records say of a file.
struct TVolumeFile {
  uint64_t Size = 0;
  uint64_t ValidSize = 0;  // bytes written; from there up to Size the file reads as zeros
  bool Resident = false;   // NTFS: the bytes lie in the file record itself
  std::string ResidentData;
  std::vector<TFileExtent> Extents;
};

// Finds Path ("\" or "/" separated, from the volume's root, no drive letter, any letter case)
// through the volume's folders and reads its cluster runs. False when the path does not name a
// plain file, a record on the way is damaged, or the file's data is compressed, encrypted or
// sparse. Reads only inside the volume; every walk is bounded.
bool LocateVolumeFile(IVolumeSource& volume, const TVolumeLayout& layout, const std::string& path,
                      TVolumeFile* file);

using TCopySink = std::function<bool(const uint8_t* data, size_t len)>;

// Copies Size bytes of a file from its extents to Sink, one cluster per read, the last cut to
// the size; bytes from ValidSize on are zeros and not read. Every extent is checked before the
// first read: inside the volume, no cluster named twice, all of them covering Size; otherwise
// false and nothing reaches Sink. False also when a read fails or Sink refuses.
bool CopyExtents(IVolumeSource& volume, const TVolumeLayout& layout, const std::vector<TFileExtent>& extents,
                 uint64_t size, uint64_t validSize, const TCopySink& sink);
// The file's bytes: its resident data, or its extents through CopyExtents.
bool CopyVolumeFile(IVolumeSource& volume, const TVolumeLayout& layout, const TVolumeFile& file,
                    const TCopySink& sink);

// Files the raw copy takes: 4096 bytes to 20 MiB. The bound keeps the map and the work small;
// smaller files live in the NTFS file record, where the system's cluster map has none.
constexpr uint64_t kDirectCopyMinBytes = 4096;
constexpr uint64_t kDirectCopyMaxBytes = 20971520;
bool DirectCopySizeAllowed(uint64_t size);
// "X:\..." only. The volume is opened by the drive letter, so network, device and "\\?\"
// paths, whose volume that letter is not, are refused.
bool IsDriveLetterPath(const std::string& path);

// Windows only. Copies Source to Target from the raw volume: the system's cluster map, or when
// the system gives none the volume's own records. True only when every byte of Source reached
// Target; on False no Target is left behind. Reads past the file's access list: only the
// quarantine and the scan call it, with targets of their own.
bool DirectCopyFile(const std::string& source, const std::string& target);
// The same into a work file, sealed when whole (the scan's copy of a locked file).
bool DirectCopyFile(const std::string& source, TWorkFile& target);
// The same into Sink; True only when every byte went there.
bool DirectCopyFileTo(const std::string& source, const TCopySink& sink);

}  // namespace ytk
