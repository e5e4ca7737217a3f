// What a host registers into the interpreter: classes, methods, properties and functions given
// by their declaration text together with a handler, and the units that hold them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pascal/Value.h"

namespace ytk::pas {

class Interpreter;

// State a class keeps per object (a string list's items, a find handle). It is destroyed when
// the script frees the object and, for every object still alive, when the run ends.
struct ObjectData {
  virtual ~ObjectData() = default;
};

class ScriptObject {
 public:
  ScriptObject(const ClassInfo* cls, uint64_t id) : cls_(cls), id_(id) {}
  const ClassInfo* Class() const { return cls_; }
  uint64_t Id() const { return id_; }
  bool Freed() const { return freed_; }
  ObjectData* Data() const { return data_.get(); }
  template <class T>
  T* DataAs() const { return dynamic_cast<T*>(data_.get()); }
  void SetData(std::unique_ptr<ObjectData> d) { data_ = std::move(d); }
  // Frees the state; the shell stays until the interpreter is cleared, so a stale reference
  // gives a script error instead of a dangling pointer.
  void Release() {
    freed_ = true;
    data_.reset();
  }

 private:
  const ClassInfo* cls_;
  uint64_t id_;
  bool freed_ = false;
  std::unique_ptr<ObjectData> data_;
};

struct ParamInfo {
  std::string name;
  TypeRef type;
  bool byRef = false;  // var parameter: the handler's write goes back to the caller
  bool hasDefault = false;
  Value defaultValue;
};

struct RoutineDecl {
  std::string name;
  std::string upper;
  bool isFunction = false;
  std::vector<ParamInfo> params;
  TypeRef result;
  size_t RequiredCount() const {
    size_t n = 0;
    while (n < params.size() && !params[n].hasDefault) ++n;
    return n;
  }
};

// What a handler receives. Arguments come converted to the declared parameter kinds (a dword
// parameter, being a variant, arrives as it was given), defaults filled in, in declaration
// order; writing args[i] of a var parameter changes the caller's variable. The result is
// converted to the declared result type; procedures' results are ignored.
// A handler reports a script error by throwing ScriptError (or any std::exception, whose
// what() becomes the message) and ends the run silently with SilentAbort.
struct HostCall {
  Interpreter& interp;
  ScriptObject* instance;   // the object of a method call; nullptr for a plain function
  const ClassInfo* cls;     // the object's class; nullptr for a plain function
  const std::string& name;  // the routine's name in upper case
  std::vector<Value>& args;
  Value& result;
};
using HostHandler = std::function<void(HostCall&)>;

struct HostFunction {
  RoutineDecl decl;
  HostHandler handler;
};

struct PropertyInfo {
  std::string name;
  std::vector<ParamInfo> index;  // indexed property (Strings[i], Values[name])
  TypeRef type;
  HostHandler getter;
  HostHandler setter;  // empty: read-only; the value to store arrives as the last argument
};

struct ClassInfo {
  std::string name;
  std::string upper;
  const ClassInfo* parent = nullptr;
  std::unordered_map<std::string, HostFunction> methods;    // by upper-case name
  std::unordered_map<std::string, PropertyInfo> properties;  // by upper-case name
  std::string defaultProperty;                               // upper-case name, may be empty
  std::function<std::unique_ptr<ObjectData>()> makeData;     // state of a new object

  bool InheritsFrom(const ClassInfo* c) const {
    for (const ClassInfo* p = this; p; p = p->parent)
      if (p == c) return true;
    return false;
  }
  const HostFunction* FindMethod(const std::string& upper) const;
  const PropertyInfo* FindProperty(const std::string& upper) const;
  const PropertyInfo* DefaultProperty() const;
};

struct Symbol {
  enum class Kind : uint8_t { Const, Type, Var, Func, Class };
  Kind kind = Kind::Const;
  std::string name;
  Value value;             // Const
  TypeRef type;            // Const, Type, Var
  int index = -1;          // Var: slot in the global frame
  std::shared_ptr<HostFunction> fn;
  const ClassInfo* cls = nullptr;
};

// A scope of registered names; lookups fall through to the parent (the standard unit), so a
// host registration shadows a standard routine of the same name.
class Unit {
 public:
  explicit Unit(const Unit* parent = nullptr) : parent_(parent) {}
  const Symbol* Find(const std::string& upper) const;
  const Symbol* FindLocal(const std::string& upper) const;
  Symbol& Put(const std::string& upper, Symbol s) { return symbols_[upper] = std::move(s); }
  ClassInfo* NewClass(const std::string& name, const ClassInfo* parent);
  // A type by name: built-in kinds, aliases and classes of this unit and its parents.
  TypeRef FindType(const std::string& name) const;
  void Clear() {
    symbols_.clear();
    classes_.clear();
  }
  const Unit* Parent() const { return parent_; }

 private:
  const Unit* parent_;
  std::unordered_map<std::string, Symbol> symbols_;
  std::vector<std::unique_ptr<ClassInfo>> classes_;
};

// Parses a registered declaration ("function Name(A, B : string; var C : integer = 0) : boolean")
// with its types looked up in Types. The texts are parsed once per process and cached.
bool ParseDeclarationText(std::string_view text, const Unit& types, RoutineDecl* out, std::string* error);

}  // namespace ytk::pas
