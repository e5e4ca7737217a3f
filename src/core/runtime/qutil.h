// The local time, time texts and the Cyrillic OEM page. Paths and folders are core/files/qFileNames.h,
// the registry's root keys core/registry/qRootKey.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace ytk {

// The local date and time now, broken down (tm_year counts from 1900, tm_mon from 0).
std::tm LocalTimeNow();
// The local date and time now as the system stores dates: days since 1899-12-30, the time of
// day as the fraction, to the millisecond.
double LocalDateTimeNow();

// "HH:MM:SS" (hours not wrapped at 24, at least two digits each), with WithMs ".mmm" after it.
std::string MillisecondsToTimeStr(int64_t ms, bool withMs);

// Windows-1251 text as code page 866 (OEM Cyrillic), byte for byte; characters 866 lacks become
// a look-alike or "?".
std::string Win1251ToCP866(std::string_view text);

}  // namespace ytk
