// The compiled form of a script: a tree whose names are already resolved to frame slots,
// script routines, host functions and classes.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pascal/HostApi.h"
#include "pascal/Value.h"

namespace ytk::pas {

struct Routine;

enum class NK : uint8_t {
  // expressions
  Const,       // val
  Var,         // level, index, type
  Call,        // routine; kids: arguments
  HostCall,    // host; kids: arguments
  Member,      // name; kids[0]: object (property or method without arguments)
  MethodCall,  // name; kids[0]: object, kids[1..]: arguments
  Index,       // kids[0]: base, kids[1]: index
  PropIndex,   // name; kids[0]: object, kids[1..]: index arguments
  Binary,      // op; kids[0], kids[1]
  AndThen,     // short-circuit and
  OrElse,      // short-circuit or
  Neg,
  Not,
  SetCons,     // kids: elements and Range nodes
  Range,       // kids[0]..kids[1]
  Is,          // cls; kids[0]
  As,          // cls; kids[0]
  Cast,        // type; kids[0]
  // statements
  Empty,
  Block,       // kids: statements
  Assign,      // kids[0]: target, kids[1]: value
  ExprStmt,    // kids[0]: call
  If,          // kids[0]: condition, kids[1]: then, kids[2]: else (optional)
  While,       // kids[0]: condition, kids[1]: body
  Repeat,      // kids[0]: condition, kids[1..]: body
  For,         // flag: downto; kids[0]: variable, kids[1]: from, kids[2]: to, kids[3]: body
  Case,        // kids[0]: selector, kids[1..]: CaseBranch; elseBody
  CaseBranch,  // labels: values (a range is two values with flag); kids[0]: statement
  With,        // level, index: hidden slot; kids[0]: object, kids[1]: body
  TryExcept,   // kids[0]: body, kids[1..]: Handler
  Handler,     // cls (nullptr: any); level/index: slot of E (-1: none); kids[0]: statement
  TryFinally,  // kids[0]: body, kids[1]: finally part
  Raise,       // kids[0]: exception (optional)
  Exit,        // kids[0]: result (optional); level/index: result slot
  Break,
  Continue,
};

struct CaseLabel {
  Value low;
  Value high;
  bool range = false;
};

struct Node {
  NK kind;
  Op op = Op::Add;
  bool flag = false;
  bool ref = false;  // Var: a var parameter, which names the caller's variable
  int row = 0;
  int col = 0;
  int level = 0;
  int index = -1;
  Value val;
  std::string name;  // members: upper case
  TypeRef type;
  Routine* routine = nullptr;
  const HostFunction* host = nullptr;
  const ClassInfo* cls = nullptr;
  std::vector<std::unique_ptr<Node>> kids;
  std::vector<CaseLabel> labels;
  std::unique_ptr<Node> elseBody;

  Node(NK k, int r, int c) : kind(k), row(r), col(c) {}
};
using NodePtr = std::unique_ptr<Node>;

struct Routine {
  RoutineDecl decl;
  int level = 1;         // frame level of its own parameters and locals
  int frameSize = 0;
  int resultSlot = -1;   // functions: slot of Result
  std::vector<TypeRef> slotTypes;
  NodePtr body;
  bool defined = false;
  int row = 0;
  int col = 0;
};

struct Program {
  std::vector<std::unique_ptr<Routine>> routines;
  Routine main;  // level 0: the global frame (host variables first), body: the main block
  int maxLevel = 0;
  std::vector<std::pair<int, Value>> globalInits;  // initialised global variables
  std::unordered_map<std::string, int> globalNames;  // upper name -> global slot (script vars)
};

}  // namespace ytk::pas
