// The compiler: program text to a tree with every name resolved; errors as message and row:col.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pascal/Ast.h"
#include "pascal/HostApi.h"

namespace ytk::pas {

// Deepest nesting of statements and expressions the parser accepts: each level is a C++ call
// of the parser and later of the evaluator, so this bounds both stacks.
constexpr int kMaxParseDepth = 96;

struct CompileError {
  std::string message;
  int row = 0;
  int col = 0;
};

// Compiles Text. Names not declared by the script are looked up in Host (and its parents).
// HostVarTypes are the host variables, which take the first global slots in that order.
bool CompileProgram(std::string_view text, const Unit& host, const std::vector<TypeRef>& hostVarTypes,
                    Program* out, CompileError* error);

}  // namespace ytk::pas
