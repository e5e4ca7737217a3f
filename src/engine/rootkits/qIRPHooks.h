// The driver dispatch-table check: for each driver object the rootkit base names, where each of
// its 28 request routines must lie (the kernel, the driver's own module, either, or anywhere),
// read through the main driver. It reports; it repairs nothing.
#pragma once

#include <string>

namespace ytk {

class TRootkitBase;

// Moves the text before the first ";" into Field and drops it with the ";" from Text; without
// ";" all of Text goes to Field and Text becomes empty.
void SplitFirstField(std::string& text, std::string& field);
// The mask as checked: trimmed, padded with "0" to 28 characters.
std::string PrepareIrpMask(const std::string& mask);
// False when the module is not loaded or the driver refuses the table.
bool CheckDriverIRP(const std::string& objectName, const std::string& moduleName, const std::string& mask);
// Every setting whose upper-cased name begins with "IRP0", in base order.
void SearchIRPHooks(const TRootkitBase& base);

}  // namespace ytk
