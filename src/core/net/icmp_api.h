// ICMP echo ("ping") of one IPv4 address through ICMP.DLL, bound around every ping.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace ytk {

// The reply buffer a caller passes: the system's echo-reply record, then room for the echo.
constexpr size_t kIcmpReplyBytes = 284;
using TIcmpReply = uint8_t[kIcmpReplyBytes];

// The echo-reply record as a 64-bit process receives it (40 bytes: the data pointer and the
// options' pointer are 8 bytes wide, so the 32-bit offsets after them do not hold).
constexpr size_t kIcmpReplyAddress = 0;   // u32, network order
constexpr size_t kIcmpReplyStatus = 4;    // u32, 0 = success
constexpr size_t kIcmpReplyTripMs = 8;    // u32
constexpr size_t kIcmpReplyDataSize = 12; // u16
constexpr size_t kIcmpReplyData = 16;     // pointer to the echoed bytes inside the buffer
constexpr size_t kIcmpReplyRecordBytes = 40;

inline uint32_t IcmpReplyU32(const TIcmpReply& reply, size_t off) {
  uint32_t v = 0;
  std::memcpy(&v, reply + off, sizeof v);
  return v;
}

// The 32-byte payload: the text and its closing NUL.
constexpr char kIcmpPayload[] = "PING TEST DATA 0123456789ABCDEF";
static_assert(sizeof(kIcmpPayload) == 32);

bool LoadIcmpApi();
bool UnloadIcmpApi();
// One echo of a dotted IPv4 address; True when one reply with status 0 arrived. Reply holds what
// the system wrote (status 0xFFFFFFFF when nothing was written).
bool Ping(const std::string& address, uint32_t timeoutMs, TIcmpReply& reply);

}  // namespace ytk
