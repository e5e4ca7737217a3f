// The about box.
#include "app/mainwindow/uAboutDLG.h"

#include <windows.h>

#include <oleauto.h>
#include <shellapi.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "app/shared/uSmallDialogs.h"
#include "core/text/qHex.h"
#include "core/files/qNameStream.h"
#include "core/system/qDocumentOpen.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"
#include "engine/qAVKernel.h"

namespace ytk::app {

using namespace forms;

// TAboutDLG copies these strings while it is being built, so a change made here reaches only the
// about boxes created afterwards.
TContactSettings ContactSettings;

// Not by the shell's verb in this process: the user's own classes may name any program for it.
std::function<void(const std::string& address)> OpenLink = [](const std::string& address) {
  OpenDocumentForTechnician(address, "open");
};

namespace {

// FillBaseInfo takes this many bytes at most from a stored base and exactly this many from a plain
// file.
constexpr size_t kBaseHeaderBytes = 30;

// Mail addresses take a subject; the shell hands "mailto:" to the mail program.
std::string MailLink(const std::string& address, const std::string& subjectKey) {
  // Bytes outside the plain set are written as "%" and their hex value, so a space becomes "%20"
  // and an "&" in the translation cannot end the subject early. The loop variable is unsigned,
  // which keeps isalnum within its valid range and lets the 0x80 test work.
  std::string subject;
  for (unsigned char c : TranslateStr(subjectKey)) {
    if (isalnum(c) || c == '-' || c == '.' || c >= 0x80) {
      subject += static_cast<char>(c);
    } else {
      subject += '%';
      AppendHexByte(subject, c);
    }
  }
  return "mailto:" + address + "?subject=" + subject;
}

// All or nothing: a file that cannot be opened or is shorter than count gives an empty string,
// never a partly filled one.
std::string ReadFirstBytes(const std::string& file, size_t count) {
  std::ifstream in(NameStreamPath(file), std::ios::binary);
  std::string bytes(count, '\0');
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(count))) return std::string();
  return bytes;
}

}  // namespace

// The tests run left to right, so the header's fields are read only once ReadBaseHeader has
// succeeded. The date counts days from 30 December 1899, as OLE automation does: 36526 is 1
// January 2000. Zero and negative dates are treated like an unreadable header.
std::string BaseFileDateText(const std::string& headerBytes) {
  TBaseHeader h;
  SYSTEMTIME st{};
  char text[80] = {};
  if (!ReadBaseHeader(ByteView(headerBytes.data(), headerBytes.size()), &h) || !h.MagicOk || h.Date <= 0 ||
      !VariantTimeToSystemTime(h.Date, &st) ||
      !GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, text, sizeof text))
    return TranslateStr("$YTK1121");
  return text;
}

TAboutDLG::TAboutDLG() : TForm(nullptr, "AboutDLG") {
  SetCaption("$YTK0530");
  SetClientSize(660, 380);
  lbTitle = new TLabel(this, "lbTitle", "$YTK0063");
  TFont big = lbTitle->Font();
  big.Bold = true;
  big.Height = -16;
  lbTitle->SetFont(big);
  lbTitle->SetBounds(12, 8, 636, 22);
  lbVersion = new TLabel(this, "lbVersion", VersionText);
  lbVersion->SetBounds(12, 34, 636, 16);
  lbSubTitle = new TLabel(this, "lbSubTitle", "$YTK1108");
  lbSubTitle->SetBounds(12, 52, 636, 16);
  lbRights = new TLabel(this, "lbRights", "$YTK0897");
  lbRights->SetBounds(12, 70, 636, 16);
  pcAbout = new TPageControl(this, "pcAbout");
  pcAbout->SetBounds(12, 92, 636, 246);
  tsContacts = new TTabSheet(pcAbout, "tsContacts", "$YTK0228");
  tsBases = new TTabSheet(pcAbout, "tsBases", "$YTK0074");
  vlBaseInfo = new TListView(tsBases, "vlBaseInfo");
  vlBaseInfo->SetAlign(TAlign::Client);
  vlBaseInfo->SetRowSelect(true);
  vlBaseInfo->AddColumn("$YTK0070", 180);
  vlBaseInfo->AddColumn("$YTK0206", 450);

  const TContactSettings& c = ContactSettings;
  const std::string partner = LanguageCode == "RU" ? c.PartnerRU : c.PartnerOther;
  const std::string about = TranslateStr("$YTK9001");
  // First the text shown, then the address opened. They differ only for the two mail entries,
  // whose link carries a subject.
  const std::pair<std::string, std::string> links[] = {
      {c.HomePage, c.HomePage},
      {c.Documentation, c.Documentation},
      {c.SampleUpload, c.SampleUpload},
      {c.Report, c.Report},
      {c.Mail, MailLink(c.Mail, "$YTK0133")},
      {c.SampleMail, MailLink(c.SampleMail, "$YTK0744")},
      {partner, partner},
      {about, about},
  };
  // Eight links, 24 pixels apart from 10 on: the last one starts at 178 and ends at 196, within
  // the page control's height of 246.
  int y = 10;
  int i = 0;
  for (const auto& [shown, address] : links) {
    auto* link = new TLinkLabel(tsContacts, "lnk" + std::to_string(i++), shown);
    link->SetBounds(12, y, 600, 18);
    // The address is copied into the handler because the links array is gone when the constructor
    // returns.
    link->OnClick = [address = address](TControl&) { OpenLink(address); };
    Links.push_back(link);
    y += 24;
  }
  bbOk = new TBitBtn(this, "bbOk", TBitBtnKind::OK);
  bbOk->SetBounds(566, 346, 82, 25);
  PrepareSmallDialog(*this);
}

// The folder is joined to each name as it stands, so it must end with its separator. Old rows are
// cleared first, which lets the list be filled again.
void TAboutDLG::FillBaseInfo(const std::string& baseFolder) {
  vlBaseInfo->Clear();
  std::vector<std::string> names;
  ListBaseFiles(baseFolder, "*.ytk", names);
  for (const std::string& name : names) {
    // The base in use, by the rule every load follows, and where it came from.
    TStoredBase base;
    std::string header;
    const char* origin = "$YTK3505";
    if (FindBaseFile(baseFolder + name, &base)) {
      // The stored bytes are masked with the base's key. Only the header is unmasked, into a copy,
      // and a base shorter than the limit simply gives a shorter header.
      for (uint64_t i = 0; i < base.Bytes.size() && i < kBaseHeaderBytes; ++i)
        header.push_back(static_cast<char>(base.Bytes.data()[i] ^ base.Key));
      origin = base.FromFolder ? "$YTK3504" : "$YTK3503";
    } else {
      // Without a usable base the file itself is read, unmasked, and the origin keeps its initial
      // text.
      header = ReadFirstBytes(baseFolder + name, kBaseHeaderBytes);
    }
    TListItem* row = vlBaseInfo->Add(name);
    row->SetSubItem(0, TranslateStr("$YTK0206=") + BaseFileDateText(header) + " (" + TranslateStr(origin) + ")");
  }
}

void ShowAbout() {
  // The dialog is filled before it is shown and freed when ShowModal has returned.
  auto dlg = std::make_unique<TAboutDLG>();
  dlg->FillBaseInfo(BaseFolder);
  dlg->ShowModal();
}

}  // namespace ytk::app
