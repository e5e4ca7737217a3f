// Every manager window, automatic quarantine, the cookie search and the system-check dialog fit
// their captions in English and Russian.
#include <gtest/gtest.h>

#include "WindowFit.h"
#include "investigate/uActiveSetup.h"
#include "investigate/uAutoQurantineForm.h"
#include "investigate/uAutoruns.h"
#include "investigate/uBHOManager.h"
#include "investigate/uCPLManager.h"
#include "investigate/uCookies.h"
#include "investigate/uDPFManager.h"
#include "investigate/uExplorerExtManager.h"
#include "investigate/uHostsManager.h"
#include "investigate/uKernelObjectsView.h"
#include "investigate/uKeyloggerManager.h"
#include "investigate/uNetShares.h"
#include "investigate/uOpenPorts.h"
#include "investigate/uPrintExtManager.h"
#include "investigate/uProcessView.h"
#include "investigate/uProtocolManager.h"
#include "investigate/uSPIView.h"
#include "investigate/uServiceView.h"
#include "investigate/uSysCheck.h"
#include "investigate/uTaskScheduler.h"

namespace ytk {
namespace {

TEST(WindowFit, EveryManagerFitsItsCaptionsInBothLanguages) {
  const std::vector<ytktest::FitWindow> windows = {
      ytktest::FitWindowOf<TAutoruns>("autoruns"),
      ytktest::FitWindowOf<TSPIView>("Winsock providers"),
      ytktest::FitWindowOf<TNetOpenPorts>("open ports"),
      ytktest::FitWindowOf<THostsManager>("hosts"),
      ytktest::FitWindowOf<TNetShares>("shares"),
      ytktest::FitWindowOf<TActiveSetupManager>("Active Setup"),
      ytktest::FitWindowOf<TServiceView>("services"),
      ytktest::FitWindowOf<TProcessView>("processes"),
      ytktest::FitWindowOf<TKernelObjectsView>("kernel modules"),
      ytktest::FitWindowOf<TKeyloggerManager>("keyboard hooks"),
      ytktest::FitWindowOf<TAutoQurantine>("automatic quarantine"),
      ytktest::FitWindowOf<TCookiesSearch>("cookie search"),
      ytktest::FitWindowOf<TSysCheck>("system check"),
      ytktest::FitWindowOf<TBHOManager>("browser extensions"),
      ytktest::FitWindowOf<TExplorerExtManager>("explorer extensions"),
      ytktest::FitWindowOf<TPrintExtManager>("print extensions"),
      ytktest::FitWindowOf<TTaskScheduler>("task scheduler"),
      ytktest::FitWindowOf<TProtocolManager>("protocols"),
      ytktest::FitWindowOf<TDPFManager>("downloaded program files"),
      ytktest::FitWindowOf<TCPLManager>("control-panel applets"),
  };
  ytktest::ExpectEveryCaptionFits(YTK_DEFAULT_DB, windows, true);
}

}  // namespace
}  // namespace ytk
