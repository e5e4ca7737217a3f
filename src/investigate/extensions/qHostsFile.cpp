// The hosts file model.
#include "investigate/extensions/qHostsFile.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"

namespace ytk {

THostsFileRec ParseHostsLine(const std::string& line) {
  THostsFileRec r;
  r.Line = line;
  if (IsHostsCommentLine(line)) {
    r.IsComment = true;
    return r;
  }
  std::string s = Trim(line);
  s = AnsiLowerCase(s);
  for (char& c : s)
    if (c == '\t') c = ' ';
  const size_t blank = s.find(' ');
  if (blank == std::string::npos) {
    r.IsComment = true;
    return r;
  }
  std::string host = Trim(s.substr(blank));
  const size_t hash = host.find('#');
  if (hash != std::string::npos) host = Trim(host.substr(0, hash));
  r.Address = Trim(s.substr(0, blank));
  r.Host = host;
  if (r.Address.empty() || r.Host.empty()) {
    r.IsComment = true;
    r.Address.clear();
    r.Host.clear();
  }
  return r;
}

THostsFile::THostsFile(std::string path) : path_(std::move(path)) {}
THostsFile::THostsFile() : path_(GetHostsFilePath()) {}

bool THostsFile::LoadHosts() {
  Records.clear();
  lineBreak_ = "\r\n";
  finalBreak_ = true;
  // A file that is there but cannot be read, or is longer than the cap, is said to be checked
  // only in part; its lines within the cap are judged all the same.
  const THostsFileHead head = ReadHostsFileHead(path_);
  struct stat st {};
  incomplete_ = !head.Complete && (head.Read || stat(path_.c_str(), &st) == 0);
  size_ = head.Size;
  const std::string& text = head.Text;
  // Lines as the hosts check and its cure split them: a CR alone ends one too. The file is
  // written back with its first line break.
  const size_t brk = text.find_first_of("\r\n");
  if (brk != std::string::npos)
    lineBreak_ = text[brk] == '\n' ? "\n" : brk + 1 < text.size() && text[brk + 1] == '\n' ? "\r\n" : "\r";
  finalBreak_ = text.empty() || text.back() == '\n' || text.back() == '\r';
  ForEachTextLine(text, [this](std::string_view line) { Records.push_back(ParseHostsLine(std::string(line))); });
  return true;
}

namespace {

bool IsReadOnly(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// Read-only on or off, the other attributes kept; false when the file's mode cannot be read.
bool SetReadOnly(const std::string& path, bool on) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  const int mode = on ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  return chmod(path.c_str(), mode & 07777) == 0;
}

}  // namespace

bool THostsFile::SaveHosts() {
  // The records hold only the lines read: writing them back would drop the rest of the file.
  if (incomplete_) {
    AddToLog("$YTK3117 " + path_, kLogError);
    return false;
  }
  std::string text;
  for (size_t i = 0; i < Records.size(); ++i) {
    text += Records[i].Line;
    if (i + 1 < Records.size() || finalBreak_) text += lineBreak_;
  }
  // A read-only file cannot be replaced: the flag goes off for the write. The new file is left
  // read-only against the next change; a failed write leaves the old one as it was.
  const bool wasReadOnly = IsReadOnly(path_);
  SetReadOnly(path_, false);
  const bool ok = WriteFileReplacing(path_, text);
  SetReadOnly(path_, ok || wasReadOnly);
  if (!ok) AddToLog("$YTK3117 " + path_, kLogError);
  return ok;
}

bool THostsFile::DeleteHostsLine(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Records.size()) return false;
  Records.erase(Records.begin() + index);
  return true;
}

std::string THostsFile::IncompleteText() const {
  return "$YTK5100 ($YTK5101 " + std::to_string(size_) + ")";
}

void THostsFile::AddToHTMLLog(std::vector<std::string>& list) const {
  list.push_back(std::string("<TABLE ") + HtmlTableAttrs + ">");
  list.push_back(std::string("<TR ") + HtmlHeaderRowAttrs + ">" + HtmlHeaderCell + "$YTK0272");
  bool any = incomplete_;
  if (incomplete_)
    list.push_back(std::string("<TR bgColor=") + HtmlColorWarning + "><TD>" + IncompleteText());
  for (const THostsFileRec& r : Records) {
    if (r.IsComment || Trim(r.Line).empty()) continue;
    list.push_back(std::string("<TR bgColor=") + HtmlColorNormal + "><TD><pre><code>" + HtmlEscapeLayout(r.Line));
    any = true;
  }
  if (any)
    list.push_back(std::string("<TR bgColor=") + HtmlColorNormal +
                   "><TD> <a href='Javascript:add_scr_line_q(\"ClearHostsFile;\", 0)'>$YTK0629</a>");
  else  // a header alone would read as a table cut off
    list.push_back(std::string("<TR bgColor=") + HtmlColorTrusted + "><TD>$YTK8355");
  list.push_back("</TABLE>");
  TranslateStrings(&list);
}

void THostsFile::AddToXMLLog(std::vector<std::string>& list) const {
  list.push_back(" <HOSTS>");
  if (incomplete_) list.push_back("  <INCOMPLETE Size=\"" + std::to_string(size_) + "\" />");
  for (const THostsFileRec& r : Records) {
    if (r.IsComment || Trim(r.Line).empty()) continue;
    list.push_back("  <ITEM Line=\"" + XmlEscape(r.Line) + "\" />");
  }
  list.push_back(" </HOSTS>");
}

namespace {

class THostsSection : public TReportSection {
 public:
  void RefreshList() override { hosts_.LoadHosts(); }
  void AddToHTMLLog(std::vector<std::string>& list, bool) override { hosts_.AddToHTMLLog(list); }
  void AddToXMLLog(std::vector<std::string>& list, bool) override { hosts_.AddToXMLLog(list); }

 private:
  THostsFile hosts_;
};

}  // namespace

std::unique_ptr<TReportSection> NewHostsReportSection() { return std::make_unique<THostsSection>(); }

}  // namespace ytk
