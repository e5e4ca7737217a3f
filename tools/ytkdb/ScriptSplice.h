// The shared code of the shipped scripts: a line "{$USE NAME}" of a script source stands for the
// text of common/NAME.pas beside the manifests, put in its place when the base is built, so that
// every stored script is whole by itself. To the interpreter the line is a comment, and a built
// script holds none.
#pragma once

#include <functional>
#include <string>

namespace ytkdb {

// Reads the shared file Name ("locked" for common/locked.pas) into Text; false with Why.
using SharedCodeReader = std::function<bool(const std::string& name, std::string& text, std::string* why)>;

// Source with each "{$USE NAME}" line replaced by that shared file's text. A shared file may use
// others; each one comes in once, at its first use. NAME is lower-case letters, digits and "_".
// False with Error ("line N: why", N a line of Source) on a malformed directive or a file that
// cannot be read.
bool SpliceSharedCode(const std::string& source, const SharedCodeReader& read, std::string& out, std::string* error);

}  // namespace ytkdb
