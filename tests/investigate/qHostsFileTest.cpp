// The hosts file: the line rules, a deletion that keeps every other line byte for byte, a save
// that fails without touching the file, the report rows and the XML section.
#include "investigate/extensions/qHostsFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qSysHelpers.h"

namespace ytk {
namespace {

TEST(HostsLine, Rules) {
  // raw stands for a line that gives no address and host pair. The parser sets IsComment for empty
  // lines and for single words as well as for real comments.
  struct Case {
    const char* line;
    bool raw;
    const char* address;
    const char* host;
  } cases[] = {
      {"127.0.0.1\tLocalHost   # my box", false, "127.0.0.1", "localhost"},
      {"  10.0.0.1 \t Ads.Example.COM  ", false, "10.0.0.1", "ads.example.com"},
      {"1.2.3.4 # only a comment", true, "", ""},
      {"1.2.3.4\t#tabbed comment", true, "", ""},
      {"singleword", true, "", ""},
      {"   # a comment 1.2.3.4 host", true, "", ""},
      {"#", true, "", ""},
      {"", true, "", ""},
      {" \t ", true, "", ""},
      {"0.0.0.0 a.com b.com", false, "0.0.0.0", "a.com b.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const THostsFileRec r = ParseHostsLine(c.line);
    EXPECT_EQ(r.IsComment, c.raw);
    EXPECT_EQ(r.Line, c.line) << "the line is kept as read";
    EXPECT_EQ(r.Address, c.address);
    EXPECT_EQ(r.Host, c.host);
  }
}

// Looks at the owner's write bit only. A file that cannot be examined gives false, so a missing
// file does not pass as read-only.
bool ReadOnly(const std::string& f) {
  struct stat st {};
  return stat(f.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

class HostsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { InitLogSystem(); }
  // A successful save leaves the file read-only, so it is made writable again before the temporary
  // folder is removed with the fixture's members. The result is ignored because some cases make no
  // such file.
  void TearDown() override { chmod(file.c_str(), 0644); }
  ytktest::TempDir dir;
  // Built from dir, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  const std::string file = dir.File("hosts");
};

TEST_F(HostsFileTest, DeletionKeepsEveryOtherLineAsRead) {
  struct Case {
    const char* name;
    std::string before;
    int32_t index;
    std::string after;
  } cases[] = {
      {"CRLF", "# Head Comment\r\n127.0.0.1   LocalHost  # Keep Me\r\n\r\nBAD.Example\r\n10.0.0.1\tEvil.COM\r\n", 4,
       "# Head Comment\r\n127.0.0.1   LocalHost  # Keep Me\r\n\r\nBAD.Example\r\n"},
      {"LF without a final break", "1.1.1.1 A.com\n2.2.2.2  B.com # b\n3.3.3.3 C.com", 0,
       "2.2.2.2  B.com # b\n3.3.3.3 C.com"},
      {"the middle line", "a 1\r\nb 2\r\nc 3\r\n", 1, "a 1\r\nc 3\r\n"},
      // A CR alone ends a line, as for the hosts check and its cure: the entry is a line of its own.
      {"CR alone", "# c\r10.6.6.6 bank.example\r", 1, "# c\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The save of the round before left the file read-only, and the next write would be refused.
    // In the first round there is no file yet and the call does nothing.
    chmod(file.c_str(), 0644);
    ASSERT_TRUE(ytktest::WriteFileBytes(file, c.before));
    THostsFile h(file);
    ASSERT_TRUE(h.LoadHosts());
    ASSERT_TRUE(h.DeleteHostsLine(c.index));
    ASSERT_TRUE(h.SaveHosts());
    std::string bytes;
    ASSERT_TRUE(ytktest::ReadFileBytes(file, bytes));
    EXPECT_EQ(bytes, c.after);
    EXPECT_TRUE(ReadOnly(file)) << "the file is left read-only";
    // Taken after the deletion and compared with a fresh load, so the list in memory and the saved
    // file must agree on the number of lines.
    const size_t count = h.Records.size();
    ASSERT_TRUE(h.LoadHosts());
    EXPECT_EQ(h.Records.size(), count);
    // The new text is written beside the file first; a finished save must not leave that copy
    // behind.
    EXPECT_FALSE(ytktest::FileExists(file + ".new"));
  }
}

TEST_F(HostsFileTest, ReadOnlyFileIsReplacedAndIndexesOutsideDoNothing) {
  ASSERT_TRUE(ytktest::WriteFileBytes(file, "1.1.1.1 a\r\n2.2.2.2 b\r\n"));
  // A hosts file already marked read-only must still be saved, and the mark has to be there again
  // afterwards.
  chmod(file.c_str(), 0444);
  THostsFile h(file);
  h.LoadHosts();
  // Two lines give the indexes 0 and 1, so 2 is the first one outside. Both refused calls leave
  // the list alone, which is why index 0 below still means the first line.
  EXPECT_FALSE(h.DeleteHostsLine(2));
  EXPECT_FALSE(h.DeleteHostsLine(-1));
  ASSERT_TRUE(h.DeleteHostsLine(0));
  ASSERT_TRUE(h.SaveHosts());
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, "2.2.2.2 b\r\n");
  EXPECT_TRUE(ReadOnly(file));
}

TEST_F(HostsFileTest, FailedSaveLeavesTheOldFile) {
  const std::string old = "1.1.1.1 a\r\n2.2.2.2 b\r\n";
  // A name as long as a folder entry may be: the new text, written first under a longer name
  // beside it, cannot be written at all.
  const std::string file = dir.File(std::string(250, 'h'));
  // This file hides the fixture's member of the same name, so TearDown's chmod does not reach it.
  ASSERT_TRUE(ytktest::WriteFileBytes(file, old));
  THostsFile h(file);
  h.LoadHosts();
  ASSERT_TRUE(h.DeleteHostsLine(0));
  EXPECT_FALSE(h.SaveHosts());
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, old);
  // A save that works ends by making the file read-only, so a file that is still writable shows
  // the failed one did not get as far as the attributes.
  EXPECT_FALSE(ReadOnly(file)) << "nor its attributes";
  EXPECT_EQ(h.Records.size(), 1u) << "the list in memory keeps the change";
}

TEST_F(HostsFileTest, MissingFileGivesNoRecords) {
  THostsFile h(dir.File("none"));
  // A hosts file that does not exist is an empty list and not an error: the load succeeds.
  EXPECT_TRUE(h.LoadHosts());
  EXPECT_TRUE(h.Records.empty());
}

TEST_F(HostsFileTest, ReportRowsAndXml) {
  // Of the five lines two have an address and a host, and only these give rows; the comment, the
  // empty line and the single word are passed over. The second one carries markup, a quote, a tab
  // and a translation key to show the escaping.
  ASSERT_TRUE(ytktest::WriteFileBytes(file, "# c\r\n127.0.0.1 localhost\r\n\r\n6.6.6.6\t<b>$YTK0001&\"</b>\r\nword\r\n"));
  THostsFile h(file);
  h.LoadHosts();
  std::vector<std::string> html;
  h.AddToHTMLLog(html);
  // The dollar sign is written as &#36; so that a later translation of the page finds no key in
  // machine text. The XML below keeps the dollar sign but writes the tab as &#x09;, while here the
  // tab stays as it is.
  EXPECT_EQ(html, (std::vector<std::string>{
                      "<TABLE cellSpacing=1 cellPadding=2 width=\"100%\" bgColor=#ffffff border=0>",
                      "<TR BgColor=\"#0000FF\"><TD align=center><b><font color=White>$YTK0272",
                      "<TR bgColor=\"#ffc06d\"><TD><pre><code>127.0.0.1 localhost",
                      "<TR bgColor=\"#ffc06d\"><TD><pre><code>6.6.6.6\t&lt;b&gt;&#36;YTK0001&amp;&quot;&lt;/b&gt;",
                      "<TR bgColor=\"#ffc06d\"><TD> <a href='Javascript:add_scr_line_q(\"ClearHostsFile;\", 0)'>"
                      "$YTK0629</a>",
                      "</TABLE>",
                  }));
  std::vector<std::string> xml;
  h.AddToXMLLog(xml);
  EXPECT_EQ(xml, (std::vector<std::string>{" <HOSTS>", "  <ITEM Line=\"127.0.0.1 localhost\" />",
                                           "  <ITEM Line=\"6.6.6.6&#x09;&lt;b&gt;$YTK0001&amp;&quot;&lt;/b&gt;\" />",
                                           " </HOSTS>"}));

  ASSERT_TRUE(ytktest::WriteFileBytes(file, "# one\r\n#two 1.2.3.4 x\r\n\r\nword\r\n"));
  // The same object loads again. The new records must replace the old ones, or the two rows from
  // above would show up in the counts below.
  h.LoadHosts();
  html.clear();
  h.AddToHTMLLog(html);
  ASSERT_EQ(html.size(), 4u) << "comments only: no rows and no link to clear the file";
  EXPECT_EQ(html[2], "<TR bgColor=\"#00CC66\"><TD>$YTK8355") << "the header is not left alone";
  EXPECT_EQ(html.back(), "</TABLE>");
  xml.clear();
  h.AddToXMLLog(xml);
  EXPECT_EQ(xml, (std::vector<std::string>{" <HOSTS>", " </HOSTS>"}));
}

// The resolver reads a hosts file of any length: a hijack line padded with megabytes of empty
// lines is still judged, the report says the file was not read to its end, and a save, which
// could write back only the lines read, is refused.
TEST_F(HostsFileTest, APaddedFileIsJudgedUpToTheCapAndSaidToBeIncomplete) {
  // 22 bytes with its line break. The sizes of the texts below are worked out from this length.
  const std::string hijack = "6.6.6.6 bank.example\r\n";
  const uint64_t cap = kMaxHostsFileBytes;
  struct Case {
    const char* name;
    std::string text;
    bool incomplete;
    size_t records;
  } cases[] = {
      {"four million empty lines", hijack + [] {
         // Eight million bytes of line breaks, enough to pass the cap. After the 22 bytes of the
         // first line every two bytes read are one empty record, hence (cap - 22) / 2 + 1. The
         // second text is 22 + (cap - 24) + 2, just the cap. The third is two bytes longer, so the
         // cap falls right before the line break of its second line, and that unfinished line
         // gives no record.
         std::string pad;
         for (int i = 0; i < 4000000; ++i) pad += "\r\n";
         return pad;
       }(), true, (cap - hijack.size()) / 2 + 1},
      {"exactly the cap", hijack + std::string(cap - hijack.size() - 2, '#') + "\r\n", false, 2},
      {"a line the cap cuts is left out", hijack + std::string(cap - hijack.size(), '#') + "\r\n", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A complete text is saved in its round and left read-only, so the file is opened up again
    // before the next text is written.
    chmod(file.c_str(), 0644);
    ASSERT_TRUE(ytktest::WriteFileBytes(file, c.text));
    THostsFile h(file);
    ASSERT_TRUE(h.LoadHosts());
    EXPECT_EQ(h.Incomplete(), c.incomplete);
    // The size is that of the whole file, also when reading stopped at the cap; the report row and
    // the XML item name this figure.
    EXPECT_EQ(h.Size(), c.text.size());
    ASSERT_EQ(h.Records.size(), c.records);
    EXPECT_EQ(h.Records[0].Host, "bank.example");
    std::vector<std::string> html, xml;
    h.AddToHTMLLog(html);
    h.AddToXMLLog(xml);
    const std::string row = "<TR bgColor=\"#FFFF99\"><TD>$YTK5100 ($YTK5101 " + std::to_string(c.text.size()) + ")";
    const std::string item = "  <INCOMPLETE Size=\"" + std::to_string(c.text.size()) + "\" />";
    EXPECT_EQ(std::count(html.begin(), html.end(), row), c.incomplete ? 1 : 0);
    EXPECT_EQ(std::count(xml.begin(), xml.end(), item), c.incomplete ? 1 : 0);
    EXPECT_EQ(std::count(html.begin(), html.end(), "<TR bgColor=\"#ffc06d\"><TD><pre><code>6.6.6.6 bank.example"), 1);
    // The one complete text is saved and the two cut ones are refused. The size check after it
    // holds for both outcomes, since nothing was deleted from the list.
    EXPECT_EQ(h.SaveHosts(), !c.incomplete);
    std::string bytes;
    ASSERT_TRUE(ytktest::ReadFileBytes(file, bytes));
    EXPECT_EQ(bytes.size(), c.text.size()) << "nothing of the file is lost";
  }
}

}  // namespace
}  // namespace ytk
