// Objects read as an administrator's where Wine keeps no access list: it answers every file and
// folder with one made from the Unix mode, owned by the logged-on user and granting that user
// full control, whatever SetNamedSecurityInfo was given; what others may (Everyone) follows the
// Unix permissions for others, which it does set.
#pragma once

#include <windows.h>

#include <sddl.h>

#include <string>

#include "core/files/qObjectAccess.h"
#include "core/text/qText.h"

namespace ytktest {

// The SID of the user this process runs as, as text.
inline std::string ProcessUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
  alignas(8) BYTE buf[512];
  DWORD n = 0;
  std::string sid;
  if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &n)) {
    LPSTR text = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &text)) {
      sid = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return sid;
}

// The security as read by the program's own reader, with the user Wine names as owner and
// holder standing for the Administrators, as on a folder an administrator made. Everything
// else stays as read: a folder the test opens to Everyone reads open, a missing file missing.
// With Links, a link or junction reads so too (one the system made); without, it stays the
// user's, who planted it.
inline ytk::TObjectSecurity AdminOwnedSecurityOf(const std::string& name, bool links) {
  static const std::string user = ProcessUserSid();
  ytk::TObjectSecurity s = ytk::ReadObjectSecurity(name);
  const DWORD attributes = GetFileAttributesW(ytk::NameToWide(name).c_str());
  const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (user.empty() || (link && !links)) return s;
  if (ytk::SameText(s.Owner, user)) s.Owner = "S-1-5-32-544";
  for (ytk::TAccessEntry& e : s.Entries)
    if (ytk::SameText(e.Sid, user)) e.Sid = "S-1-5-32-544";
  return s;
}
inline ytk::TObjectSecurity AdminOwnedSecurity(const std::string& name) { return AdminOwnedSecurityOf(name, false); }
// Links and junctions as the system's own.
inline ytk::TObjectSecurity AdminOwnedSecurityLinksToo(const std::string& name) {
  return AdminOwnedSecurityOf(name, true);
}

}  // namespace ytktest
