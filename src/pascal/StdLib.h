// The standard unit every interpreter falls back to: types, constants, routines and the
// classes TObject, TComponent, Exception, TStrings and TStringList.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pascal/HostApi.h"

namespace ytk::pas {

// The standard routines that act on the running interpreter's own state: its objects, its random
// generator and the exception being handled. The interpreter hands them in, so the library
// needs none of the interpreter's insides.
struct InterpreterRoutines {
  HostHandler freeInstance;  // TObject.Free and TObject.Destroy
  HostHandler freeAndNil;    // FreeAndNil(var Obj)
  HostHandler random;        // Random(Range = 0)
  HostHandler randomize;
  HostHandler exceptionMessage;
  HostHandler exceptionClassName;
};

// The standard unit with those routines. The interpreter builds it once per process and never
// changes it, so interpreters on any thread may share it.
std::unique_ptr<Unit> BuildStandardUnit(const InterpreterRoutines& routines);

struct ExceptionData : ObjectData {
  std::string message;
};

// The items of a TStrings/TStringList object. Hosts fill the lists scripts hand them through
// this (StringListOf), so sorting and duplicate rules hold for them too.
struct StringListData : ObjectData {
  enum Duplicates { kDupIgnore = 0, kDupAccept = 1, kDupError = 2 };
  std::vector<std::string> items;
  bool sorted = false;
  int duplicates = kDupIgnore;
  bool caseSensitive = false;
  char delimiter = ',';

  // Add honours Sorted and Duplicates; answers the index (an ignored duplicate: the existing
  // one's). Errors (dupError, list size limit) raise ScriptError.
  int Add(const std::string& s);
  void Insert(int64_t index, const std::string& s);
  void Delete(int64_t index);
  const std::string& Get(int64_t index) const;
  void Put(int64_t index, const std::string& s);
  int IndexOf(const std::string& s) const;
  int IndexOfName(const std::string& name) const;
  int Compare(const std::string& a, const std::string& b) const;
  void Sort();
  void SetSorted(bool v);
  std::string Text() const;  // every item followed by CR LF
  void SetText(std::string_view text);
  std::string DelimitedText(char delimiter) const;
  void SetDelimitedText(std::string_view text, char delimiter);
  std::string Name(int64_t index) const;
  std::string ValueOf(const std::string& name) const;
  void SetValueOf(const std::string& name, const std::string& value);
};

// The item list of a TStrings object; nullptr for nil, a freed object or another class.
StringListData* StringListOf(const Value& v);

}  // namespace ytk::pas
