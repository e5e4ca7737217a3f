// The folders the program makes for its own work (stores, backups, unpacked copies), made and
// checked part by part so that a link planted on the way is refused, never written through.
#pragma once

#include <string>

namespace ytk {

struct TWorkPathCheck {
  enum class TWhy {
    kNone,       // made or found, every part a folder of its own
    kLink,       // a part is a link (junction, symbolic link) or leads elsewhere
    kNotFolder,  // a part is a file
    kOutside,    // the folder is not below the root, or names "." or ".." on the way
    kFailed,     // the root is not there, or a part could not be made or opened
  };
  TWhy Why = TWhy::kFailed;
  std::string Part;  // the part that was refused (the root or a folder of the chain)
  bool Ok() const { return Why == TWhy::kNone; }
};

// Makes Folder, a full path at or below Root, one part after the other below Root: each part
// made when missing, then opened without following a reparse point and refused when it is one,
// when it is no folder, or when the system's final path of the open folder is not the path of
// its parent's final path and its own name (so a link anywhere above shows too). Root is
// checked the same way; a root not made yet is made from the nearest part of it that exists. Natively: each part opened
// relative to its parent with O_NOFOLLOW; an empty Root stands for the current folder.
TWorkPathCheck MakeWorkPath(const std::string& root, const std::string& folder);

// The system's temporary folder, from the machine: the Windows folder's "Temp\" (GetWindowsDirectory),
// never the TEMP or TMP that the logged-on user's environment names. Natively: empty.
std::string MachineTempFolder();

}  // namespace ytk
