// The headers that the Windows-only product sources start with, precompiled once for the Windows
// tree (ytk_win_precompiled in ytk.cmake). Only system headers: a change to one of ours must not
// rebuild every Windows source.
#include <windows.h>
// The calling-convention macro would hide the interpreter's namespace; nothing here uses it.
#undef pascal

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
