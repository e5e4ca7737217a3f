// The system-check report's sections over the extension and task lists.
#pragma once

#include <memory>

#include "investigate/frame/qReportSection.h"

namespace ytk {

// The section of the browser, Explorer and print extensions, scheduled tasks, downloaded
// program files, control-panel applets and protocols; null for any other section.
std::unique_ptr<TReportSection> NewExtensionReportSection(TSysCheckSection id);

}  // namespace ytk
