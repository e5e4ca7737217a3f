// The compound-document reader of the unpacker, over COM structured storage: every stream of
// the storage tree becomes an item named by its path in the tree.
#include <windows.h>

#include <objbase.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/CompoundDirectory.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "core/files/qWorkFile.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {

namespace {

// Storages nest a few levels in real documents (a mail message with attached messages goes
// deepest); a damaged directory whose entries point back at an ancestor would recurse forever.
constexpr int32_t kMaxOleStorageLevels = 64;
// Real documents hold at most a few thousand streams; a directory tree with a cycle would
// hand out the same streams without end.
constexpr uint32_t kMaxOleStreams = 10000;
constexpr ULONG kOleBlockBytes = 16001;
constexpr ULONG kOleSectorBytes = 512;  // the smallest sector of the format
// An installer database packs its stream names into characters of this range, which name no
// letters of any page: such a name is shown by the stream's number.
constexpr char16_t kFirstPackedChar = 0x3800, kLastPackedChar = 0x4840;

bool PackedName(std::u16string_view name) {
  if (name.empty()) return false;
  for (char16_t c : name)
    if (c < kFirstPackedChar || c > kLastPackedChar) return false;
  return true;
}

// Releases a COM interface however the walk ends.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T** Out() { return &p_; }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};


std::string HResultText(HRESULT hr) {
  char buf[16];
  wsprintfA(buf, "%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// One element of an enumeration, its name freed with the element.
struct Element {
  STATSTG st{};
  ~Element() {
    if (st.pwcsName) CoTaskMemFree(st.pwcsName);
  }
};

class OleWalk {
 public:
  OleWalk(TYTKDecompress& kernel, const std::string& fileName, const TYTKArcInfoArray& chain,
          const std::string& tempFile, uint64_t fileBytes)
      : kernel_(kernel), fileName_(fileName), chain_(chain), tempFile_(tempFile), budget_(fileBytes) {}

  // False when the walk had to end; the line has been logged.
  bool WalkStorage(int32_t level, IStorage* storage, const std::string& path) {
    ComRef<IEnumSTATSTG> items;
    HRESULT hr = storage->EnumElements(0, nullptr, 0, items.Out());
    if (FAILED(hr)) return Fail(path + " $YTK3767 (" + HResultText(hr) + ")");
    for (;;) {
      Element e;
      ULONG fetched = 0;
      if (items->Next(1, &e.st, &fetched) != S_OK || fetched != 1) break;
      const std::u16string_view wide(reinterpret_cast<const char16_t*>(e.st.pwcsName));
      std::string name = NameFromUtf16(wide);
      if (e.st.type == STGTY_STORAGE || e.st.type == STGTY_STREAM) ++listed_;
      if (e.st.type == STGTY_STORAGE) {
        if (level + 1 > kMaxOleStorageLevels) {
          unwalked_ = true;
          Fail(path + "\\" + name + " $YTK3786 " + std::to_string(kMaxOleStorageLevels));
          continue;
        }
        ComRef<IStorage> sub;
        hr = storage->OpenStorage(e.st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.Out());
        // A damaged storage hides only what is inside it.
        if (FAILED(hr)) {
          unwalked_ = true;
          Fail(path + "\\" + name + " $YTK3763 (" + HResultText(hr) + ")");
          continue;
        }
        if (!WalkStorage(level + 1, sub.Get(), path + "\\" + name)) return false;
      } else if (e.st.type == STGTY_STREAM) {
        if (streams_ == kMaxOleStreams) {
          return Fail("$YTK3787 " + std::to_string(kMaxOleStreams));
        }
        ++streams_;
        if (e.st.cbSize.QuadPart > TYTKDecompress::kMaxItemBytes) {  // no scan reads it
          Fail(path + "\\" + name + ": $YTK3757");
          continue;
        }
        // Checked before the read: a storage layer may follow a looping chain a long way. The
        // stream is left out with its line; the streams after it may still be whole.
        if (e.st.cbSize.QuadPart > budget_) {
          Fail(path + "\\" + name + " $YTK3768");
          continue;
        }
        // The scanned file's budget ends the walk without a line of its own (it logs its limit).
        if (!kernel_.AdmitItem(e.st.cbSize.QuadPart)) return false;
        if (!ReportStream(storage, e.st.pwcsName, e.st.cbSize.QuadPart, path, name, DisplayName(wide, name)))
          return false;
      }
    }
    return true;
  }

  // The entries the storage layer listed, storages and streams, and whether a storage it listed
  // was not walked (its entries are then missing from that count by the walk's own doing).
  uint64_t Listed() const { return listed_; }
  bool Unwalked() const { return unwalked_; }

 private:
  // What cannot be read of the document leaves it not checked in full.
  bool Fail(const std::string& what) {
    kernel_.LeftOut(TYTKDecompress::ContainerName(fileName_, chain_) + " " + what);
    return false;
  }

  // The item keeps every character of the stream's name, as the items of every container do;
  // only blanks and control characters at its ends go, and a name with nothing else, or packed
  // by an installer database, is shown by the stream's number.
  std::string DisplayName(std::u16string_view wide, const std::string& name) const {
    std::string display = PackedName(wide) ? std::string() : Trim(name);
    return display.empty() ? std::to_string(streams_) : display;
  }

  // False when the walk has to end. A stream that breaks off is handed on as far as it was
  // read, with its line, and the walk goes on: a damaged stream must not hide the next ones.
  bool ReportStream(IStorage* storage, const wchar_t* wideName, uint64_t size, const std::string& path,
                    const std::string& name, const std::string& display) {
    ComRef<IStream> stream;
    HRESULT hr = storage->OpenStream(wideName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Out());
    if (FAILED(hr)) {
      Fail(path + "\\" + name + " $YTK3763 (" + HResultText(hr) + ")");
      return true;
    }
    TWorkFile* out = kernel_.CreateItemFile(tempFile_);
    if (!out) {
      kernel_.ItemFileNotMade(fileName_, chain_, tempFile_);
      return false;
    }
    bool ok = true;
    bool goOn = true;  // after a failure: whether later streams can still be read
    std::string failure;
    uint64_t total = 0;
    // After a failed block the rest is read sector by sector, so that what the storage layer
    // can still hand out of a broken chain is scanned.
    ULONG block = kOleBlockBytes;
    for (;;) {
      ULONG got = 0;
      hr = stream->Read(buf_.data(), block, &got);
      if (FAILED(hr) && block == kOleBlockBytes) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(total);
        block = kOleSectorBytes;
        if (SUCCEEDED(stream->Seek(at, STREAM_SEEK_SET, nullptr))) continue;
      }
      if (FAILED(hr)) {
        ok = false;
        failure = path + "\\" + name + " $YTK1176 (" + HResultText(hr) + ")";
        break;
      }
      // Streams share no sectors, so together they never hold more bytes than the file: more
      // means sector chains that loop.
      if (got > budget_) {
        ok = false;
        goOn = false;  // the file's bytes are spent
        failure = path + "\\" + name + " $YTK3768";
        break;
      }
      budget_ -= got;
      total += got;
      if (got && !out->Write(buf_.data(), got)) {
        out->Seal();
        kernel_.ItemWritten(total);
        return Fail("$YTK3759 " + tempFile_);
      }
      if (got < block) break;
    }
    kernel_.ItemWritten(total);
    if (!out->Seal()) return Fail("$YTK3759 " + tempFile_);
    // A stream that ends before its stated size lies in a cut or damaged file.
    if (ok && total != size) {
      ok = false;
      failure = path + "\\" + name + " $YTK3788 " + std::to_string(total) + "/" + std::to_string(size);
    }
    stream.Reset();
    if (!ok) {
      Fail(failure);
      if (total == 0) return goOn;
    }

    kernel_.ReportItem(fileName_, "MS-OLE", chain_, tempFile_, path + "\\" + display);
    return ok || goOn;
  }

  TYTKDecompress& kernel_;
  const std::string& fileName_;
  const TYTKArcInfoArray& chain_;
  const std::string& tempFile_;
  uint64_t budget_;
  uint32_t streams_ = 0;
  uint64_t listed_ = 0;
  bool unwalked_ = false;
  std::vector<char> buf_ = std::vector<char>(kOleBlockBytes);
};

}  // namespace

void TYTKDecompress::UnpackOle(const std::string& fileName, const TYTKArcInfoArray& chain) {
  DepthGuard depth(*this, fileName, chain);
  WIN32_FILE_ATTRIBUTE_DATA fa{};
  std::wstring wideName = WidePath(fileName);
  if (wideName.empty() || !GetFileAttributesExN(fileName, &fa)) {
    Log(fileName + " $YTK3763", 10);
    return;
  }
  uint64_t fileBytes = (static_cast<uint64_t>(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow;
  ComRef<IStorage> root;
  HRESULT hr = E_FAIL;
  // What the document's own directory holds, to hold the storage layer's list against.
  archive::CompoundDirectoryCount stated;
  bool counted = false;
  auto count = [&](const TFileView* v) {
    counted = v && archive::CountCompoundDirectory(v->View(), &stated) == archive::Status::kOk;
  };
  const HANDLE work = reinterpret_cast<HANDLE>(OpenWorkFileRead(fileName));
  if (work != INVALID_HANDLE_VALUE) {
    // A nested document is an item file, read through its own handle into memory: the
    // storage layer would open it by name, and only exclusively.
    CloseHandle(work);
    std::unique_ptr<TFileView> view = MapReadFile(fileName);
    count(view.get());
    ComRef<ILockBytes> bytes;
    HGLOBAL mem = view && view->View().size() > 0 ? GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(view->View().size()))
                                                  : nullptr;
    if (void* p = mem ? GlobalLock(mem) : nullptr) {
      std::memcpy(p, view->View().data(), static_cast<size_t>(view->View().size()));
      GlobalUnlock(mem);
      hr = CreateILockBytesOnHGlobal(mem, TRUE, bytes.Out());
      if (FAILED(hr)) GlobalFree(mem);
      else hr = StgOpenStorageOnILockBytes(bytes.Get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.Out());
    } else if (mem) {
      GlobalFree(mem);
    }
  } else {
    // The bytes the scan holds, else a view let go before the storage layer opens the file
    // exclusively.
    count(ReadContainer(fileName).get());
    hr = StgOpenStorage(wideName.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.Out());
  }
  if (FAILED(hr)) {
    Log(fileName + " $YTK3766 (" + HResultText(hr) + ")", 10);
    return;
  }
  OleWalk walk(*this, fileName, chain, depth.tempFile, fileBytes);
  // Entries the storage layer did not list (a tree out of its name order hides them from its
  // walk) are as unread as a stream it cannot open.
  const uint64_t held = stated.streams + stated.storages;
  if (walk.WalkStorage(0, root.Get(), std::string()) && counted && !walk.Unwalked() && walk.Listed() < held)
    LeftOut(ContainerName(fileName, chain) + " $YTK3789 " + std::to_string(walk.Listed()) + "/" + std::to_string(held));
}

}  // namespace ytk
