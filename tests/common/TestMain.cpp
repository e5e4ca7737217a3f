// The main of every test program: child roles first, then GoogleTest.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ytktest {
int RunChildRoleIfAsked(int argc, char** argv, bool& ran);
}

int main(int argc, char** argv) {
#ifdef _WIN32
  // Libraries load from the system folder only, as in the program (WinMain), so the tests see
  // the search order the product has.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // A crash must end the program, not wait on a dialog nobody sees.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#endif
  bool ran = false;
  int rc = ytktest::RunChildRoleIfAsked(argc, argv, ran);
  if (ran) return rc;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
