// The current user's SID from the thread's or the process's access token.
#include <windows.h>

#include <vector>

#include "core/text/qText.h"
#include "core/security/qUserSID.h"

namespace ytk {

namespace {

// A TOKEN_USER holds one SID of at most 68 bytes; the system answers far less than this.
constexpr DWORD kMaxTokenUserBytes = 1023;

bool TokenUserSidText(HANDLE token, std::string& text) {
  DWORD need = 0;
  if (GetTokenInformation(token, TokenUser, nullptr, 0, &need) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return false;
  if (need == 0 || need > kMaxTokenUserBytes) return false;
  std::vector<unsigned char> block(need, 0);
  if (!GetTokenInformation(token, TokenUser, block.data(), need, &need)) return false;
  PSID sid = reinterpret_cast<TOKEN_USER*>(block.data())->User.Sid;
  if (!IsValidSid(sid)) return false;
  return SidToText(ByteView(sid, GetLengthSid(sid)), text);
}

}  // namespace

std::string TokenCurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    if (GetLastError() != ERROR_NO_TOKEN || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
      return {};
  }
  std::string text;
  bool ok = TokenUserSidText(token, text);
  CloseHandle(token);
  return ok ? AnsiUpperCase(Trim(text)) : std::string();
}

}  // namespace ytk
