// The memory-scan base: signature hits, counter expressions and rules.
#include "engine/bases/qMemScanBase.h"

#include <gtest/gtest.h>

#include "BaseFixtures.h"

namespace ytk {
namespace {

// A signature for the RunLength bytes that follow Lead in Text (folded like the scanner).
TMemSign SignFor(const std::string& text, size_t lead, uint8_t run, const char* name, uint16_t number) {
  // The run starts two bytes after lead, behind the pair that selects the bucket. The bytes are
  // folded before the checksum, so a signature made from capitals also fits lower-case data.
  std::vector<uint8_t> folded;
  for (size_t i = 0; i < run; ++i) folded.push_back(FoldMemByte(static_cast<uint8_t>(text[lead + 2 + i])));
  return {name, number, run, MemSignCrc(folded.data(), folded.size())};
}

// Collects each hit as name.number with the position of the lead pair, not of the run behind it.
// The callback holds a pointer to this object, so it must stay in place for as long as the base
// scans.
struct Hits {
  std::vector<std::pair<std::string, int32_t>> list;
  void Attach(TMemScanBase& b) {
    b.SetOnSignFound([this](const TMemSign& s, int32_t pos) {
      list.emplace_back(s.Name + "." + std::to_string(s.Number), pos);
    });
  }
};

TEST(MemScan, BufferSizesAndCaseFolding) {
  std::string data(300, '.');
  // The lead pair is in capitals while the signature is filed under x and y: the scanner has to
  // fold the pair as well as the run.
  data.replace(0, 12, "XYsignature1");
  TMemScanBase b("");
  b.AddSign('x', 'y', SignFor(data, 0, 10, "Sig", 1));
  Hits h;
  h.Attach(b);

  // The signature lies complete at position 0 in both calls, so only the length decides: 254 bytes
  // are not scanned at all, 255 are.
  b.ScanBuffer(reinterpret_cast<const uint8_t*>(data.data()), 254);
  EXPECT_TRUE(h.list.empty());
  b.ScanBuffer(reinterpret_cast<const uint8_t*>(data.data()), 255);
  ASSERT_EQ(h.list.size(), 1u);
  EXPECT_EQ(h.list[0], std::make_pair(std::string("Sig.1"), 0));

  // The same content in lower case has to give the same single hit with the signature built from
  // the mixed-case text.
  std::string lower = data;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  h.list.clear();
  b.ScanBuffer(reinterpret_cast<const uint8_t*>(lower.data()), lower.size());
  EXPECT_EQ(h.list.size(), 1u);
}

TEST(MemScan, EveryPositionAndSignatureOfABucketIsTried) {
  std::string data(600, 'z');
  // Each block is the lead pair plus a run of six, and the second one swaps the case of the first,
  // so both must hit the same signatures.
  data.replace(10, 8, "ABcdefgh");
  data.replace(300, 8, "abCDEFGH");
  TMemScanBase b("");
  b.AddSign('a', 'b', SignFor(data, 10, 6, "Fam", 1));
  b.AddSign('a', 'b', SignFor(data, 10, 6, "Fam", 2));   // same run length: checksum reused
  b.AddSign('a', 'b', SignFor(data, 10, 3, "Fam", 3));   // shorter run
  b.AddSign('a', 'b', {"Fam", 4, 6, 0x12345678});        // never matches
  Hits h;
  h.Attach(b);
  b.ScanBuffer(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  // Hits come by rising position, and at one position in the order the signatures were added. The
  // fourth signature shares the run length of the first two but not their checksum, so it stays
  // silent.
  std::vector<std::pair<std::string, int32_t>> want{{"Fam.1", 10},  {"Fam.2", 10},  {"Fam.3", 10},
                                                    {"Fam.1", 300}, {"Fam.2", 300}, {"Fam.3", 300}};
  EXPECT_EQ(h.list, want);
}

TEST(MemScan, RunsPastTheEndDoNotMatch) {
  std::string data(255, 'q');
  TMemScanBase b("");
  // Two lead bytes and a run of 253 fill the 255 bytes exactly. Every later position also has the
  // pair qq, but its run would pass the end, so only position 0 counts.
  b.AddSign('q', 'q', SignFor(data, 0, 253, "Fits", 1));
  // A run of 254 needs 256 bytes with its lead pair, one more than the buffer holds, so it may not
  // match even at position 0.
  TMemSign longRun{"Long", 1, 254, 0};
  longRun.Crc = MemSignCrc(reinterpret_cast<const uint8_t*>(data.data() + 2), 253);  // whatever
  b.AddSign('q', 'q', longRun);
  Hits h;
  h.Attach(b);
  b.ScanBuffer(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  ASSERT_EQ(h.list.size(), 1u);
  EXPECT_EQ(h.list[0].first, "Fits.1");
  // An empty run gives all ones, and a null pointer is accepted when the length is zero.
  EXPECT_EQ(MemSignCrc(nullptr, 0), 0xFFFFFFFFu);
}

TEST(MemScan, CounterExpressions) {
  TMemScanBase b("");
  b.OwnCounters = {{"A.1", 2}, {"A.2", 3}, {"B", -4}};
  // A closing $ adds up the counters that start with the text before it: a.$ is 2 + 3 = 5, and $
  // alone is 2 + 3 - 4 = 1. A closing # turns a value other than zero into 1, so b# gives 1 for
  // -4. In A.1#$ the # is not last and nothing matches. Case and outer blanks do not matter, and
  // an unknown name counts as 0.
  struct Row {
    const char* expr;
    int32_t value;
  } rows[] = {{"a.$", 5}, {"a.$#", 1}, {"A.3", 0}, {"A.1#", 1}, {"A.1#$", 0},
              {" a.1 ", 2}, {"$", 1}, {"b#", 1}, {"b", -4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expr);
    EXPECT_EQ(b.GetCounter(r.expr), r.value);
  }
  TCounterList own{{"X", 7}};
  // X exists only in this list, so the value 7 shows that the lookup goes through the pointer. The
  // list belongs to the caller and must live as long as it is used.
  b.Counters = &own;
  EXPECT_EQ(b.GetCounter("x"), 7);
}

TEST(MemScan, RulesNeedBothListsAndNoExclusion) {
  TMemScanBase b("");
  b.OwnCounters = {{"K", 3}, {"E", 1}};
  auto cr = [](const char* n, uint8_t op, uint8_t v) { return TMemDetectCr{n, op, v}; };
  // K is 3 and E is 1. The three lists of a rule are the two that must both hold and the
  // exclusions. Operator 0 is true for E against 1, which suppresses the third rule, and false
  // against 2, which lets the fourth through. An empty second list or an unknown operator keeps a
  // rule from being reported.
  b.Rules = {
      {"holds", 0, 0, {cr("K", 1, 3)}, {cr("K", 0, 3), cr("K", 6, 3)}, {}},
      {"no second list", 0, 0, {cr("K", 1, 1)}, {}, {}},
      {"excluded", 0, 0, {cr("K", 3, 2)}, {cr("K", 4, 4)}, {cr("E", 0, 1)}},
      {"exclusion fails", 0, 0, {cr("K", 2, 3)}, {cr("K", 5, 0)}, {cr("E", 0, 2)}},
      {"bad operator", 0, 0, {cr("K", 9, 3)}, {cr("K", 0, 3)}, {}},
  };
  std::vector<std::string> detected;
  b.SetOnRuleDetected([&](const std::string& n) { detected.push_back(n); });
  b.EvaluateRules();
  EXPECT_EQ(detected, (std::vector<std::string>{"holds", "exclusion fails"}));
}

using MemScanBases = ytktest::ContainerTest;

TEST_F(MemScanBases, LoadsSignaturesAndRulesAndSkipsWhatIsMissing) {
  std::string data(400, '-');
  // The pair MZ at position 50 is followed by eight bytes; the two signatures below cover all
  // eight and the first four, so one place gives two hits.
  data.replace(50, 10, "MZsomecode");
  std::vector<std::pair<uint16_t, TMemSign>> signs{
      {static_cast<uint16_t>('m' << 8 | 'z'), SignFor(data, 50, 8, "Main", 1)},
      {static_cast<uint16_t>('m' << 8 | 'z'), SignFor(data, 50, 4, "Main", 2)},
      {static_cast<uint16_t>('x' << 8 | 'x'), {"Other", 9, 1, 0}},
  };
  std::string sbody, rbody;
  ASSERT_TRUE(WriteMemSigns(signs, sbody, nullptr));
  EXPECT_EQ(sbody[0], 0);  // "Main" first: stored as the default name
  std::vector<TMemDetectRec> rules{{"rule", 1, 2, {{"MAIN.1", 1, 1}}, {{"MAIN.$", 1, 2}}, {}}};
  ASSERT_TRUE(WriteMemRules(rules, rbody, nullptr));
  // The last argument is the number of records in the body, three signatures and one rule, and has
  // to agree with what was written.
  Install({{"neuralm.ytk", ytktest::BaseFile(sbody, 3)}, {"neurald.ytk", ytktest::BaseFile(rbody, 1)}});

  TMemScanBase b(Base());
  b.LoadBases();
  b.LoadBases();  // no doubling
  ASSERT_EQ(b.Rules.size(), 1u);
  EXPECT_EQ(b.Rules[0].Criteria2[0].CounterName, "MAIN.$");
  TCounterList facts;
  // Counts hits per name.number, as a user of the base would. This scan leaves Main.1 and Main.2
  // at 1 each, so the rule finds MAIN.1 = 1 and MAIN.$ = 2.
  b.SetOnSignFound([&](const TMemSign& s, int32_t) {
    std::string key = s.Name + "." + std::to_string(s.Number);
    for (TCounter& c : facts)
      if (c.Name == key) {
        ++c.Value;
        return;
      }
    facts.push_back({key, 1});
  });
  b.ScanBuffer(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  ASSERT_EQ(facts.size(), 2u);
  // Has to be set before EvaluateRules, because the rule is judged on these counts.
  b.Counters = &facts;
  std::vector<std::string> detected;
  b.SetOnRuleDetected([&](const std::string& n) { detected.push_back(n); });
  b.EvaluateRules();
  EXPECT_EQ(detected, std::vector<std::string>{"rule"});

  // With the signature base absent, loading must still read the rules, and again replace them: one
  // rule, not two.
  Install({{"neurald.ytk", ytktest::BaseFile(rbody, 1)}});
  b.LoadBases();
  EXPECT_EQ(b.Rules.size(), 1u);
}

TEST(MemRules, DamagedRulesEndTheReadWithoutEmptyRules) {
  std::string body;
  ASSERT_TRUE(WriteMemRules({{"r1", 1, 1, {}, {}, {}}}, body, nullptr));
  std::string tooBig = body;
  // The name r1 takes a length byte and two characters, so Number1 starts at offset 3 and its
  // highest byte, stored last, is at 3 + 3.
  tooBig[3 + 3] = static_cast<char>(0x80);  // Number1 = 0x80000001
  std::vector<TMemDetectRec> rules;
  EXPECT_FALSE(ReadMemRules(tooBig, 1, rules));
  EXPECT_TRUE(rules.empty());
  // The added zero byte reads as a name of length zero. Reading stops there with false, and the
  // complete first rule stays in the list.
  std::string two = body + std::string(1, '\0');  // second rule with an empty name
  EXPECT_FALSE(ReadMemRules(two, 2, rules));
  EXPECT_EQ(rules.size(), 1u);
}

TEST(MemSigns, EmptyNameTakesTheOneBefore) {
  std::string body;
  std::vector<std::pair<uint16_t, TMemSign>> in{{1, {"Main", 1, 0, 0}}, {2, {"Fam", 2, 0, 0}}, {3, {"Fam", 3, 0, 0}}};
  ASSERT_TRUE(WriteMemSigns(in, body, nullptr));
  std::vector<std::pair<uint16_t, TMemSign>> out;
  ASSERT_TRUE(ReadMemSigns(body, 3, out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].second.Name, "Main");
  EXPECT_EQ(out[2].second.Name, "Fam");
  EXPECT_EQ(out[2].first, 3);
  // A record is a length byte, the name and nine fixed bytes: two for the key, two for the number,
  // one for the run length and four for the checksum. Main, the default name, and the repeated Fam
  // are stored with length zero, so the sum is 10 + 13 + 10 = 33.
  EXPECT_EQ(body.size(), 1 + 9 + 1 + 3 + 9 + 1 + 9u);
}

}  // namespace
}  // namespace ytk
