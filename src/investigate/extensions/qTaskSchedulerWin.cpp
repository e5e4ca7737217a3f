// The Task Scheduler 1.0 service and object on Windows.
#include <windows.h>

#include <initguid.h>
#include <mstask.h>

#include "core/text/qText.h"
#include "investigate/extensions/qTaskScheduler.h"

namespace ytk {

uint32_t StartTaskScheduler() {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!scm) return GetLastError();
  SC_HANDLE svc = OpenServiceW(scm, L"Schedule", SERVICE_START | SERVICE_QUERY_STATUS);
  const DWORD openError = svc ? 0 : GetLastError();
  CloseServiceHandle(scm);
  if (!svc) return openError;
  uint32_t r = 0;
  SERVICE_STATUS st{};
  if (!QueryServiceStatus(svc, &st)) {
    r = GetLastError();
  } else if (st.dwCurrentState != SERVICE_RUNNING && !StartServiceW(svc, 0, nullptr)) {
    r = GetLastError();
  }
  CloseServiceHandle(svc);
  return r;
}

namespace {

// A text the scheduler allocated, freed once read. Task names are names (the task is activated
// and deleted by exactly this one); the program and its parameters are texts that name files.
std::string TakeWide(LPWSTR w, bool name) {
  if (!w) return {};
  std::string s = name ? NameFromWide(w) : TextFromWide(w);
  CoTaskMemFree(w);
  return s;
}

class TWinTaskSchedulerApi : public TTaskSchedulerApi {
 public:
  ~TWinTaskSchedulerApi() override {
    if (scheduler_) scheduler_->Release();
  }
  uint32_t StartScheduler() override { return StartTaskScheduler(); }
  bool HasScheduler() const override { return scheduler_ != nullptr; }
  int32_t CreateScheduler() override {
    if (scheduler_) return 0;
    // The GUI thread's apartment is single-threaded; an earlier different choice is kept.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    void* p = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler, &p);
    if (SUCCEEDED(hr)) scheduler_ = static_cast<ITaskScheduler*>(p);
    return hr;
  }
  int32_t EnumJobs(std::vector<std::string>& names) override {
    names.clear();
    if (!scheduler_) return E_POINTER;
    IEnumWorkItems* items = nullptr;
    const HRESULT hr = scheduler_->Enum(&items);
    if (FAILED(hr) || !items) return FAILED(hr) ? hr : E_POINTER;
    LPWSTR* got = nullptr;
    ULONG fetched = 0;
    while (items->Next(1, &got, &fetched) == S_OK && fetched == 1 && got) {
      // Each name and the array holding it are the caller's to free.
      names.push_back(TakeWide(got[0], true));
      CoTaskMemFree(got);
      got = nullptr;
    }
    items->Release();
    return S_OK;
  }
  int32_t ActivateJob(const std::string& name, TV1JobFacts& facts) override {
    if (!scheduler_) return E_POINTER;
    const std::wstring w = NameToWide(name);
    IUnknown* unk = nullptr;
    HRESULT hr = scheduler_->Activate(w.c_str(), IID_ITask, &unk);
    if (FAILED(hr) || !unk) return FAILED(hr) ? hr : E_POINTER;
    ITask* task = static_cast<ITask*>(unk);
    LPWSTR text = nullptr;
    if (SUCCEEDED(task->GetApplicationName(&text))) facts.Application = TakeWide(text, true);
    text = nullptr;
    if (SUCCEEDED(task->GetParameters(&text))) facts.Parameters = TakeWide(text, false);
    HRESULT status = 0;
    if (SUCCEEDED(task->GetStatus(&status))) facts.Status = status;
    task->Release();
    return S_OK;
  }
  bool DeleteJob(const std::string& name) override {
    if (!scheduler_) return false;
    const std::wstring w = NameToWide(name);
    return scheduler_->Delete(w.c_str()) == S_OK;
  }

 private:
  ITaskScheduler* scheduler_ = nullptr;
};

}  // namespace

std::unique_ptr<TTaskSchedulerApi> PlatformTaskSchedulerApi() { return std::make_unique<TWinTaskSchedulerApi>(); }

}  // namespace ytk
