// The descriptor's reader and the record of installed files; the CryptoAPI check is in
// qUpdateRecordWin.cpp.
#include "engine/bases/qUpdateRecord.h"

#include <mutex>

#include "archive/ArcCommon.h"
#include "archive/ZipReader.h"
#include "archive/ZipWriter.h"
#include "core/files/qFileNames.h"
#include "core/security/md5.h"
#include "core/files/qFileIO.h"
#include "core/text/qText.h"
#include "core/files/qxml.h"

namespace ytk {

namespace {

// The record holds two descriptors and their signatures; anything larger is not ours.
constexpr uint64_t kMaxRecordBytes = 2 * (kMaxDescriptorBytes + kMaxSignatureBytes) + 4096;
// 19 digits always fit in 64 bits.
constexpr size_t kMaxSerialDigits = 19;

// WriteUpdateRecord stores and ReadUpdateRecord looks up the pairs under these same names, so
// renaming one would make the descriptors in existing records count as absent.
constexpr const char* kFinishedText = "file.dta";
constexpr const char* kFinishedSignature = "file.sig";
constexpr const char* kPendingText = "pending.dta";
constexpr const char* kPendingSignature = "pending.sig";

// Guards g_key and g_check, which the two setters replace and IsInstalledBase copies.
std::mutex g_trustMutex;
std::string g_key;
TUpdateSignatureCheck g_check;

// The record's path in Folder, which keeps its own separators: the native tree's folders are
// POSIX paths.
std::string RecordPath(const std::string& folder) {
  // With no folder the record is looked for by its bare name, in the current directory.
  if (folder.empty()) return kUpdateRecordFile;
  const char last = folder.back();
  return folder + (last == '\\' || last == '/' ? "" : "\\") + kUpdateRecordFile;
}

// Accepts decimal digits alone, so "007" gives 7 while "+7" and "1.5" are refused. The output is
// written only on success.
bool ParseSerial(const std::string& trimmed, uint64_t* serial) {
  const std::string_view text(trimmed);
  if (text.empty() || text.size() > kMaxSerialDigits) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // "12" goes 0, 1, 12; the length check above keeps this from overflowing.
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *serial = v;
  return true;
}

// One descriptor of the record, kept only when it is whole, signed and readable.
void ReadPair(ByteView zip, const char* textName, const char* signatureName, const std::string& key,
              const TUpdateSignatureCheck& check, TSignedDescriptor& out) {
  // Cleared first, so every early return below leaves the descriptor absent rather than half
  // filled.
  out = TSignedDescriptor();
  TSignedDescriptor d;
  if (!ExtractSignedDescriptor(zip, textName, signatureName, d)) return;
  // The signature is checked over the raw text before anything is parsed. An empty text is refused
  // because Present() takes it for an absent descriptor.
  if (d.Text.empty() || key.empty() || !check(d.Text, d.Signature, key)) return;
  // A descriptor without a serial is dropped too, since Serial() and WithSerial() go by that
  // number.
  if (!ParseUpdateDescriptor(d.Text, d.Parsed) || !d.Parsed.HasSerial) return;
  out = std::move(d);
}

// Name and digest must match within one entry; a known digest under another file's name does not
// count.
bool Lists(const TSignedDescriptor& d, const std::string& name, const std::string& digest) {
  if (!d.Present()) return false;
  for (const TUpdateFileEntry& e : d.Parsed.Files)
    if (SameText(e.Name, name) && SameDigestText(e.MD5, digest)) return true;
  return false;
}

}  // namespace

bool ExtractSignedDescriptor(ByteView zip, const char* textName, const char* signatureName, TSignedDescriptor& out) {
  out = TSignedDescriptor();
  archive::ZipReader reader;
  if (reader.Open(zip) != archive::Status::kOk) return false;
  // The first entry with the wanted name decides: if it cannot be extracted within the cap, a
  // later duplicate is not tried.
  auto member = [&reader](const char* name, uint64_t cap, std::string& bytes) {
    for (size_t i = 0; i < reader.Count(); ++i) {
      if (!SameText(reader.Entry(i).name, name)) continue;
      archive::StringSink sink;
      if (reader.Extract(i, sink, cap) != archive::Status::kOk) return false;
      bytes = std::move(sink.bytes);
      return true;
    }
    return false;
  };
  // The text may already be filled when the signature fails, so callers must go by the result and
  // not by out.Text.
  return member(textName, kMaxDescriptorBytes, out.Text) && member(signatureName, kMaxSignatureBytes, out.Signature);
}

bool SameDigestText(std::string_view a, std::string_view b) {
  return AnsiUpperCase(Trim(a)) == AnsiUpperCase(Trim(b));
}

// Fills the fields in the order YTK, versions, serial, BASE, files, and stops at the first fault.
// After false, Files may hold the entries that came before the bad one.
bool ParseUpdateDescriptor(std::string_view text, TUpdateDescriptor& out) {
  out = TUpdateDescriptor();
  TXMLParser xml;
  xml.Parse(text);
  TXMLToken* ytk = xml.Root() ? xml.Root()->Children.FindByName("YTK") : nullptr;
  if (ytk == nullptr) return false;
  out.HasYtk = true;
  out.MinVer = ytk->GetAttrFloat("MinVer", 0);
  out.CurVer = ytk->GetAttrFloat("CurVer", 0);
  out.HasSerial = ParseSerial(Trim(ytk->GetAttr("Serial", "")), &out.Serial);
  // Keeps the rule that Serial is 0 whenever HasSerial is false.
  if (!out.HasSerial) out.Serial = 0;
  TXMLToken* base = ytk->Children.FindByName("BASE");
  if (base == nullptr) return false;
  out.HasBase = true;
  for (int32_t i = 0; i < base->Children.Count(); ++i) {
    const TXMLToken* t = base->Children.GetItem(i);
    // Other children of BASE are skipped and do not spoil the descriptor.
    if (t->Kind != xttTag || t->GetUpperName() != "FILE") continue;
    TUpdateFileEntry e;
    e.Name = Trim(t->GetAttr("Name", ""));
    e.ServerName = Trim(t->GetAttr("ServerName", ""));
    e.MD5 = AnsiUpperCase(Trim(t->GetAttr("MD5", "")));
    e.Size = t->GetAttrInt("Size", 0);
    if (e.Size < 0) e.Size = 0;
    // Must come before the name check, which would otherwise refuse an entry that gives no
    // ServerName.
    if (e.ServerName.empty()) e.ServerName = e.Name;
    // One bad name refuses the whole descriptor, not just its entry.
    if (!IsPlainFileName(e.Name) || !IsPlainFileName(e.ServerName)) return false;
    out.Files.push_back(std::move(e));
  }
  return true;
}

#ifndef _WIN32
// Without a check set by SetUpdateRecordCheck, ReadPair then drops both descriptors here, though
// ReadUpdateRecord still returns true for a readable archive.
bool CheckUpdateSignature(std::string_view, std::string_view, const std::string&) { return false; }
#endif

// The key is trimmed, so a setting of blanks counts as no key.
void SetUpdateRecordKey(const std::string& publicKeyBase64) {
  std::lock_guard<std::mutex> lock(g_trustMutex);
  g_key = Trim(publicKeyBase64);
}

void SetUpdateRecordCheck(TUpdateSignatureCheck check) {
  std::lock_guard<std::mutex> lock(g_trustMutex);
  g_check = std::move(check);
}

// With Finished at 12 and Pending at 13 this gives 13: an update that did not finish still raises
// the serial.
uint64_t TUpdateRecord::Serial() const {
  uint64_t s = 0;
  for (const TSignedDescriptor* d : {&Finished, &Pending})
    if (d->Present() && d->Parsed.Serial > s) s = d->Parsed.Serial;
  return s;
}

// An equal text wins at once; otherwise the first descriptor with the serial is the fallback,
// Finished before Pending. The pointer leads into this record and is valid only while the record
// lives unchanged.
const TSignedDescriptor* TUpdateRecord::WithSerial(uint64_t serial, std::string_view text) const {
  const TSignedDescriptor* found = nullptr;
  for (const TSignedDescriptor* d : {&Finished, &Pending}) {
    if (!d->Present() || d->Parsed.Serial != serial) continue;
    if (d->Text == text) return d;
    if (!found) found = d;
  }
  return found;
}

bool ReadUpdateRecord(const std::string& folder, const std::string& key, const TUpdateSignatureCheck& check,
                      TUpdateRecord& record) {
  record = TUpdateRecord();
  std::string bytes;
  if (!ReadFileCapped(RecordPath(folder), kMaxRecordBytes, bytes)) return false;
  const ByteView zip(bytes.data(), bytes.size());
  // Opened here only to tell an unreadable archive, which gives false, from a readable one whose
  // descriptors are both dropped, which gives true. ReadPair opens the bytes again for itself.
  archive::ZipReader whole;
  if (whole.Open(zip) != archive::Status::kOk) return false;
  // The conditional yields a temporary, which the const reference keeps alive until the function
  // ends.
  const TUpdateSignatureCheck& verify = check ? check : TUpdateSignatureCheck(CheckUpdateSignature);
  ReadPair(zip, kFinishedText, kFinishedSignature, key, verify, record.Finished);
  ReadPair(zip, kPendingText, kPendingSignature, key, verify, record.Pending);
  return true;
}

bool WriteUpdateRecord(const std::string& folder, const TUpdateRecord& record) {
  archive::ZipWriter zip;
  bool ok = true;
  const struct {
    const TSignedDescriptor& d;
    const char *text, *signature;
  } parts[] = {{record.Finished, kFinishedText, kFinishedSignature}, {record.Pending, kPendingText, kPendingSignature}};
  for (const auto& p : parts) {
    // An absent descriptor gets no members, so reading the record back leaves it absent.
    if (!p.d.Present()) continue;
    // After the first failed Add nothing more is added, and the file on disk is not touched.
    ok = ok && zip.Add(p.text, ByteView(p.d.Text.data(), p.d.Text.size())) &&
         zip.Add(p.signature, ByteView(p.d.Signature.data(), p.d.Signature.size()), 0, 0x21, false);
  }
  return ok && WriteFileReplacing(RecordPath(folder), zip.Finish());
}

// Reads the record and verifies its signatures anew on each call, then looks up the MD5 of the
// bytes under the bare file name. Without a key, a record or a matching entry the answer is false.
bool IsInstalledBase(const std::string& folder, const std::string& name, ByteView bytes) {
  if (bytes.empty()) return false;
  std::string key;
  TUpdateSignatureCheck check;
  {
    // The key and check are copied so that file reading, hashing and signature checking run
    // without holding the lock.
    std::lock_guard<std::mutex> lock(g_trustMutex);
    key = g_key;
    check = g_check;
  }
  TUpdateRecord record;
  if (key.empty() || !ReadUpdateRecord(folder, key, check, record)) return false;
  const std::string file = Trim(ExtractFileName(Trim(name)));
  TMD5Digest d{};
  MD5OfBuffer(bytes.data(), static_cast<size_t>(bytes.size()), d);
  const std::string digest = MD5DigestToHex(d);
  // Pending counts as well: an update that stopped midway may have left files of its newer set,
  // which Finished does not list.
  return Lists(record.Finished, file, digest) || Lists(record.Pending, file, digest);
}

}  // namespace ytk
