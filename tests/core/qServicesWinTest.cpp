// The service manager against the service control manager: a test service made of this test
// program (started as `--child=service`), and a registry-only service key.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/registry/qRegistry.h"
#include "core/system/qServices.h"
#include "core/text/qText.h"
#include "TestUtil.h"

namespace {

// Checks the manager against real services, with this executable in two roles. The test process
// creates a service whose command line starts the same program again; that child enters the
// dispatcher, and ServiceMain reports its states until Handler signals a stop. The two globals are
// the child's state, shared by those two functions. The test process follows the service through
// its own handle, svc_, so the manager's answers are compared with what the system itself says.
// Without full access to the service control manager the tests are skipped.
SERVICE_STATUS_HANDLE gStatusHandle = nullptr;
HANDLE gStopEvent = nullptr;

// A stop is accepted only while running, so the system does not deliver one to a service that is
// already ending.
void Report(DWORD state) {
  SERVICE_STATUS st{};
  st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  st.dwCurrentState = state;
  st.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  SetServiceStatus(gStatusHandle, &st);
}

// Only signals the stop and returns at once; the final SERVICE_STOPPED is left to ServiceMain,
// which wakes on the event.
DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) {
    Report(SERVICE_STOP_PENDING);
    SetEvent(gStopEvent);
  }
  return NO_ERROR;
}

// The event is created before the handler is registered, since a stop could arrive right after and
// Handler sets that event. The wait ends after 60 s even without a stop, so a child left behind by
// a broken run goes away by itself.
void WINAPI ServiceMain(DWORD, LPSTR*) {
  gStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  gStatusHandle = RegisterServiceCtrlHandlerExA("", Handler, nullptr);
  if (gStatusHandle == nullptr) return;
  Report(SERVICE_RUNNING);
  WaitForSingleObject(gStopEvent, 60000);
  Report(SERVICE_STOPPED);
}

// Registered while statics are initialised, so the role is known before the tests run. The
// dispatcher call blocks until the service has stopped and fails, giving exit code 1, when the
// program was not started by the service control manager. Windows ignores the table's name for an
// own-process service, so the child need not know the name made from the parent's process id.
const bool kServiceRole = ytktest::RegisterChildRole("service", [](const std::vector<std::string>&) {
  char name[] = "";
  SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(table) ? 0 : 1;
});

const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";

// Returns the last state seen, not a success flag, so a caller has to compare it with the wanted
// one. A failed query gives 0, which is no service state.
DWORD WaitForState(SC_HANDLE svc, DWORD want) {
  SERVICE_STATUS st{};
  for (int i = 0; i < 200; ++i) {  // up to 20 s for the service process to start or end
    if (!::QueryServiceStatus(svc, &st)) return 0;
    if (st.dwCurrentState == want) break;
    Sleep(100);
  }
  return st.dwCurrentState;
}

// The pointer leads into the list itself and is stale once the manager loads again, so the tests
// call Find anew after each load.
const ytk::TServiceInfo* Find(const ytk::TServiceArray& list, const std::string& name) {
  for (const auto& s : list) {
    if (ytk::SameText(s.Name, name)) return &s;
  }
  return nullptr;
}

class ServicesWin : public ::testing::Test {
 protected:
  // The process id in both names keeps runs at the same time, or the remains of an earlier one,
  // from colliding.
  void SetUp() override {
    const std::string pid = std::to_string(GetCurrentProcessId());
    name_ = "YtkTestSvc" + pid;
    regOnly_ = "YtkRegOnly" + pid;
    scm_ = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // A skip here bypasses the test body but not TearDown, which therefore checks both handles for
    // null.
    if (scm_ == nullptr) GTEST_SKIP() << "no access to the service control manager: " << GetLastError();
  }
  // svc_ is still set only when a test ended early, as the tests clear it after their own
  // deletion. The stop comes first, since a deleted service stays listed while its process runs.
  void TearDown() override {
    if (svc_ != nullptr) {
      SERVICE_STATUS st{};
      ::ControlService(svc_, SERVICE_CONTROL_STOP, &st);
      WaitForState(svc_, SERVICE_STOPPED);
      ::DeleteService(svc_);
      ::CloseServiceHandle(svc_);
    }
    if (scm_ != nullptr) ::CloseServiceHandle(scm_);
    ytk::TRegistry reg;
    reg.SetRootKey(ytk::kHkeyLocalMachine);
    reg.DeleteKey(kServicesKey + regOnly_);
  }

  std::string name_, regOnly_;
  SC_HANDLE scm_ = nullptr;
  SC_HANDLE svc_ = nullptr;
};

TEST_F(ServicesWin, CreatedServiceThroughItsLife) {
  const std::string self = ytktest::SelfPath();
  // The quotes keep a path with blanks in one piece; the manager has to strip them and the
  // argument again to list the bare path.
  const std::string command = "\"" + self + "\" --child=service";
  svc_ = ::CreateServiceA(scm_, name_.c_str(), "Ytk Test Service", SERVICE_ALL_ACCESS,
                          SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                          command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(svc_, nullptr) << GetLastError();

  ytk::TServiceManager sm;
  ASSERT_TRUE(sm.ApiBound);
  // The second argument picks the state: 0 the active services, 1 the inactive ones, 2 both.
  sm.LoadFromSCM(0, 2);
  const ytk::TServiceInfo* s = Find(sm.Services, name_);
  ASSERT_NE(s, nullptr) << "listed by the service control manager";
  EXPECT_EQ(s->DisplayName, "Ytk Test Service");
  EXPECT_EQ(s->CurrentState, static_cast<uint32_t>(SERVICE_STOPPED));
  EXPECT_EQ(s->StateText, "$YTK0475");
  EXPECT_EQ(s->CheckResult, -1);
  EXPECT_TRUE(ytk::SameText(s->ImagePath, self)) << s->ImagePath;
  EXPECT_GT(sm.Services.size(), 1u);

  sm.LoadFromRegistry(0);
  s = Find(sm.Services, name_);
  ASSERT_NE(s, nullptr) << "listed by the registry walk";
  EXPECT_EQ(s->ServiceType, SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(s->StateText, "?");

  EXPECT_TRUE(sm.StopService(name_)) << "not running counts as stopped";
  EXPECT_FALSE(sm.StopService("YtkNoSuchService")) << "a missing service is no success";
  EXPECT_FALSE(sm.StartService("YtkNoSuchService"));

  ASSERT_TRUE(sm.StartService(name_)) << GetLastError();
  // The state is polled before listing, since a service just started may still be pending.
  ASSERT_EQ(WaitForState(svc_, SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
  sm.LoadFromSCM(0, 0);
  s = Find(sm.Services, name_);
  ASSERT_NE(s, nullptr) << "among the active services";
  EXPECT_EQ(s->StateText, "$YTK0884");
  sm.LoadFromSCM(0, 1);
  EXPECT_EQ(Find(sm.Services, name_), nullptr) << "not among the inactive ones";

  EXPECT_TRUE(sm.StopService(name_));
  EXPECT_EQ(WaitForState(svc_, SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));

  EXPECT_TRUE(sm.SetStartType(name_, SERVICE_DISABLED));
  EXPECT_EQ(sm.GetStartType(name_), SERVICE_DISABLED);
  EXPECT_TRUE(sm.SetStartType(name_, SERVICE_DEMAND_START));
  EXPECT_EQ(sm.GetDisplayName(name_), "Ytk Test Service");
  // An indirect display name, resolved from the resource DLL built beside this program.
  std::string dll = self.substr(0, self.find_last_of("\\/") + 1) + "ytkstrings.dll";
  ASSERT_TRUE(ytktest::FileExists(dll)) << dll;
  {
    ytk::TRegistry reg;
    reg.SetRootKey(ytk::kHkeyLocalMachine);
    // Opened without creating: the key must already be there from CreateServiceA. Writing the
    // value directly bypasses the manager, which then has to read it afresh.
    ASSERT_TRUE(reg.OpenKey(kServicesKey + name_, false));
    reg.WriteString("DisplayName", "@" + dll + ",-101");
  }
  EXPECT_EQ(sm.GetDisplayName(name_), "Ytk Resource Service Name");

  EXPECT_TRUE(sm.DeleteService(name_));
  ::CloseServiceHandle(svc_);
  // Cleared so that TearDown does not use the closed handle.
  svc_ = nullptr;
  // A stopped service's process may still be ending and hold its status handle for a moment
  // on a loaded machine; the manager removes the service once it has gone.
  for (int i = 0; i < 200; ++i) {  // up to 20 s
    sm.LoadFromSCM(0, 2);
    if (!Find(sm.Services, name_)) break;
    Sleep(100);
  }
  EXPECT_EQ(Find(sm.Services, name_), nullptr) << "gone once the last handle closed";
}

// A service named with a character the ANSI page lacks, its image in a folder so named, beside a
// twin the best fit would name: listed with both names exact, started, stopped and deleted by
// its own name, and the twin never touched.
TEST_F(ServicesWin, ServiceOutsideThePageIsListedAndActedOnByItsOwnName) {
  ytktest::TempDir dir;
  // The letter U+014D is an o with a macron, which a best-fit conversion turns into a plain o. Any
  // step through the ANSI page would thus land on the twin's folder or service.
  const std::wstring folder = ytk::NameToWide(dir.Path()) + L"\u014D\u014D\u014D", twinFolder = ytk::NameToWide(dir.Path()) + L"ooo";
  const std::wstring wideName = ytk::NameToWide(name_) + L"\u014D", twinName = ytk::NameToWide(name_) + L"o";
  SC_HANDLE twin = nullptr;
  // Holds a reference, so it sees the handle assigned later, and it deletes the twin even when an
  // ASSERT leaves the test early.
  struct Cleanup {
    SC_HANDLE& h;
    ~Cleanup() {
      if (h) {
        ::DeleteService(h);
        ::CloseServiceHandle(h);
      }
    }
  } cleanTwin{twin};
  std::wstring images[2];
  const std::wstring folders[2] = {folder, twinFolder};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(CreateDirectoryW(folders[i].c_str(), nullptr));
    images[i] = folders[i] + L"\\svc.exe";
    ASSERT_TRUE(CopyFileW(ytk::NameToWide(ytktest::SelfPath()).c_str(), images[i].c_str(), FALSE));
  }
  const std::wstring command = L"\"" + images[0] + L"\" --child=service", twinCommand = L"\"" + images[1] + L"\" --child=service";
  svc_ = ::CreateServiceW(scm_, wideName.c_str(), L"Ytk \u014D Service", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                          SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, command.c_str(), nullptr, nullptr, nullptr,
                          nullptr, nullptr);
  ASSERT_NE(svc_, nullptr) << GetLastError();
  twin = ::CreateServiceW(scm_, twinName.c_str(), L"Ytk o Service", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                          SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, twinCommand.c_str(), nullptr, nullptr, nullptr,
                          nullptr, nullptr);
  ASSERT_NE(twin, nullptr) << GetLastError();

  const std::string name = ytk::NameFromWide(wideName), image = ytk::NameFromWide(images[0]);
  // The rest depends on the letter being written as an escape; where the page can hold it, the
  // test would prove nothing and stops here.
  ASSERT_EQ(name, name_ + "<U+014D>");
  ytk::TServiceManager sm;
  sm.LoadFromSCM(0, 2);
  const ytk::TServiceInfo* s = Find(sm.Services, name);
  ASSERT_NE(s, nullptr) << "listed by its own name";
  EXPECT_EQ(s->DisplayName, "Ytk <U+014D> Service");
  EXPECT_TRUE(ytk::SameText(s->ImagePath, image)) << s->ImagePath;
  const ytk::TServiceInfo* t = Find(sm.Services, name_ + "o");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(ytk::SameText(t->ImagePath, ytk::NameFromWide(images[1]))) << t->ImagePath;

  ASSERT_TRUE(sm.StartService(name)) << GetLastError();
  // svc_ was opened by the exact wide name, so a manager that started the twin instead would fail
  // this wait.
  EXPECT_EQ(WaitForState(svc_, SERVICE_RUNNING), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_TRUE(sm.StopService(name));
  EXPECT_EQ(WaitForState(svc_, SERVICE_STOPPED), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_TRUE(sm.DeleteService(name));
  ::CloseServiceHandle(svc_);
  svc_ = nullptr;
  for (int i = 0; i < 200; ++i) {
    sm.LoadFromSCM(0, 2);
    if (!Find(sm.Services, name)) break;
    Sleep(100);
  }
  EXPECT_EQ(Find(sm.Services, name), nullptr) << "deleted by its own name";
  t = Find(sm.Services, name_ + "o");
  ASSERT_NE(t, nullptr) << "the twin is kept";
  EXPECT_EQ(t->CurrentState, static_cast<uint32_t>(SERVICE_STOPPED)) << "and was never started";
}

TEST_F(ServicesWin, RegistryOnlyServiceIsHiddenFromTheManager) {
  {
    ytk::TRegistry reg;
    reg.SetRootKey(ytk::kHkeyLocalMachine);
    ASSERT_TRUE(reg.OpenKey(kServicesKey + regOnly_, true));
    reg.WriteExpandString("ImagePath", "C:\\ytk-nowhere\\hidden.exe");
    reg.WriteInteger("Type", SERVICE_WIN32_OWN_PROCESS);
  }
  ytk::TServiceManager sm;
  sm.LoadFromRegistry(0);
  EXPECT_NE(Find(sm.Services, regOnly_), nullptr);
  // A copy, because the next load replaces Services. A name in this list but not in the control
  // manager's marks a hidden service.
  ytk::TServiceArray fromRegistry = sm.Services;
  sm.LoadFromSCM(0, 2);
  EXPECT_EQ(Find(sm.Services, regOnly_), nullptr);
  EXPECT_FALSE(ytk::TServiceManager::NameInList(regOnly_, sm.Services));
  EXPECT_TRUE(ytk::TServiceManager::NameInList(regOnly_, fromRegistry));
  EXPECT_FALSE(sm.StopService(regOnly_));

  // A shared service host is never matched, whatever the list says.
  char sys[MAX_PATH] = {};
  GetSystemDirectoryA(sys, MAX_PATH);
  const std::string host = std::string(sys) + "\\svchost.exe";
  // A made-up entry that pairs the test's own key with the shared host's path: a plain path match
  // would delete the key.
  ytk::TServiceInfo fake;
  fake.Name = regOnly_;
  fake.ImagePath = host;
  sm.Services = {fake};
  sm.DeleteServiceKeysByFile(host);
  ytk::TRegistry reg;
  reg.SetRootKey(ytk::kHkeyLocalMachine);
  EXPECT_TRUE(reg.KeyExists(kServicesKey + regOnly_));

  // The walked list also holds the machine's real services, so the path deleted by must be one
  // that no installed service uses. Its changed case checks that the match ignores case.
  sm.Services = fromRegistry;
  sm.DeleteServiceKeysByFile("c:\\YTK-NOWHERE\\Hidden.exe");
  EXPECT_FALSE(reg.KeyExists(kServicesKey + regOnly_));
}

}  // namespace
