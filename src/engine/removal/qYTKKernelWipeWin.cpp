// The secure wipe on Windows: each command letter a step on the current name, write-through.
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <random>

#include "core/runtime/qLogSystem.h"
#include "core/security/qNTSecurity.h"
#include "core/files/qFileChange.h"
#include "core/files/qFileIdentity.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/removal/qNoCacheFileStream.h"
#include "engine/removal/qYTKKernelDelete.h"
#include "engine/removal/qYTKKernelWipe.h"

namespace ytk {

namespace {

constexpr size_t kBlockBytes = 2048;
// Mode 2: reading and writing, no sharing.
constexpr uint16_t kWipeMode = 2;
// Random names drawn before "Y" gives up on a folder full of them.
constexpr int kMaxNameDraws = 1000;

// Process-wide, seeded once from the system's entropy: a reseed per block from the clock
// would repeat the same bytes within one tick.
uint32_t WipeRandom(uint32_t bound) {
  static std::mutex lock;
  static std::mt19937 rng{std::random_device{}()};
  std::lock_guard<std::mutex> g(lock);
  return std::uniform_int_distribution<uint32_t>(0, bound - 1)(rng);
}

bool Exists(const std::string& name) { return GetFileAttributesN(name) != INVALID_FILE_ATTRIBUTES; }

class TWipe {
 public:
  TWipe(TRemovalSettings& settings, const std::string& fileName, const TFileIdentity& pinned)
      : settings_(settings), given_(fileName), current_(fileName), pinned_(pinned) {}

  bool Run(const std::string& cmd) {
    SetAttributesAt(current_, 0, Pinned());
    for (size_t i = 0; i < cmd.size(); ++i) {
      switch (cmd[i]) {
        case '0': Overwrite(std::string(kBlockBytes, '\x00')); break;
        case '1': Overwrite(std::string(kBlockBytes, '\xFF')); break;
        case '5': Overwrite(std::string(kBlockBytes, '\x55')); break;
        case '6': Overwrite(std::string(kBlockBytes, '\xAA')); break;
        case 'R': Overwrite(std::string()); break;
        case 'B': {
          if (i + 1 >= cmd.size() || cmd[i + 1] != '(') return false;
          const size_t close = cmd.find(')', i + 2);
          if (close == std::string::npos) return false;
          const std::string block = WipePatternBlock(WipePatternBytes(cmd.substr(i + 2, close - i - 2)));
          if (!block.empty()) Overwrite(block);
          i = close;
          break;
        }
        case 'N': Transform([](uint8_t b) { return static_cast<uint8_t>(~b); }); break;
        case 'K': Transform([](uint8_t b) { return static_cast<uint8_t>(b >= 0x80 ? b ^ 0x7F : b); }); break;
        case 'A': Grow(); break;
        case 'Z': ZeroTail(); break;
        case 'C':
          Truncate();
          if (!Exists(current_) && CheckNoFollow(given_, nullptr) == TObjectCheck::kMissing) {
            // A new empty file, never one that someone put there meanwhile.
            TNoFollowHandle h;
            CreateNewNoFollow(given_, &h);
          }
          break;
        case 'T':
          Flush();
          Truncate();
          Flush();
          break;
        case 'F': Flush(); break;
        case 'D': {
          Flush();
          DeleteFileAt(current_, Pinned());
          break;
        }
        case 'X':
          Flush();
          ForceDeleteFile(settings_, current_, Pinned());
          break;
        case 'E':
          if (!Exists(current_)) return false;
          break;
        case 'P': {
          std::string saved;
          FSResetSecurityKeeping(current_, &saved, Pinned());
          break;
        }
        case 'S': FlushVolume(); break;
        case 'Y': Rename(); break;
        default: break;  // unknown letters are skipped
      }
    }
    return true;
  }

 private:
  // The current file for a step that changes its bytes; false (and closed) when it cannot be
  // opened or is a link, whose data belongs to other names too.
  bool OpenData(TNoChacheFileStream& s) {
    if (!s.Open(current_, kWipeMode)) return false;
    if (CheckOpenHandle(s.Handle(), current_, Pinned()) != TObjectCheck::kSame) {
      s.Close();
      return false;
    }
    if (!s.IsLinked()) return true;
    s.Close();
    if (!linkLogged_) {
      AddToLog("$YTK3739 " + current_, kLogWarning);
      linkLogged_ = true;
    }
    return false;
  }

  // The whole file with Block repeated; an empty Block means random bytes 0 to 254 per block.
  void Overwrite(const std::string& block) {
    TNoChacheFileStream s;
    if (!OpenData(s)) return;
    const int64_t size = s.Size();
    if (size < 0 || !s.Seek(0)) return;
    std::string random(kBlockBytes, '\0');
    for (uint64_t pos = 0; pos < static_cast<uint64_t>(size);) {
      const std::string* b = &block;
      if (block.empty()) {
        for (char& c : random) c = static_cast<char>(WipeRandom(255));
        b = &random;
      }
      const size_t n = static_cast<size_t>(std::min<uint64_t>(b->size(), static_cast<uint64_t>(size) - pos));
      if (!s.Write(b->data(), n)) return;
      pos += n;
    }
    s.Flush();
  }

  template <typename F>
  void Transform(F change) {
    TNoChacheFileStream s;
    if (!OpenData(s)) return;
    const int64_t size = s.Size();
    uint8_t buf[kBlockBytes];
    for (uint64_t pos = 0; size >= 0 && pos < static_cast<uint64_t>(size);) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, static_cast<uint64_t>(size) - pos));
      if (!s.Seek(pos) || !s.Read(buf, n)) return;
      for (size_t i = 0; i < n; ++i) buf[i] = change(buf[i]);
      if (!s.Seek(pos) || !s.Write(buf, n)) return;
      pos += n;
    }
    s.Flush();
  }

  uint32_t Cluster() const {
    DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
    const std::string root = current_.substr(0, 3);
    if (!GetDiskFreeSpaceA(root.c_str(), &spc, &bps, &freeClusters, &total)) return ClampWipeCluster(0);
    return ClampWipeCluster(static_cast<uint64_t>(spc) * bps);
  }

  void Grow() {
    TNoChacheFileStream s;
    if (!OpenData(s)) return;
    const int64_t size = s.Size();
    if (size >= 0 && s.SetSize(WipeGrowSize(static_cast<uint64_t>(size), Cluster()))) s.Flush();
  }

  void ZeroTail() {
    TNoChacheFileStream s;
    if (!OpenData(s)) return;
    const int64_t size = s.Size();
    if (size < 0) return;
    uint64_t pos = 0, count = 0;
    WipeZeroTail(static_cast<uint64_t>(size), Cluster(), &pos, &count);
    const std::string zeros(static_cast<size_t>(count), '\0');
    if (s.Seek(pos) && s.Write(zeros.data(), zeros.size())) s.Flush();
  }

  void Truncate() {
    if (!Exists(current_)) return;
    TNoChacheFileStream s;
    if (OpenData(s) && s.SetSize(0)) s.Flush();
  }

  void Flush() {
    TNoFollowHandle h;
    if (OpenPinned(GENERIC_WRITE, &h)) FlushFileBuffers(h.Get());
  }

  void FlushVolume() {
    const std::string name = Trim(given_);
    if (name.size() <= 3 || name[1] != ':') return;
    HANDLE h = CreateFileN("\\\\.\\" + name.substr(0, 2), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE,
                           OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(h);
    CloseHandle(h);
  }

  void Rename() {
    const std::string folder = ExtractFilePath(current_);
    const size_t nameLength = current_.size() - folder.size();
    std::string target;
    for (int i = 0; i < kMaxNameDraws && (target.empty() || Exists(target)); ++i)
      target = folder + WipeRandomName(nameLength, WipeRandom);
    if (Exists(target)) return;
    Flush();
    if (RenameAt(current_, ExtractFileName(target), Pinned()) != TObjectCheck::kSame) return;
    current_ = target;
    Flush();
    Flush();
  }

  const TFileIdentity* Pinned() const { return pinned_.Known ? &pinned_ : nullptr; }
  bool OpenPinned(DWORD access, TNoFollowHandle* h) {
    return OpenNoFollow(current_, access, Pinned(), h) == TObjectCheck::kSame;
  }

  TRemovalSettings& settings_;
  const std::string given_;
  std::string current_;
  const TFileIdentity pinned_;
  bool linkLogged_ = false;
};

}  // namespace

bool DeleteFileSecure(TRemovalSettings& settings, const std::string& fileName, const std::string& command,
                      const TFileIdentity* found) {
  const std::string cmd = CleanWipeCommand(command);
  if (cmd.empty()) return ForceDeleteFile(settings, fileName, found);
  try {
    // The object at the name now is the one every step changes; a missing one is left to the
    // steps ("E", "C").
    TNoFollowHandle h;
    const TObjectCheck check = OpenNoFollow(fileName, FILE_READ_ATTRIBUTES, found, &h);
    if (check != TObjectCheck::kSame && check != TObjectCheck::kMissing) {
      LogObjectRefusal("$YTK7805", fileName, check);
      return false;
    }
    const TFileIdentity pinned = h.Identity();
    h.Close();
    return TWipe(settings, fileName, pinned).Run(cmd);
  } catch (const std::exception& e) {
    // Only allocation can throw here; every step catches its own failures.
    AddToDebugLog(std::string("$YTK0686 ") + e.what());
    return false;
  }
}

}  // namespace ytk
