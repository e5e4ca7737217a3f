// The forgiving XML tokenizer: trees of well- and badly-formed texts, traces, attribute
// readers, paths, nesting limits and files.
#include "core/files/qxml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"

namespace ytk {
namespace {

// One line per tree: tags by name with {attributes} and [children]; ?pi, D:doctype, E:entity,
// C:comment, CD:cdata and 'text'.
std::string Dump(const TXMLToken* t) {
  std::string s;
  // Comment, CDATA and text tokens return at once, so any attributes or children they held would
  // not show in a dump. The other kinds go on to the two lists below.
  switch (t->Kind) {
    case xttProcInstr: s = "?" + t->Name; break;
    case xttDocType: s = "D:" + t->Name; break;
    case xttComment: return "C:" + t->Text;
    case xttCData: return "CD:" + t->Text;
    case xttEntity: s = "E:" + t->Name; break;
    case xttText: return "'" + t->Text + "'";
    case xttTag: s = t->Name; break;
  }
  if (!t->Attributes.empty()) {
    s += "{";
    for (size_t i = 0; i < t->Attributes.size(); ++i) s += (i ? ";" : "") + t->Attributes[i];
    s += "}";
  }
  if (t->Children.Count() > 0) {
    s += "[";
    // Recurses once per level, so this suits only shallow trees. The deep trees further down are
    // checked with loops instead.
    for (int32_t i = 0; i < t->Children.Count(); ++i) s += (i ? "," : "") + Dump(t->Children.GetItem(i));
    s += "]";
  }
  return s;
}

// Parse is expected to return true for every row, even empty or broken text. The parser is local,
// so the tree is turned into a string before it goes. Input that yields no root gives "(none)",
// which differs from "ROOT", a root without children.
std::string ParseDump(const std::string& text) {
  TXMLParser p;
  EXPECT_TRUE(p.Parse(text));
  return p.Root() ? Dump(p.Root()) : "(none)";
}

TEST(TXMLParser, BuildsTreesOfWellAndBadlyFormedTexts) {
  // The expected trees fix how errors are forgiven. In "<a><b></a><c/>" the innermost open tag is
  // b, so </a> closes nothing and c becomes a child of b. In c=3 d="4" the unquoted value does not
  // end the attribute, which leaves the single entry "3 d=4".
  struct Row {
    const char* name;
    std::string in, tree;
  } rows[] = {
      {"declaration then element", "<?xml version=\"1.0\"?><a x=\"1\">t</a>", "ROOT[?xml{version=1.0},a{x=1}['t']]"},
      {"entity declaration", "<!ENTITY copy \"(c)\">", "ROOT[E:copy]"},
      {"doctype", "<!DOCTYPE html><p/>", "ROOT[D:html,p]"},
      {"empty element", "<p>a<br/>b</p>", "ROOT[p['a',br,'b']]"},
      {"blanks between tags are no text", "<a>\r\n  <b />\r\n</a>", "ROOT[a[b]]"},
      {"text keeps trailing blanks", "  hello <a/>", "ROOT['hello ',a]"},
      {"byte-order mark becomes text", "\xEF\xBB\xBF<a/>", "ROOT['\xEF\xBB\xBF',a]"},
      {"text after the last construct is dropped", "<a/>tail", "ROOT[a]"},
      {"nothing but text", "no markup", "(none)"},
      {"empty", "", "(none)"},
      {"references are not decoded", "<a v=\"&amp;\">x &lt; y</a>", "ROOT[a{v=&amp;}['x &lt; y']]"},
      {"comment", "<a><!-- note --></a>", "ROOT[a[C:note]]"},
      {"comment without end takes the rest", "<a><!-- rest <b>", "ROOT[a[C:rest <b>]]"},
      {"cdata", "<a><![CDATA[ <x> ]]></a>", "ROOT[a[CD:<x>]]"},
      {"cdata without end skips only its keyword", "<![CDATA[<b>", "ROOT[b]"},
      {"doctype without end", "<!DOCTYPE", "(none)"},
      {"instruction without end", "<?pi <a/>", "ROOT['pi ',a]"},
      {"tag without end", "<a", "(none)"},
      {"empty tag adds nothing", "<>x<a/>", "ROOT['x',a]"},
      {"lower-case doctype is a tag", "<!doctype html><p>x</p>", "ROOT[!doctype[p['x']]]"},
      {"element declaration is a tag", "<!ELEMENT x>", "ROOT[!ELEMENT]"},
      {"mismatch leaves the element open", "<a><b></a><c/>", "ROOT[a[b[c]]]"},
      {"closing tag first", "</a>", "ROOT"},
      {"close is case-sensitive", "<a></A><b/>", "ROOT[a[b]]"},
      {"unclosed elements swallow siblings", "<a><b>1<c>2<d/>", "ROOT[a[b['1',c['2',d]]]]"},
      {"quoted and unquoted attributes", "<t a='x' b=\"y w\" c=3 d=\"4\">", "ROOT[t{a=x;b=y w;3 d=4}]"},
      {"unclosed quote adds nothing", "<a x=\"1 y='2'/>", "ROOT[a{1 y=2}]"},
      {"value with =", "<a u=\"k=v\" />", "ROOT[a{u=k=v}]"},
      {"tag name only", "<a/>", "ROOT[a]"},
      {"closing tag has no attributes", "<a></a x=\"1\">", "ROOT[a]"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ParseDump(r.in), r.tree);
  }
}

TEST(TXMLParser, TracesTokensAndErrors) {
  TXMLParser p;
  std::vector<std::string> trace;
  // The lambda holds trace by reference and serves both parses below, so trace is cleared between
  // them.
  p.OnTrace = [&](TXMLParser* sender, const std::string& line) {
    EXPECT_EQ(sender, &p);
    trace.push_back(line);
  };
  p.Parse("<?xml v=\"1\"?><!-- c --><![CDATA[d]]><!DOCTYPE e><!ENTITY f><a>t</a>");
  // Lines come in document order. Tags are traced with their raw contents, before attributes are
  // split off, and a closing tag keeps its slash. The text "t" is reported ahead of "/a", the
  // construct that ends it.
  EXPECT_EQ(trace, (std::vector<std::string>{
                       " xttProcInstr : xml v=\"1\"", " xttComment   : c", " xttCData     : d", " xttDocType   : e",
                       " xttEntity    : f", " xttTag       : a", "   TAG text  : t", " xttTag       : /a"}));

  trace.clear();
  p.Parse("</x><a><b></a>");
  // Four tags and two errors, each error right after its tag: /x, error, a, b, /a, error. The
  // assertion stops the test here if there are fewer lines, since indexes 1 and 5 are read next.
  ASSERT_EQ(trace.size(), 6u);
  EXPECT_EQ(trace[1], ToAnsi("Error: Закрывающий тег без открывающего: /x"));
  EXPECT_EQ(trace[5], ToAnsi("Error: Несоответствие закрывающего и открывающего тегов: найден \"a\", ожидался \"b\""));
}

TEST(TXMLToken, ReadsAttributesAsNumbersAndTexts) {
  TXMLParser p;
  p.Parse("<a h=\"0x1F\" H2=\"0X1f\" plain=\"1F\" neg=\"-5\" e=\"\" x=\"0x\" all=\"0xFFFFFFFF\" big=\"0x100000000\" "
          "bad=\"0xZZ\" f=\"1.5\" fe=\"-2.25e1\" comma=\"1,5\" plus=\"+3\" inf=\"inf\" nan=\"nan\" word=\"abc\" "
          "Name=\"v\"/>");
  const TXMLToken* a = p.FindPath("a");
  ASSERT_NE(a, nullptr);
  // The default 7 equals no valid value in the table, so a 7 shows that the text was refused. Hex
  // covers the full 32 bits, so 0xFFFFFFFF wraps to -1, while 0x100000000 needs a 33rd bit and
  // gives the default. "1F" without a prefix is not taken as hex.
  struct IntRow {
    const char* attr;
    int32_t want;
  } ints[] = {{"h", 31},     {"h2", 31},  {"plain", 7}, {"neg", -5}, {"e", 7},        {"x", 7},
              {"all", -1},   {"big", 7},  {"bad", 7},   {"f", 7},    {"missing", 7}};
  for (const IntRow& r : ints) {
    SCOPED_TRACE(r.attr);
    EXPECT_EQ(a->GetAttrInt(r.attr, 7), r.want);
  }
  // The default 9.5 marks refused texts. A decimal comma is refused, and so are "inf" and "nan",
  // although strtod would accept both.
  struct FloatRow {
    const char* attr;
    double want;
  } floats[] = {{"f", 1.5},     {"fe", -22.5},  {"neg", -5},    {"plus", 3},     {"comma", 9.5},
                {"e", 9.5},     {"inf", 9.5},   {"nan", 9.5},   {"word", 9.5},   {"missing", 9.5}};
  for (const FloatRow& r : floats) {
    SCOPED_TRACE(r.attr);
    EXPECT_DOUBLE_EQ(a->GetAttrFloat(r.attr, 9.5), r.want);
  }
  EXPECT_EQ(a->GetAttr("NAME", "d"), "v");
  EXPECT_EQ(a->GetAttr("missing", "d"), "d");
  // An attribute that is present but empty is returned as it is. The number readers above treat
  // the same attribute as unusable and give their default.
  EXPECT_EQ(a->GetAttr("e", "d"), "");
}

TEST(TXMLToken, JoinsDirectTextsAndFindsPaths) {
  TXMLParser p;
  EXPECT_EQ(p.FindPath("upd"), nullptr);  // before any parse
  // Files gets four children in this order: f, the text "one", b, the text "two". The indexes
  // below rely on that order.
  p.Parse("<upd><Files ><f n=\"1\"/>one<b>inner</b>two</Files></upd>");
  const TXMLToken* files = p.FindPath("upd\\files");
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->Name, "Files");
  EXPECT_EQ(files->GetUpperName(), "FILES");
  // Each direct text is added with a blank before it, hence the leading one. "inner" belongs to b
  // and is left out. A text token asked directly returns its own text without that blank.
  EXPECT_EQ(files->GetText(), " one two");
  EXPECT_EQ(files->Children.GetItem(1)->GetText(), "one");
  EXPECT_EQ(files->Parent, p.FindPath("UPD"));
  // Paths start below ROOT, so the first part names a child of the root and ROOT itself is not
  // written.
  EXPECT_EQ(p.FindPath("upd")->Parent, p.Root());
  EXPECT_EQ(p.FindPath(" UPD\\FILES\\F ")->GetAttr("n", ""), "1");
  // A path must name each level: f lies under Files, and no deeper search is made.
  EXPECT_EQ(p.FindPath("upd\\f"), nullptr);
  EXPECT_EQ(p.FindPath("upd\\files\\missing"), nullptr);
  EXPECT_EQ(p.FindPath(""), nullptr);
  EXPECT_EQ(p.FindPath("  "), nullptr);
  EXPECT_EQ(p.FindPath("upd\\files\\f")->GetText(), "");

  EXPECT_EQ(files->Children.Count(), 4);
  EXPECT_EQ(files->Children.GetItem(-1), nullptr);
  EXPECT_EQ(files->Children.GetItem(4), nullptr);
  EXPECT_EQ(files->Children.FindByName(" b "), files->Children.GetItem(2));
  // The tree goes with the reset, so files must not be used from here on.
  p.Reset();
  EXPECT_EQ(p.Root(), nullptr);
  EXPECT_EQ(p.FindPath("upd"), nullptr);
}

TEST(ExtractTagName, TakesTheFirstWordWithoutSlashes) {
  // At most one slash goes from each end, so "//x//" keeps its inner pair, and a lone "/" gives an
  // empty name. A blank or a tab ends the name.
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {{"a", "a"},   {"a b=\"1\"", "a"}, {"/close", "close"}, {"br/", "br"},
              {"//x//", "/x/"}, {"a\tb", "a"},  {"", ""},            {"/", ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(ExtractTagName(r.in), r.out);
  }
}

// Follows only first children and stops when the first child is missing or is not a tag. ROOT
// itself is not counted. A loop is used so that depth costs no stack.
int DepthOfFirstChildChain(const TXMLToken* t) {
  int depth = 0;
  while (t->Children.Count() > 0 && t->Children.GetItem(0)->Kind == xttTag) {
    t = t->Children.GetItem(0);
    ++depth;
  }
  return depth;
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  r.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(TXMLParser, CapsNestingAndKeepsDeeperTagsAsLeaves) {
  TXMLParser p;
  // z comes when the limit is already reached, so it is kept as a leaf. The closing tags must
  // still match the open a tags one by one. If z upset that count, "after" would end up inside the
  // chain instead of beside the first a.
  p.Parse(Repeat("<a>", kMaxXmlDepth) + "<z/>" + Repeat("</a>", kMaxXmlDepth) + "<after/>");
  EXPECT_EQ(DepthOfFirstChildChain(p.Root()), kMaxXmlDepth + 1);  // the a chain, then z
  ASSERT_EQ(p.Root()->Children.Count(), 2);
  EXPECT_EQ(p.Root()->Children.GetItem(1)->Name, "after");

  int limitTraces = 0;
  p.OnTrace = [&](TXMLParser*, const std::string& line) { limitTraces += ContainsStr(line, "nesting deeper"); };
  // Unclosed tags: the first kMaxXmlDepth nest, the rest are leaves of the deepest.
  const int kTags = 200000;
  p.Parse(Repeat("<a>", kTags));
  EXPECT_EQ(DepthOfFirstChildChain(p.Root()), kMaxXmlDepth + 1);
  // Each step goes one level down, the first from ROOT to the outermost a, so the loop ends on the
  // last a that could nest. All later tags hang there side by side, and each has caused one limit
  // trace.
  const TXMLToken* deepest = p.Root();
  for (int i = 0; i < kMaxXmlDepth; ++i) deepest = deepest->Children.GetItem(0);
  EXPECT_EQ(deepest->Children.Count(), kTags - kMaxXmlDepth);
  EXPECT_EQ(limitTraces, kTags - kMaxXmlDepth);
  // Freed when parsed again and when the parser goes; ASan reports any leak.
  p.Parse("<b/>");
  EXPECT_EQ(Dump(p.Root()), "ROOT[b]");
}

TEST(TXMLTokenList, FreesDeepTreesWithoutRecursion) {
  // Built by hand, past any parse limit: freeing must not take one stack frame per level.
  auto root = std::make_unique<TXMLToken>(nullptr, "ROOT", xttTag);
  // t is a plain pointer to the current innermost token. AddChild returns the new child, while
  // root keeps the whole chain alive.
  TXMLToken* t = root.get();
  for (int i = 0; i < 300000; ++i) t = t->AddChild(xttTag, "a x=\"1\"");
  t->AddChild(xttText, "leaf");
  root.reset();
  // There is no value to check: the test passes by getting here, because a stack overflow in the
  // reset would end the whole program.
  SUCCEED();
}

TEST(TXMLParser, LoadsFilesAndReportsUnreadableOnes) {
  ytktest::TempDir dir;
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("u.xml"), "<?xml version=\"1.0\"?>\r\n<UPD><FILES n=\"2\"/></UPD>\r\n"));
  TXMLParser p;
  EXPECT_TRUE(p.LoadFromFile(dir.File("u.xml")));
  ASSERT_NE(p.FindPath("upd\\files"), nullptr);
  EXPECT_EQ(p.FindPath("upd\\files")->GetAttrInt("N", 0), 2);

  // The thread's Logger is dereferenced just below, so the log system is set up first.
  InitLogSystem();
  std::vector<std::string> errors;
  ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t level) {
    if (level == kLogError) errors.push_back(t);
  });
  EXPECT_FALSE(p.LoadFromFile(dir.File("missing.xml")));
  // Drops the logger together with its callback, which refers to the local errors vector and must
  // not outlive it.
  ThreadCtx().Logger.reset();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(ContainsText(errors[0], "missing.xml"));
  EXPECT_NE(p.FindPath("upd\\files"), nullptr);  // a failed load keeps the earlier tree
}

}  // namespace
}  // namespace ytk
