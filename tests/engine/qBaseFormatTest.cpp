// The stored formats: Real48, scramble, checksum and unwrap, the container directory and the
// records of the signature, neural and known-files bases, plus the golden container.
#include "engine/bases/qBaseFormat.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "EngineTestUtil.h"
#include "TestUtil.h"
#include "core/text/qCompressedText.h"

using namespace ytk;
using ytktest::Reseal;
using ytktest::PackBase;

namespace {

// Checks the readers and writers of the stored base formats against bytes built by hand, by the
// packers and by a container file on disk. Data takes one path: a container entry is extracted
// with its key removed, unwrapped through checksum, scramble and deflate, and its body is split
// into records. The streaming readers must give the same records and the same end status as the
// readers that hold the whole body. Many damaged inputs are resealed after the change, so that the
// checksum matches and a later check has to refuse them.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

// A stored base file around an already deflated (or deliberately broken) stream.
std::string WrapDeflated(const std::string& deflated, uint8_t param = 0x5A) {
  // Packing an empty body yields a valid header, and the rest of that file is cut off. The given
  // bytes then follow, scrambled by their position in the file, and Reseal makes the checksum fit
  // them. A load that fails therefore fails on the stream itself and not on the checksum.
  TBaseWriteOptions o;
  o.ScrambleParam = param;
  std::string file = PackBaseFile(std::string(), o).substr(0, kBaseHeaderSize);
  for (size_t j = 0; j < deflated.size(); ++j)
    file.push_back(static_cast<char>(ScrambleBaseByte(static_cast<uint8_t>(deflated[j]), kBaseHeaderSize + j, param, 0)));
  Reseal(file);
  return file;
}

TEST(Real48, ReadsAndWritesTheStoredVersions) {
  // The first byte is the exponent with a bias of 0x81, and the top bit of the last byte is the
  // sign. For -2.5 the exponent 0x82 gives 2, and 0xA0 holds the sign plus 0x20 of 0x80, a
  // fraction of 0.25, so the value is -(1.25 * 2).
  struct Row {
    const char* name;
    TReal48 bytes;
    double value;
    bool accepted;
  } rows[] = {
      {"4.32 exactly loads", {0x83, 0xD7, 0xA3, 0x70, 0x3D, 0x0A}, 4.32, true},
      {"4.33 needs a newer program", {0x83, 0xF6, 0x28, 0x5C, 0x8F, 0x0A}, 4.33, false},
      {"six zero bytes read as 0", {0, 0, 0, 0, 0, 0}, 0.0, true},
      {"1.0", {0x81, 0, 0, 0, 0, 0}, 1.0, true},
      {"-2.5 (sign bit)", {0x82, 0, 0, 0, 0, 0xA0}, -2.5, true},
      {"5.0", {0x83, 0, 0, 0, 0, 0x20}, 5.0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(Real48ToDouble(r.bytes), r.value, 1e-10);
    EXPECT_EQ(BaseVersionAccepted(Real48ToDouble(r.bytes)), r.accepted);
    TReal48 w{};
    ASSERT_TRUE(DoubleToReal48(r.value, &w));
    // Writing must give back the same bytes exactly, although the value read above is compared
    // with a tolerance.
    EXPECT_EQ(w, r.bytes);
  }
  // A builder that rounds the last fraction bit the other way must not turn 4.32 into a refusal.
  TReal48 above = {0x83, 0xD8, 0xA3, 0x70, 0x3D, 0x0A};
  // The lowest fraction byte is one higher than in the first row, which adds 2^-37, about 7e-12.
  // The version check must leave room for that and still refuse 4.33.
  EXPECT_GT(Real48ToDouble(above), 4.32);
  EXPECT_TRUE(BaseVersionAccepted(Real48ToDouble(above)));
}

TEST(Scramble, IsPinnedAndInvertsForEveryRowGroup) {
  // Changing these breaks every base already shipped: the golden values are part of the format.
  const uint8_t pinned[5][4] = {
      {0x60, 0xA0, 0x38, 0x43}, {0xDF, 0x91, 0x2B, 0xF0}, {0xEC, 0x28, 0xE4, 0x1F},
      {0x14, 0x1C, 0xF1, 0xE9}, {0x07, 0x03, 0x41, 0x3B},
  };
  const uint64_t positions[4] = {30, 31, 44, 1000};
  // The table needs one row for each group up to kMaxRowGroup. Raising that constant without
  // adding a row would read past the end of pinned.
  for (uint8_t g = 0; g <= kMaxRowGroup; ++g) {
    SCOPED_TRACE(static_cast<int>(g));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ScrambleBaseByte(0x00, positions[i], 0x5A, g), pinned[g][i]);
    // At each of 45 neighbouring positions all 256 byte values must come back, so no two of them
    // may scramble to the same byte.
    for (uint64_t p = 30; p < 30 + 45; ++p)
      for (int b = 0; b < 256; ++b)
        ASSERT_EQ(UnscrambleBaseByte(ScrambleBaseByte(static_cast<uint8_t>(b), p, 0x17, g), p, 0x17, g), b);
  }
}

TEST(GoldenContainer, ParsesToItsKnownRecords) {
  std::string c;
  ASSERT_TRUE(ytktest::ReadFileBytes(ytktest::DataFile(YTK_TEST_DATA, "golden_container.bin"), c));
  TContainerDirectory dir;
  ASSERT_TRUE(ReadContainerDirectory(c, &dir));
  EXPECT_EQ(dir.Key, 0x3D);
  ASSERT_EQ(dir.Count, 3);
  EXPECT_EQ(dir.Entries[0].Name, "main001.ytk");
  EXPECT_EQ(dir.Entries[1].Name, "signf001.ytk");
  EXPECT_EQ(dir.Entries[2].Name, "neural.ytk");

  std::string main;
  ASSERT_TRUE(ReadContainerEntry(c, dir, 0, main));
  // The entry is unwrapped in place: the header stays at the front and the plain body follows it,
  // which is why the body is read from kBaseHeaderSize on.
  ASSERT_TRUE(UnpackBaseStream(main, 0));
  TBaseHeader h;
  ASSERT_TRUE(ReadBaseHeader(main, &h));
  EXPECT_TRUE(h.MagicOk);
  EXPECT_NEAR(h.Date, 46357.0 + 12.5 / 24, 1e-9);  // 2026-12-01 12:30
  EXPECT_EQ(h.MinVersion, (TReal48{0x83, 0xD7, 0xA3, 0x70, 0x3D, 0x0A}));
  EXPECT_EQ(h.RecordCount, 3);
  EXPECT_EQ(h.ScrambleParam, 0x21);
  std::vector<TVirusDescr> recs;
  std::vector<TYTKScript> scripts;
  EXPECT_EQ(ReadSignatureBody(ByteView(main).From(kBaseHeaderSize), h.RecordCount, recs, scripts), TBodyRead::kComplete);
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].Name, "Trojan.Test");
  EXPECT_EQ(recs[0].KeyLow, 4096u);
  // Equal low and high keys are a single size, while the second record spans the range 4100 to
  // 9000.
  EXPECT_EQ(recs[0].KeyHigh, 4096u);
  EXPECT_EQ(recs[0].Sums[0], 0xABCDu);
  EXPECT_EQ(recs[0].Sums[1], 0u);
  EXPECT_EQ(recs[0].Sums[2], 0x1F00Au);
  EXPECT_EQ(recs[0].Sums[3], 0x10u);
  EXPECT_EQ(recs[1].Name, "Trojan.Test2");  // a prefix of the previous name
  EXPECT_EQ(recs[1].KeyLow, 4100u);         // a delta key
  EXPECT_EQ(recs[1].KeyHigh, 9000u);        // a short KeyHigh
  EXPECT_EQ(recs[1].ScriptID, 7);
  EXPECT_EQ(recs[2].Name, "Trojan.Test2");  // the same name
  // The flag is masked out because Flags also carries bits that tell how the record was stored,
  // such as the one for a repeated name.
  EXPECT_EQ(recs[2].Flags & kSigNoSuspicion, kSigNoSuspicion);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].ID, 7);
  // The expanded script is 36 characters long, so the stored length below 30 in the next check can
  // only hold for the compressed form.
  EXPECT_EQ(ExpandCompressedText(scripts[0].Text), "begin\r\n  FileDel(AFileName);\r\nend.\r\n");
  EXPECT_LT(scripts[0].Text.size(), 30u);  // stored compressed

  std::string signf;
  ASSERT_TRUE(ReadContainerEntry(c, dir, 1, signf));
  ASSERT_TRUE(UnpackBaseStream(signf, 0));
  std::vector<TFileSign> pairs;
  EXPECT_EQ(ReadFileSignBody(ByteView(signf).From(kBaseHeaderSize), 3, pairs), TBodyRead::kComplete);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].Size, 3u);
  EXPECT_EQ(pairs[0].Checksum, 14u);
  EXPECT_EQ(pairs[1].Size, 70000u);
  EXPECT_EQ(pairs[1].Checksum, 0xDEADBEEFu);
  // Two pairs may share a size and differ in checksum; both must be kept.
  EXPECT_EQ(pairs[2].Size, 70000u);
  EXPECT_EQ(pairs[2].Checksum, 0x12345678u);

  std::string neural;
  ASSERT_TRUE(ReadContainerEntry(c, dir, 2, neural));
  ASSERT_TRUE(UnpackBaseStream(neural, 0));
  std::vector<TYTKNeuro> ns;
  EXPECT_TRUE(ReadNeuroBody(ByteView(neural).From(kBaseHeaderSize), 1, ns));
  ASSERT_EQ(ns.size(), 1u);
  EXPECT_EQ(ns[0].Name, "Keylogger");
  EXPECT_EQ(ExpandCompressedText(ns[0].Text), "if Keylogger then Result := 1;\r\n");
}

TEST(UnpackBaseStream, ChecksAndUnwraps) {
  const std::string body = "some records and then some more records";
  const std::string good = PackBase(body, 2);
  ASSERT_GT(good.size(), kBaseHeaderSize);
  {
    std::string s = good;
    ASSERT_TRUE(UnpackBaseStream(s, 0));
    EXPECT_EQ(s.substr(kBaseHeaderSize), body);
    // Starting at 1 keeps a failed read from passing as the expected 0.
    uint32_t sum = 1;
    ByteView(s).U32(kBaseChecksumOffset, &sum);
    EXPECT_EQ(sum, 0u);  // the unwrapped header keeps checksum 0
  }
  struct Row {
    const char* name;
    std::string file;
    uint8_t group;
  };
  std::string flippedBody = good;
  // The flipped date, the changed checksum field and this byte are left without a reseal, so the
  // checksum has to catch them.
  flippedBody[kBaseHeaderSize + 1] ^= 0x01;
  std::string flippedDate = good;
  flippedDate[kBaseDateOffset] ^= 0x40;
  std::string badSum = good;
  badSum[kBaseChecksumOffset] ^= 0x01;
  // With the last byte gone and the checksum made to fit, the one thing left to notice is that the
  // deflate stream does not end.
  std::string cut = good.substr(0, good.size() - 1);
  Reseal(cut);
  // The opposite case: the stream ends properly but a byte is left over, and leftover bytes are
  // refused as well.
  std::string trailing = good + "x";
  Reseal(trailing);
  std::string zlibWrapped;  // a zlib header instead of raw deflate
  {
    // compress writes a zlib header before the deflate data. The buffer starts at the upper bound
    // and is cut to the length reported in n, so no unused bytes are wrapped along with it.
    uLongf n = compressBound(body.size());
    zlibWrapped.resize(n);
    compress(reinterpret_cast<Bytef*>(zlibWrapped.data()), &n, reinterpret_cast<const Bytef*>(body.data()), body.size());
    zlibWrapped.resize(n);
    zlibWrapped = WrapDeflated(zlibWrapped);
  }
  Row rows[] = {
      {"one flipped body byte", flippedBody, 0},
      {"a flipped header byte", flippedDate, 0},
      {"a wrong checksum field", badSum, 0},
      {"a deflate stream that does not end", cut, 0},
      {"bytes after the end of the stream", trailing, 0},
      {"another row group's scramble", good, 3},
      {"a row group that does not exist", good, 5},
      {"a zlib stream, not raw deflate", zlibWrapped, 0},
      {"shorter than the header", good.substr(0, 29), 0},
      {"a header without body", good.substr(0, kBaseHeaderSize), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The unwrapping changes its argument, so each case works on a copy.
    std::string s = r.file;
    EXPECT_FALSE(UnpackBaseStream(s, r.group));
  }
  // A base of 0 records still holds the deflate stream of empty input, and loads.
  std::string empty = PackBase(std::string(), 0);
  EXPECT_TRUE(UnpackBaseStream(empty, 0));
  EXPECT_EQ(empty.size(), kBaseHeaderSize);
  // Every row group unwraps what it wrapped.
  for (uint8_t g = 0; g <= kMaxRowGroup; ++g) {
    std::string s = PackBase(body, 2, ytktest::kTestDate, {}, g);
    EXPECT_TRUE(UnpackBaseStream(s, g)) << static_cast<int>(g);
  }
}

// A body of random bytes that deflate cannot shrink, large enough to come out in many pieces.
std::string IncompressibleBody(size_t n) {
  std::string body(n, '\0');
  // The fixed seed makes the bytes the same on every run, so a failure can be repeated. The top
  // byte of x is taken because the low bits of such a generator repeat after short periods.
  uint32_t x = 12345;
  for (char& c : body) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return body;
}

TEST(BaseBodyReader, UnwrapsTheContainersBytesInPlaceAndPiecesAddUp) {
  const std::string body = IncompressibleBody(300000);
  const std::string plain = PackBase(body, 7, ytktest::kTestDate, {}, 4);
  // As the container stores it: every byte combined with its key.
  std::string stored = plain;
  for (char& c : stored) c = static_cast<char>(c ^ 0x6B);
  // The reader removes the key itself while reading, so stored is handed over as it lies in the
  // container. The last argument is the row group, which must be the one used for packing.
  TBaseBodyReader reader(stored, 0x6B, 4);
  TBaseHeader h;
  ASSERT_TRUE(reader.ReadHeader(&h));
  EXPECT_TRUE(h.MagicOk);
  EXPECT_EQ(h.RecordCount, 7);
  std::string out;
  ByteView piece;
  int pieces = 0;
  while (reader.Next(&piece)) {
    // A caller has to treat the pieces as provisional until Next returns false. Only then has the
    // whole file been seen and can Intact say whether the bytes were good.
    EXPECT_FALSE(reader.Intact()) << "the checksum is not known before the end";
    EXPECT_LE(piece.size(), 65536u);
    out.append(reinterpret_cast<const char*>(piece.data()), static_cast<size_t>(piece.size()));
    ++pieces;
  }
  // With at most 65536 bytes in a piece, four pieces hold 262144 bytes, fewer than the 300000 of
  // the body, so at least five must come.
  EXPECT_GT(pieces, 4);
  EXPECT_TRUE(reader.Intact());
  EXPECT_TRUE(reader.Finish()) << "finishing an ended reader keeps the answer";
  // Comparing inside EXPECT_TRUE keeps a failure from printing both 300000-byte strings.
  EXPECT_TRUE(out == body);

  // A changed header byte is found only by the checksum, once every piece has come out.
  std::string badDate = stored;
  badDate[kBaseDateOffset + 7] ^= 0x01;
  struct Row {
    const char* name;
    std::string file;
    uint8_t key;
  } rows[] = {{"a changed date", badDate, 0x6B}, {"the wrong key", stored, 0x6C}, {"a file of 29 bytes", stored.substr(0, 29), 0x6B}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Finish is called without reading a piece first. It reads through the file by itself and must
    // report the damage, and Intact must then agree.
    TBaseBodyReader bad(r.file, r.key, 4);
    EXPECT_FALSE(bad.Finish());
    EXPECT_FALSE(bad.Intact());
  }
  TBaseBodyReader stopped(stored, 0x6B, 4);
  ASSERT_TRUE(stopped.Next(&piece));
  EXPECT_TRUE(stopped.Finish()) << "the rest is read, and checked, by Finish";
}

// A body served in pieces of 1 to 13 bytes, so that every field of a record meets a piece's end.
class TSmallPieces final : public TPieceSource {
 public:
  // The body is kept by reference, so it has to outlive this object.
  explicit TSmallPieces(const std::string& body) : body_(body) {}
  bool Next(ByteView* piece) override {
    if (pos_ >= body_.size()) return false;
    // The sizes run 1, 2, 3 up to 13 and start again at 1, cut to what is left at the end. The
    // first pieces cover byte 0, bytes 1 to 2 and bytes 3 to 5.
    size_t n = std::min(body_.size() - pos_, 1 + step_++ % 13);
    *piece = ByteView(body_.data() + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  const std::string& body_;
  size_t pos_ = 0;
  size_t step_ = 0;
};

TEST(BaseBodyReader, RecordsAndScriptsAcrossPiecesReadAsFromTheWholeBody) {
  // Records of every length, and scripts longer than a piece, so that records and scripts
  // straddle the pieces the body is inflated in.
  std::vector<TVirusDescr> recs;
  // The remainders mix the record forms: names of 1 to 255 characters, single sizes when i % 3 is
  // 0, a zero second sum in every fifth record. For i = 5 the name is six times 'f', the keys are
  // 35 and 37, the sums 5, 0, 0 and ~5, and the script ID is 1.
  for (uint32_t i = 0; i < 30000; ++i)
    recs.push_back(ytktest::Sig(std::string(1 + i % 255, static_cast<char>('a' + i % 26)), i * 7, i * 7 + i % 3, i | 1, i % 5 ? i : 0,
                                0, ~i, i % 9 ? 0 : kSigNoSuspicion, static_cast<int32_t>(i % 4)));
  // 65535 bytes is the longest script text the writer takes, so the first and third scripts probe
  // that limit and also span many of the small pieces.
  std::vector<TYTKScript> scripts = {{1, IncompressibleBody(65535)}, {2, "x"}, {3, IncompressibleBody(70000).substr(0, 65535)}};
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "simple");
    std::string body, error;
    ASSERT_TRUE(WriteSignatureBody(recs, scripts, compact, body, &error)) << error;
    std::vector<TVirusDescr> whole, streamed;
    std::vector<TYTKScript> wholeScripts, streamedScripts;
    ASSERT_EQ(ReadSignatureBody(body, static_cast<int32_t>(recs.size()), whole, wholeScripts), TBodyRead::kComplete);

    std::string file = PackBase(body, static_cast<int32_t>(recs.size()));
    // This file was not stored in a container, so its key is 0, and row group 0 matches the
    // default used when packing.
    TBaseBodyReader inflated(file, 0, 0);
    TSmallPieces small(body);
    for (TPieceSource* pieces : {static_cast<TPieceSource*>(&inflated), static_cast<TPieceSource*>(&small)}) {
      SCOPED_TRACE(pieces == &small ? "pieces of 1 to 13 bytes" : "inflated pieces");
      std::vector<TVirusDescr> streamed;
      std::vector<TYTKScript> streamedScripts;
      // The stream body joins the pieces for the record reader, which does not need to know where
      // one ends.
      TStreamBody source(*pieces);
      TSignatureReader records(source, static_cast<int32_t>(recs.size()));
      TVirusDescr r;
      while (records.Next(r)) streamed.push_back(r);
      // Scripts follow the records in the body, so they are read after Next has returned false.
      // This call also reports how the reading ended.
      EXPECT_EQ(records.ReadScripts(streamedScripts), TBodyRead::kComplete);
      ASSERT_EQ(streamed.size(), whole.size());
      // One counter stands for 30000 records, so a broken reader gives a single failure here and
      // not a line for each field.
      size_t differ = 0;
      for (size_t i = 0; i < whole.size(); ++i)
        differ += streamed[i].Name != whole[i].Name || streamed[i].KeyLow != whole[i].KeyLow ||
                  streamed[i].KeyHigh != whole[i].KeyHigh || !std::equal(whole[i].Sums, whole[i].Sums + 4, streamed[i].Sums) ||
                  streamed[i].Flags != whole[i].Flags || streamed[i].ScriptID != whole[i].ScriptID;
      EXPECT_EQ(differ, 0u);
      ASSERT_EQ(streamedScripts.size(), scripts.size());
      for (size_t i = 0; i < scripts.size(); ++i) EXPECT_TRUE(streamedScripts[i].Text == scripts[i].Text) << i;
    }
    // Reading the records does not by itself prove the file good. Finish reads whatever is left
    // and checks the sum.
    EXPECT_TRUE(inflated.Finish());
  }
  // The cases of every record form, in small pieces: the same records, the same end.
  const std::string first = Bytes({0x00, 2, 'A', 'B', 100, 0, 0, 0, 200, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
  struct Row {
    const char* name;
    std::string body;
    int32_t count;
  } rows[] = {
      {"prefix name", first + Bytes({0x05, 3, 1, 'x', 'y', 7, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), 2},
      {"short KeyHigh", first + Bytes({0x82, 0x02, 0x10, 0, 0, 0, 0x20, 0x00, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}), 2},
      {"a zero name length", first + Bytes({0x00, 0}) + first, 3},
      {"ends inside a record", first + first.substr(0, 10), 2},
      {"a script section", first + std::string(10, '\0') + Bytes({1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 2, 0, 'h', 'i'}), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<TVirusDescr> whole, streamed;
    std::vector<TYTKScript> wholeScripts, streamedScripts;
    // The whole-body reader sets the expected result, including the end status, so damaged rows
    // must end the same way in pieces as in one block.
    TBodyRead wholeEnd = ReadSignatureBody(row.body, row.count, whole, wholeScripts);
    TSmallPieces small(row.body);
    TStreamBody source(small);
    TSignatureReader records(source, row.count);
    TVirusDescr r;
    while (records.Next(r)) streamed.push_back(r);
    EXPECT_EQ(records.ReadScripts(streamedScripts), wholeEnd);
    ASSERT_EQ(streamed.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(streamed[i].Name, whole[i].Name);
    EXPECT_EQ(streamedScripts.size(), wholeScripts.size());
  }
}

TEST(UnpackBaseStream, StopsADeflateBombAtTheCap) {
  // 1 MiB more than the cap, deflated in pieces so the test never holds it whole.
  z_stream z{};
  // Negative window bits make zlib write raw deflate without its header, which is the form a base
  // holds. With a zlib header the file would be refused for that reason and the cap would not be
  // tested.
  ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string zeros(1 << 20, '\0'), packed;
  char out[65536];
  uint64_t left = kMaxInflatedBaseBytes + (1 << 20);
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    uInt n = static_cast<uInt>(std::min<uint64_t>(left, zeros.size()));
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = n;
    left -= n;
    // The inner loop runs until a call leaves room in the output buffer, because a full buffer may
    // mean that more output is waiting.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof(out);
      // Once left is 0 this chunk is the last one, and Z_FINISH makes deflate write the end of the
      // stream, which ends the outer loop.
      rc = deflate(&z, left ? Z_NO_FLUSH : Z_FINISH);
      packed.append(out, sizeof(out) - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  // The wrapped file has a valid header and a matching checksum, so the size reached while
  // inflating has to be what stops it.
  std::string file = WrapDeflated(packed);
  EXPECT_FALSE(UnpackBaseStream(file, 0));
}

TEST(Container, DirectoryAndEntryBounds) {
  const std::string data = PackBase("x", 1);
  const std::string good = ytktest::Container({{"main001.ytk", data}, {"daily.ytk", data}});
  // Rewrites the size and offset of one directory slot. Slots are 29 bytes long and start after 8
  // bytes, with the size at 21 and the offset at 25 within a slot. For i = 1 the slot starts at
  // 37, the size lies at 58 and the offset at 62. The values are stored low byte first and
  // combined with the key, which is the container's first byte.
  auto slot = [](std::string& c, int i, int32_t size, int32_t off) {
    uint8_t key = static_cast<uint8_t>(c[0]);
    size_t s = 8 + 29 * static_cast<size_t>(i);
    for (int b = 0; b < 4; ++b) {
      c[s + 21 + b] = static_cast<char>(((static_cast<uint32_t>(size) >> (8 * b)) & 0xFF) ^ key);
      c[s + 25 + b] = static_cast<char>(((static_cast<uint32_t>(off) >> (8 * b)) & 0xFF) ^ key);
    }
  };
  // The entry count lies in bytes 2 and 3, low byte first, and is combined with the key like the
  // slots.
  auto count = [](std::string& c, uint16_t n) {
    uint8_t key = static_cast<uint8_t>(c[0]);
    c[2] = static_cast<char>((n & 0xFF) ^ key);
    c[3] = static_cast<char>((n >> 8) ^ key);
  };
  TContainerDirectory dir;
  ASSERT_TRUE(ReadContainerDirectory(good, &dir));
  std::string e;
  ASSERT_TRUE(ReadContainerEntry(good, dir, 1, e));
  EXPECT_EQ(e, data);

  EXPECT_FALSE(ReadContainerDirectory(ByteView(good.data(), kContainerDirSize - 1), &dir)) << "short";
  {
    std::string c = good;
    count(c, 256);
    EXPECT_FALSE(ReadContainerDirectory(c, &dir)) << "count 256";
    // After a refused directory, dir must not serve entries from the successful read before it.
    EXPECT_FALSE(ReadContainerEntry(c, dir, 0, e)) << "count 256";
    count(c, 255);
    // Two slots are filled, yet a count of 255 is accepted: the directory read does not check the
    // slots, and a bad one is refused when its entry is read.
    EXPECT_TRUE(ReadContainerDirectory(c, &dir)) << "count 255";
  }
  const int32_t end = static_cast<int32_t>(good.size());
  // The range has to be checked without 32-bit overflow. 0x7FFFFFF0 + 0x20 is 0x80000010, which is
  // negative as a signed 32-bit number and would pass a plain comparison with the container's
  // size.
  struct Row {
    const char* name;
    int32_t size, offset;
    bool ok;
  } rows[] = {
      {"last byte of the container", 1, end - 1, true},
      {"size 0", 0, 7432, false},
      {"negative size", -5, 7432, false},
      {"negative offset", 4, -1, false},
      {"ends one past the container", 2, end - 1, false},
      {"wraps in 32 bits", 0x20, 0x7FFFFFF0, false},
      {"largest size", 0x7FFFFFFF, 7432, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string c = good;
    slot(c, 0, r.size, r.offset);
    ASSERT_TRUE(ReadContainerDirectory(c, &dir));
    EXPECT_EQ(ReadContainerEntry(c, dir, 0, e), r.ok);
    if (!r.ok) {
      // The first row left one byte in e, so a refusal has to clear the output and not just return
      // false.
      EXPECT_TRUE(e.empty());
    }
  }
  // The rows above left dir with a broken first slot, so it is read again before the index checks.
  ASSERT_TRUE(ReadContainerDirectory(good, &dir));
  EXPECT_FALSE(ReadContainerEntry(good, dir, 2, e)) << "index at the count";
  EXPECT_FALSE(ReadContainerEntry(good, dir, -1, e)) << "negative index";

  std::string out, error;
  EXPECT_FALSE(BuildContainer({{std::string(21, 'a'), data}}, 1, out, &error)) << "21-character name";
  EXPECT_FALSE(BuildContainer({{"a.ytk", ""}}, 1, out, &error)) << "empty entry";
  EXPECT_FALSE(BuildContainer({}, 1, out, &error)) << "no entry";
  // The entries share one name, so the limit on the count is what is tested; with one entry fewer
  // the same names are accepted.
  std::vector<TContainerInput> many(256, TContainerInput{"x.ytk", "1"});
  EXPECT_FALSE(BuildContainer(many, 1, out, &error)) << "256 entries";
  many.pop_back();
  EXPECT_TRUE(BuildContainer(many, 1, out, &error)) << "255 entries";
}

TEST(LoadErrors, TextsUseTheFileNamePart) {
  EXPECT_EQ(BaseDamagedText("C:\\Tool\\BASE\\main002.ytk"), "YTK-001 $YTK1109 main002.ytk $YTK0721");
  EXPECT_EQ(BaseTooNewText("main002.ytk"), "YTK-002 $YTK1109 main002.ytk $YTK0477");
  EXPECT_EQ(BaseMissingText("C:\\BASE\\par.ytk"), "YTK-003 $YTK1109 par.ytk $YTK3749");
  std::string errors;
  // Each text is trimmed, and a semicolon is put in only between texts, so the first one gets none
  // in front.
  AddLoadError(errors, "  first ");
  AddLoadError(errors, "second");
  EXPECT_EQ(errors, "first;second");
}

TEST(RowGroups, ComeFromTheFileName) {
  EXPECT_EQ(BaseRowGroup("krnldrv.ytk"), 1);
  // Folder and letter case play no part in finding the group. A name without a group of its own
  // gets 0.
  EXPECT_EQ(BaseRowGroup("C:\\X\\BASE\\VSE_RU.YTK"), 2);
  EXPECT_EQ(BaseRowGroup("backup.ytk"), 3);
  EXPECT_EQ(BaseRowGroup("tsw.ytk"), 4);
  EXPECT_EQ(BaseRowGroup("main001.ytk"), 0);
  EXPECT_EQ(BaseRowGroup("ports.ytk"), 0);
}

// ---- Signature records ----

TEST(SignatureRecords, WorkedExampleBytes) {
  std::string body, error;
  ASSERT_TRUE(WriteSignatureBody({ytktest::Sig("Trojan.Test", 4096, 4096, 0xABCD, 0, 0x1F00A, 0x10)}, {}, false, body, &error));
  // The first byte 0x84 says that a second flag byte follows (0x80) and that one size stands for
  // both keys (0x04). The second byte, 0x08, leaves out the second sum because it is 0. Then come
  // the length 11, the name, the size and three sums: 3 + 11 + 4 + 12 = 30 bytes.
  EXPECT_EQ(body, Bytes({0x84, 0x08, 0x0B, 'T', 'r', 'o', 'j', 'a', 'n', '.', 'T', 'e', 's', 't', 0x00, 0x10, 0x00, 0x00,
                         0xCD, 0xAB, 0x00, 0x00, 0x0A, 0xF0, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00}));
}

TEST(SignatureRecords, EveryFlagFormReadsBack) {
  struct Expect {
    std::string name;
    uint32_t low, high, s1, s2, s3, s4;
    int32_t script;
  };
  struct Row {
    const char* name;
    std::string body;
    int32_t count;
    TBodyRead status;
    std::vector<Expect> records;
  };
  // Each body: first a plain record "AB" size 100..200 sums (1,2,3,4), then the form under test.
  const std::string first = Bytes({0x00, 2, 'A', 'B', 100, 0, 0, 0, 200, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
  const Expect ab{"AB", 100, 200, 1, 2, 3, 4, 0};
  // Two rows traced: for flags 0x0A the name is repeated (0x02) and the key is a delta (0x08), so
  // 0x0010 gives 100 + 16 = 116, and the high key 0x012C is 300. With a prefix name, L = 3 and P =
  // 1 take 'A' from "AB" and add the two bytes "xy", which makes "Axy". A script ID comes after
  // the sums and is signed, so FE FF FF FF reads as -2.
  Row rows[] = {
      {"same name (0x02), single size", first + Bytes({0x06, 50, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0}), 2,
       TBodyRead::kComplete, {ab, {"AB", 50, 50, 9, 9, 9, 9, 0}}},
      {"prefix name (0x01): P chars of the previous name, then L-1 bytes",
       first + Bytes({0x05, 3, 1, 'x', 'y', 7, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), 2, TBodyRead::kComplete,
       {ab, {"Axy", 7, 7, 1, 1, 1, 1, 0}}},
      {"prefix name with L 1 adds nothing; P beyond the previous name is clamped",
       first + Bytes({0x05, 1, 200, 7, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), 2, TBodyRead::kComplete,
       {ab, {"AB", 7, 7, 1, 1, 1, 1, 0}}},
      {"delta key (0x08) from the previous KeyLow, range",
       first + Bytes({0x0A, 0x10, 0x00, 0x2C, 0x01, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}), 2, TBodyRead::kComplete,
       {ab, {"AB", 116, 300, 5, 6, 7, 8, 0}}},
      {"delta key, single size", first + Bytes({0x0E, 0x01, 0x00, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}), 2,
       TBodyRead::kComplete, {ab, {"AB", 101, 101, 5, 6, 7, 8, 0}}},
      {"short KeyHigh (F2 0x02) is absolute",
       first + Bytes({0x82, 0x02, 0x10, 0, 0, 0, 0x20, 0x00, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}), 2,
       TBodyRead::kComplete, {ab, {"AB", 16, 32, 5, 6, 7, 8, 0}}},
      {"omitted sums (F2 0x04..0x20)", first + Bytes({0x86, 0x34, 9, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}), 2, TBodyRead::kComplete,
       {ab, {"AB", 9, 9, 0, 0x11223344, 0, 0, 0}}},
      {"script ID (0x20)", first + Bytes({0xA6, 0x38, 9, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}), 2, TBodyRead::kComplete,
       {ab, {"AB", 9, 9, 1, 0, 0, 0, -2}}},
      {"meaningless bits F1 0x40 and F2 0x01/0x40/0x80 are ignored",
       first + Bytes({0xC6, 0xF5, 9, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}), 2, TBodyRead::kComplete, {ab, {"AB", 9, 9, 0, 0x11223344, 0, 0, 0}}},
      {"a plain name of length 0 ends the reading", first + Bytes({0x00, 0}) + first, 3, TBodyRead::kEndMark, {ab}},
      {"a body that ends inside a record keeps the records before", first + first.substr(0, 10), 2, TBodyRead::kTruncated, {ab}},
      {"a header count far above the body", first, 0x7FFFFFFF, TBodyRead::kTruncated, {ab}},
      {"a negative count is damage and reads nothing", first, -1, TBodyRead::kTruncated, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<TVirusDescr> recs;
    std::vector<TYTKScript> scripts;
    EXPECT_EQ(ReadSignatureBody(r.body, r.count, recs, scripts), r.status);
    // The number of records has to match before the loop, which uses the same index for both
    // lists.
    ASSERT_EQ(recs.size(), r.records.size());
    for (size_t i = 0; i < recs.size(); ++i) {
      const Expect& x = r.records[i];
      EXPECT_EQ(recs[i].Name, x.name);
      EXPECT_EQ(recs[i].KeyLow, x.low);
      EXPECT_EQ(recs[i].KeyHigh, x.high);
      EXPECT_EQ(recs[i].Sums[0], x.s1);
      EXPECT_EQ(recs[i].Sums[1], x.s2);
      EXPECT_EQ(recs[i].Sums[2], x.s3);
      EXPECT_EQ(recs[i].Sums[3], x.s4);
      EXPECT_EQ(recs[i].ScriptID, x.script);
    }
  }
}

TEST(SignatureRecords, ScriptSection) {
  const std::string rec = Bytes({0x04, 1, 'A', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  // Builds the 18-byte block that opens a script section, with the number of scripts at offset 10
  // and the other bytes zero.
  auto block = [](int32_t n) {
    std::string b(18, '\0');
    std::memcpy(&b[10], &n, 4);
    return b;
  };
  std::vector<TVirusDescr> recs;
  std::vector<TYTKScript> scripts;
  EXPECT_EQ(ReadSignatureBody(rec + block(2) + Bytes({5, 0, 0, 0, 2, 0, 'h', 'i', 6, 0, 0, 0, 1, 0, 'x'}), 1, recs, scripts),
            TBodyRead::kComplete);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].ID, 5);
  EXPECT_EQ(scripts[0].Text, "hi");
  EXPECT_EQ(scripts[1].Text, "x");
  scripts.clear();
  // The first script has length 0, which ends the reading, so script 6 behind it is not read
  // either and the status tells this apart from a complete section.
  EXPECT_EQ(ReadSignatureBody(rec + block(2) + Bytes({5, 0, 0, 0, 0, 0, 6, 0, 0, 0, 1, 0, 'x'}), 1, recs, scripts),
            TBodyRead::kEndMark)
      << "length 0 ends the section";
  EXPECT_TRUE(scripts.empty());
  EXPECT_EQ(ReadSignatureBody(rec + std::string(17, '\0'), 1, recs, scripts), TBodyRead::kComplete)
      << "fewer than 18 bytes: no section";
  EXPECT_TRUE(scripts.empty());
}

TEST(SignatureRecords, CompactWriterRoundTrips) {
  // The records are chosen to force different forms. The second repeats the name and lies 10 above
  // the first key, and its high key 70000 needs more than 16 bits. The third shares the 13
  // characters "Trojan.Win32." with the one before. The last key, 5, is below the previous one, so
  // a delta that is added cannot express it.
  std::vector<TVirusDescr> in = {
      ytktest::Sig("Trojan.Win32.Alpha", 1000, 1000, 1, 2, 3, 4),
      ytktest::Sig("Trojan.Win32.Alpha", 1010, 70000, 5, 0, 0, 0, kSigNoSuspicion, 3),
      ytktest::Sig("Trojan.Win32.Beta", 1010, 1500, 0, 6, 0, 0),
      ytktest::Sig("Worm", 0x7FFFFFF0, 0xFFFFFFFF, 7, 0, 0, 8),
      ytktest::Sig("Worm", 5, 5, 9, 0, 0, 0),
  };
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "simple");
    std::string body, error;
    ASSERT_TRUE(WriteSignatureBody(in, {{3, "cure"}}, compact, body, &error)) << error;
    std::vector<TVirusDescr> out;
    std::vector<TYTKScript> scripts;
    ASSERT_EQ(ReadSignatureBody(body, static_cast<int32_t>(in.size()), out, scripts), TBodyRead::kComplete);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      EXPECT_EQ(out[i].Name, in[i].Name);
      EXPECT_EQ(out[i].KeyLow, in[i].KeyLow);
      EXPECT_EQ(out[i].KeyHigh, in[i].KeyHigh);
      EXPECT_EQ(0, std::memcmp(out[i].Sums, in[i].Sums, sizeof in[i].Sums));
      // Flags are compared through the mask because records read back also keep the bits for their
      // stored form, which the input does not have.
      EXPECT_EQ(out[i].Flags & kSigNoSuspicion, in[i].Flags & kSigNoSuspicion);
      EXPECT_EQ(out[i].ScriptID, in[i].ScriptID);
    }
    ASSERT_EQ(scripts.size(), 1u);
    if (compact) {
      EXPECT_TRUE(out[1].Flags & kSigSameName);
      EXPECT_TRUE(out[2].Flags & kSigPrefixName);
      EXPECT_TRUE(out[1].Flags & kSigDeltaKey);
    }
  }
  std::string body, error;
  // These inputs have no stored form: a name length of 0 is the end mark, and 65536 does not fit
  // the 16-bit text length.
  EXPECT_FALSE(WriteSignatureBody({ytktest::Sig("", 1, 1, 1)}, {}, false, body, &error)) << "empty name ends a base";
  EXPECT_FALSE(WriteSignatureBody({}, {{0, "x"}}, false, body, &error)) << "script ID 0";
  EXPECT_FALSE(WriteSignatureBody({}, {{1, std::string(65536, 'x')}}, false, body, &error)) << "text too long";
}

// ---- Neural and known-files records ----

TEST(NeuroRecords, ZeroLengthsEndWithFalse) {
  std::vector<TYTKNeuro> ns;
  // A record is a name behind one length byte and a text behind two, so 2, 0 is the length of
  // "ab".
  EXPECT_TRUE(ReadNeuroBody(Bytes({1, 'K', 2, 0, 'a', 'b'}), 1, ns));
  ASSERT_EQ(ns.size(), 1u);
  EXPECT_EQ(ns[0].Text, "ab");
  ns.clear();
  // The record before the zero length is kept, so false does not mean that ns is empty.
  EXPECT_FALSE(ReadNeuroBody(Bytes({1, 'K', 2, 0, 'a', 'b', 0, 1, 0, 'x'}), 2, ns)) << "name length 0";
  EXPECT_EQ(ns.size(), 1u);
  ns.clear();
  EXPECT_FALSE(ReadNeuroBody(Bytes({1, 'K', 0, 0}), 1, ns)) << "text length 0";
  EXPECT_FALSE(ReadNeuroBody(Bytes({1, 'K', 5, 0, 'a'}), 1, ns)) << "truncated text";
  EXPECT_TRUE(ns.empty());
}

TEST(FileSignRecords, AllFourSizeForms) {
  // Sizes 10 (00), 10+300 (01), +70000 (10), +5000000 (11), then 11 with V=0 (same size again).
  std::string body = Bytes({0x0A, 1, 0, 0, 0,                     // D = 10
                            0x41, 0x2C, 2, 0, 0, 0,               // D = 1*256 + 44 = 300
                            0x81, 0x70, 0x11, 3, 0, 0, 0,         // D = 1*65536 + 0x1170 = 70000
                            0xC0, 0x40, 0x4B, 0x4C, 0x00, 4, 0, 0, 0,  // D = 5000000
                            0xFF, 0, 0, 0, 0, 5, 0, 0, 0});       // D = 0
  std::vector<TFileSign> p;
  EXPECT_EQ(ReadFileSignBody(body, 5, p), TBodyRead::kComplete);
  ASSERT_EQ(p.size(), 5u);
  const uint32_t sizes[] = {10, 310, 70310, 5070310, 5070310};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(p[i].Size, sizes[i]);
    EXPECT_EQ(p[i].Checksum, i + 1);
  }
  p.clear();
  // The first two records take 5 + 6 = 11 bytes, so 12 bytes leave just the opening byte of the
  // third.
  EXPECT_EQ(ReadFileSignBody(body.substr(0, 12), 5, p), TBodyRead::kTruncated);
  EXPECT_EQ(p.size(), 2u);

  // The writer sorts, keeps equal sizes in order, and uses each form.
  std::vector<TFileSign> in = {{5070310, 4}, {10, 1}, {70310, 3}, {310, 2}, {5070310, 5}, {0xFFFFFFFF, 6}};
  std::string w = WriteFileSignBody(in);
  p.clear();
  EXPECT_EQ(ReadFileSignBody(w, 6, p), TBodyRead::kComplete);
  ASSERT_EQ(p.size(), 6u);
  // The checksums were numbered in the expected order, so this verifies both the sorting by size
  // and that 4 still comes before 5 at the shared size 5070310.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(p[i].Checksum, i + 1);
  EXPECT_EQ(p[5].Size, 0xFFFFFFFFu);
  // The comparison ends inside the fourth record, one byte before its checksum is complete. The
  // fifth is left out because the hand-made body stores its difference of 0 in the longest form,
  // which a writer need not choose.
  EXPECT_EQ(w.substr(0, 26), body.substr(0, 26));
}

}  // namespace
