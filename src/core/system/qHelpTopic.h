// Opening the help file of the current language, which lies beside the program.
#pragma once

#include <string>

namespace ytk {

// Opens the help of the current language (Windows only; nothing happens without hhctrl.ocx).
void ShowHelpTopic(const std::string& topic);

}  // namespace ytk
