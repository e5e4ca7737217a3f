// The engine set-up of a thread: the one module that knows every engine object, so the engine
// context (engine/qAVKernel.h) and the modules that use it need none of the others' headers.
// It also owns the process's removal settings (engine/qRemovalSettings.h).
#pragma once

#include <cstdint>
#include <string>

namespace ytk {

// Fills the calling thread's context with every engine object, in the order their dependencies
// need: the bases, the driver front-ends of the edition (0 normal: the main, rootkit and
// boot-cleaner drivers sharing one driver-image base and the self-guard; 1 partner: the
// partner's drivers, no base; any other: none), the unpacker with its code libraries, the
// dictionary of LanguageCode (upper-cased and trimmed; it also becomes the process's language)
// and the empty lists. Loads nothing else: each base is loaded by its user. Called once per
// thread, after BaseFolder is set; a second call replaces the objects.
void InitThreadKernel(const std::string& languageCode, uint8_t editionMode);
// What the main window's close releases early: the main driver is unloaded and uninstalled, the
// deleted-files list emptied and the signature database freed (Antivirus is null afterwards).
// The other objects live until the thread ends.
void ReleaseKernelAtClose();

}  // namespace ytk
