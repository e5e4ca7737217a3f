// The about box: the program's name and version, where to reach the project, and the date of
// every database file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

// The project's own addresses: none of them names another maker. The partner site depends on
// the interface language.
struct TContactSettings {
  std::string HomePage = "https://ytk-project.invalid/";
  std::string Documentation = "https://ytk-project.invalid/docs/";
  std::string SampleUpload = "https://ytk-project.invalid/upload/";
  std::string Report = "https://ytk-project.invalid/report/";
  std::string Mail = "support@ytk-project.invalid";
  std::string SampleMail = "samples@ytk-project.invalid";
  std::string PartnerRU = "https://ru.ytk-partner.invalid/";
  std::string PartnerOther = "https://www.ytk-partner.invalid/";
};
extern TContactSettings ContactSettings;

// Opens an address with the shell's default handler; tests put their own in.
extern std::function<void(const std::string& address)> OpenLink;

class TAboutDLG : public forms::TForm {
 public:
  TAboutDLG();
  forms::TLabel *lbTitle, *lbVersion, *lbSubTitle, *lbRights;
  forms::TPageControl* pcAbout;
  forms::TTabSheet *tsContacts, *tsBases;
  forms::TListView* vlBaseInfo;
  std::vector<forms::TLinkLabel*> Links;
  forms::TBitBtn* bbOk;
  // One row per "*.ytk" of the database folder and of the program's container.
  void FillBaseInfo(const std::string& baseFolder);
};

// The date text of a base file's first bytes in the system's short date form, or the
// translation of "$YTK1121" when they hold no readable header.
std::string BaseFileDateText(const std::string& headerBytes);

void ShowAbout();

}  // namespace ytk::app
