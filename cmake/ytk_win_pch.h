// What the Windows-only product sources start with, precompiled once for the Windows tree
// (ytk_win_precompiled in ytk.cmake). Only windows.h: a change to one of our headers must not
// rebuild every Windows source, and GCC 12 loses the system-header status of the C++ standard
// headers in a precompiled header, which lets its false -Warray-bounds findings in inlined
// string code through.
#include <windows.h>
