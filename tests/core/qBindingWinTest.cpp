// Run-time binding of the service-control and native functions.
#include "core/qBinding.h"

#include <winioctl.h>

#include <gtest/gtest.h>

namespace ytk {
namespace {

TEST(Binding, CtlCodeFormula) {
  EXPECT_EQ(CtlCode(0x22, 0x800, 0, 0), 0x00222000u);  // FILE_DEVICE_UNKNOWN, METHOD_BUFFERED
  EXPECT_EQ(CtlCode(0x22, 0x801, 3, 3), 0x0022E007u);
  EXPECT_EQ(CtlCode(FILE_DEVICE_DISK, 0x12, METHOD_OUT_DIRECT, FILE_READ_ACCESS),
            static_cast<uint32_t>(CTL_CODE(FILE_DEVICE_DISK, 0x12, METHOD_OUT_DIRECT, FILE_READ_ACCESS)));
  EXPECT_TRUE(IsWindowsNT());
}

TEST(Binding, ServiceControlFunctionsAreBoundOnceAndWork) {
  ASSERT_TRUE(BindServiceControlApi());
  ASSERT_NE(OpenSCManagerA, nullptr);
  EXPECT_NE(DeleteService, nullptr);
  EXPECT_NE(ControlService, nullptr);
  OpenSCManagerAFn first = OpenSCManagerA;
  EXPECT_TRUE(BindServiceControlApi());
  EXPECT_EQ(OpenSCManagerA, first);
  // The bound pointers are the real functions: the manager opens.
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
  ASSERT_NE(scm, nullptr);
  SC_HANDLE none = OpenServiceA(scm, "ytk-no-such-service", SERVICE_QUERY_STATUS);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_TRUE(CloseServiceHandle(scm));
}

TEST(Binding, NativeFunctionsAndDriverWrappers) {
  ASSERT_TRUE(BindNtdllApi());
  EXPECT_NE(NtQueryInformationProcess, nullptr);
  EXPECT_NE(ZwQueryKey, nullptr);
  // 64-bit prototypes: the basic information of our own process names our process id.
  PROCESS_BASIC_INFORMATION pbi{};
  ULONG len = 0;
  ASSERT_EQ(NtQueryInformationProcess(GetCurrentProcess(), 0, &pbi, sizeof pbi, &len), 0);
  EXPECT_EQ(len, sizeof pbi);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pbi.UniqueProcessId), static_cast<uintptr_t>(GetCurrentProcessId()));
  // Nothing to load: some failure status, never success, and never the "missing" answer.
  wchar_t name[] = L"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ytk-no-such-driver";
  UNICODE_STRING key;
  key.Buffer = name;
  key.Length = static_cast<USHORT>(wcslen(name) * sizeof(wchar_t));
  key.MaximumLength = static_cast<USHORT>(key.Length + sizeof(wchar_t));
  NTSTATUS st = LoadDriverNT(&key);
  EXPECT_LT(st, 0);
  EXPECT_NE(st, 1);
  st = UnloadDriverNT(&key);
  EXPECT_LT(st, 0);
}

TEST(Binding, ThreadLocaleAndAffinity) {
  LCID before = GetThreadLocale();
  SetThreadLocaleNT(0x0419);  // Russian
  EXPECT_EQ(GetThreadLocale(), 0x0419u);
  SetThreadLocaleNT(before);
  EXPECT_EQ(GetThreadLocale(), before);

  DWORD_PTR processMask = 0, systemMask = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
  EXPECT_NE(SetProcessAffinityMaskNT(GetCurrentProcess(), processMask), 0);
  EXPECT_EQ(SetProcessAffinityMaskNT(GetCurrentProcess(), 0), 0);  // an empty mask is refused
}

}  // namespace
}  // namespace ytk
