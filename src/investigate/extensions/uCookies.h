// The cookie search: the text cookie stores of the current user (the browser's cookie folder of
// "*.txt" files and each Firefox profile's cookies.txt) searched for words, also inside Base64,
// uuencoded, quoted-printable and URL-encoded content. Contents are shown, never logged: the log
// names only the cookies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ytk {

struct TCookieOptions {
  bool CheckExplorer = true, CheckFirefox = true;
  bool CodeBase64 = true, CodeUUE = true, CodeURL = true, CodeQP = true;
};

// ";" and blanks separate words as "," does; each word trimmed and lower-cased, empty ones dropped.
std::vector<std::string> CookieSearchWords(const std::string& text);
// "=XY" the character of hex XY (a blank when not hex), when two characters follow the "=".
std::string DecodeQuotedPrintable(std::string_view text);
// "%XY" as a character (a blank when not hex); "%uXXXX" as the UTF-16 character in the ANSI code
// page, taking only the hex digits there are before the text ends.
std::string DecodeUrlText(std::string_view text);
// The index of the first word found in the lower-cased text or one of its decodings; -1 for none.
int32_t CookieMatch(const std::string& text, const std::vector<std::string>& words, const TCookieOptions& options);

struct TCookieResult {
  std::string Name;
  std::string Source;  // "Internet Explorer" or "Firefox: <profile>"
  std::string Content;
};

// The folders and files the search reads; the machine's on Windows, tests give their own.
class ICookieFiles {
 public:
  virtual ~ICookieFiles() = default;
  // Names (not paths) of the files of Folder matching Mask, or of its sub-folders.
  virtual std::vector<std::string> Files(const std::string& folder, const std::string& mask) = 0;
  virtual std::vector<std::string> Folders(const std::string& folder) = 0;
  virtual bool ReadText(const std::string& file, std::string& text) = 0;
};
// Windows only.
ICookieFiles& PlatformCookieFiles();

class TCookieSearch {
 public:
  explicit TCookieSearch(ICookieFiles& files) : Files(files) {}

  // Empties the results and the log, then searches the chosen stores. The shell folders come
  // from the current user's "Shell Folders" key.
  void Run(const std::string& searchText, const TCookieOptions& options);

  std::vector<std::string> Words;
  std::vector<TCookieResult> Results;
  std::vector<std::string> Log;  // translated lines
  // Called every 20 files of the cookie folder.
  std::function<void()> ProcessMessages;
  // Asked before each file and each line: true ends the search there.
  std::function<bool()> Stopped;
  ICookieFiles& Files;

 private:
  void AddLog(const std::string& line);
  bool Stop() const { return Stopped && Stopped(); }
  void SearchExplorer(const std::string& folder, const TCookieOptions& o);
  void SearchFirefox(const std::string& appData, const TCookieOptions& o);
};

}  // namespace ytk

#ifdef _WIN32
#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk {

class TCookiesSearch : public forms::TForm {
 public:
  TCookiesSearch();
  bool Execute();
  TCookieOptions Options() const;
  void mbStartClick();
  // The selected result's content in the text viewer.
  void ShowSelected();

  TCookieSearch Search;
  forms::TPageControl* PageControl1;
  forms::TTabSheet *tsResults, *tsLog, *tsOptions;
  forms::TEdit* edSearchTest;
  forms::TListView* lvFoundCookies;
  forms::TMemo* LogMemo;
  forms::TCheckBox *cbCheckExplorer, *cbCheckFirefox, *cbCodeBase64, *cbCodeUUE, *cbCodeURL, *cbCodeQP;
  forms::TBitBtn *mbStart, *mbStop, *mbClose, *BitBtn1;
  forms::TSpeedButton* sbSave;

 private:
  bool stop_ = false;
};

extern TCookiesSearch* CookiesSearchForm;
bool ExecuteCookiesSearch();

}  // namespace ytk
#endif
