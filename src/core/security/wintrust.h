// Whether Windows vouches for a file: its hash in a system catalogue, or a signature the trust
// provider accepts.
#pragma once

#include <cstdint>
#include <string>

namespace ytk {

// Level used when a caller asks for -1; set from the start-up parameter "WinTrustLevel".
extern int32_t WinTrustLevel;

// Binds the trust library once; true when all its entry points are there.
bool WinTrustAvailable();
// Level 0: False. Level 1: a system catalogue lists the file's hash. Level 2 and above:
// WinVerifyTrust (generic verify, no UI, no revocation check) as a catalogue member when a
// catalogue lists it, else on its embedded signature. -1 means WinTrustLevel. Handle, when not
// null, is the file's open Windows handle (read access, synchronous): the hash and the
// signature are read through it and the name only names it to the trust provider.
bool CheckFileInCatalog(const std::string& fileName, int32_t level, void* handle = nullptr);
// Calls of WinVerifyTrust made by this process, for the tests of the levels.
uint64_t WinVerifyTrustCallCount();

}  // namespace ytk
