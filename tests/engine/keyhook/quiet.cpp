// Test library that imports nothing of the keyboard or of windows.
#include <windows.h>

extern "C" __declspec(dllexport) DWORD QuietTicks() { return GetTickCount(); }
