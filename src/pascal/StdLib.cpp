// The standard unit: string, conversion, date, math, file-name and list routines, the
// message-box enumerations, and the standard classes.
#include "pascal/StdLib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/files/qFileIO.h"
#include "core/files/qFileNames.h"
#include "core/runtime/qutil.h"
#include "core/text/qHex.h"
#include "core/files/qNameStream.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"

namespace ytk::pas {

namespace {

// Widest field a Format specifier may ask for; a hostile "%999999999d" must not allocate.
constexpr int64_t kMaxFormatWidth = 4096;

using H = HostCall;

// Shorthand for reading an integer argument; results stay 64 bits wide, so handlers range-check
// before narrowing to int or size_t.
int64_t I(const Value& v) { return v.AsInt(); }

// Registers one global routine. The Pascal heading in decl supplies its name, parameters and
// defaults, so the script sees exactly what that text says.
void Fn(Unit& u, const char* decl, HostHandler h) {
  auto f = std::make_shared<HostFunction>();
  std::string err;
  // The heading is resolved against u itself, so the types it names must already be registered. A
  // heading that does not parse is a mistake in this source, hence logic_error and not a
  // ScriptError.
  if (!ParseDeclarationText(decl, u, &f->decl, &err)) throw std::logic_error(std::string("standard unit: ") + decl + ": " + err);
  f->handler = std::move(h);
  Symbol s;
  s.kind = Symbol::Kind::Func;
  s.name = f->decl.name;
  s.fn = std::move(f);
  // The key is copied out first because s is moved in the Put call, and C++ does not fix the order
  // in which arguments are evaluated.
  std::string up = s.fn->decl.upper;
  u.Put(up, std::move(s));
}

// Like Fn, but files the routine in the class's own method table. A second heading with the same
// name in the same class replaces the first, so there are no overloads.
void Method(Unit& u, ClassInfo* c, const char* decl, HostHandler h) {
  HostFunction f;
  std::string err;
  if (!ParseDeclarationText(decl, u, &f.decl, &err)) throw std::logic_error(std::string("standard unit: ") + decl + ": " + err);
  f.handler = std::move(h);
  std::string up = f.decl.upper;
  c->methods[up] = std::move(f);
}

// Registers a property through handlers. Index values come first in args and the value being
// assigned comes last: for Strings[2] := 'x' the setter finds 2 in args[0] and 'x' in args[1].
// Leaving out set leaves the setter empty, as for Count and Names.
void Prop(Unit& u, ClassInfo* c, const char* name, const char* type, std::vector<std::pair<const char*, const char*>> index,
          HostHandler get, HostHandler set = nullptr) {
  PropertyInfo p;
  p.name = name;
  p.type = u.FindType(type);
  for (auto& ix : index) {
    ParamInfo pi;
    pi.name = ix.first;
    pi.type = u.FindType(ix.second);
    p.index.push_back(std::move(pi));
  }
  p.getter = std::move(get);
  p.setter = std::move(set);
  c->properties[AnsiUpperCase(name)] = std::move(p);
}

// Answers the new type for the caller to refine while the unit is being built.
TypeInfo& Type(Unit& u, const char* name, TypeKind k) {
  auto t = std::make_shared<TypeInfo>();
  t->kind = k;
  t->name = name;
  Symbol s;
  s.kind = Symbol::Kind::Type;
  s.name = name;
  s.type = t;
  u.Put(AnsiUpperCase(name), std::move(s));
  // The reference outlives the local t because the symbol just stored shares the same TypeInfo;
  // changes the caller makes through it are therefore seen by the unit.
  return *t;
}

void Const(Unit& u, const char* name, Value v) {
  Symbol s;
  s.kind = Symbol::Kind::Const;
  s.name = name;
  s.value = std::move(v);
  u.Put(AnsiUpperCase(name), std::move(s));
}

// The name is put into the unit before the class has any methods, so that a method heading can
// mention its own class, as AddStrings does with TStrings.
ClassInfo* Class(Unit& u, const char* name, const ClassInfo* parent) {
  ClassInfo* c = u.NewClass(name, parent);
  Symbol s;
  s.kind = Symbol::Kind::Class;
  s.name = name;
  s.cls = c;
  u.Put(c->upper, std::move(s));
  return c;
}

StringListData& ListOf(H& c) {
  // Handlers reach the list through here, so an instance without string list data ends in a script
  // exception and not in a null pointer access.
  StringListData* d = c.instance ? c.instance->DataAs<StringListData>() : nullptr;
  if (!d) throw ScriptError("Invalid class typecast: the object is not a string list", "EInvalidCast");
  return *d;
}

ScriptError ListError(const std::string& m) { return ScriptError(m, "EStringListError"); }

std::string Repeat(char ch, int64_t n) {
  // A zero or negative count gives an empty string; the size limit is tested before the memory is
  // requested.
  if (n <= 0) return std::string();
  CheckStringSize(static_cast<uint64_t>(n));
  return std::string(static_cast<size_t>(n), ch);
}

// Copy(S, Index, Count) with the usual clamping: Index below 1 counts as 1.
std::string CopyText(const std::string& s, int64_t index, int64_t count) {
  // Count is not shortened when Index is raised: Copy('abcdef', -5, 3) becomes index 1 and gives
  // 'abc'.
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<uint64_t>(index) > s.size()) return std::string();
  uint64_t start = static_cast<uint64_t>(index - 1);
  // Comparing Count with what remains avoids adding Index and Count, which could overflow.
  // Copy('hello', 4) has start 3 and the default count 2147483647, so n is min(2147483647, 2) = 2
  // and the result is 'lo'.
  uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), s.size() - start);
  return s.substr(static_cast<size_t>(start), static_cast<size_t>(n));
}

// One pass from left to right. Inserted text is not searched again, so replacing 'a' by 'aa' in
// 'aaa' ends after three hits with six letters.
std::string ReplaceText(const std::string& s, const std::string& from, const std::string& to, bool all, bool ignoreCase) {
  // An empty pattern would match at every position without moving pos forward, so the text is
  // returned as it is.
  if (from.empty()) return s;
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t hit = ignoreCase ? PosText(from, s, pos) : PosStr(from, s, pos);
    if (hit == std::string::npos) break;
    // The size is checked before each append, since a short pattern with a long replacement can
    // multiply the length of the text.
    CheckStringSize(uint64_t{out.size()} + (hit - pos) + to.size());
    out.append(s, pos, hit - pos);
    out += to;
    pos = hit + from.size();
    if (!all) break;
  }
  CheckStringSize(uint64_t{out.size()} + (s.size() - pos));
  // Appends what follows the last hit; with no hit pos is still 0 and this copies the whole
  // string.
  out.append(s, pos, std::string::npos);
  return out;
}

// Padded to at most 32 digits, whatever the script asks.
std::string PaddedHexText(uint64_t v, int64_t digits) {
  // Format passes -1 when no precision was given, which becomes 0 here. Clamping while the count
  // is still 64 bits wide keeps a huge one from wrapping in the cast to int.
  return HexText(v, static_cast<int>(std::clamp<int64_t>(digits, 0, 32)));
}

size_t LastPathDelimiter(const std::string& s) {
  // Backslash and colon are the only delimiters. A forward slash counts as part of the name, so
  // 'C:\a/b.txt' has the file name 'a/b.txt'.
  size_t p = s.find_last_of("\\:");
  return p;
}

std::string ExtractFilePathText(const std::string& s) {
  size_t p = LastPathDelimiter(s);
  // The delimiter stays with the path, so path plus file name gives the input back: 'C:\dir\a.txt'
  // splits into 'C:\dir\' and 'a.txt'.
  return p == std::string::npos ? std::string() : s.substr(0, p + 1);
}

std::string ExtractFileNameText(const std::string& s) {
  size_t p = LastPathDelimiter(s);
  return p == std::string::npos ? s : s.substr(p + 1);
}

std::string ExtractFileExtText(const std::string& s) {
  // Searching for dots and delimiters together finds whichever comes last, so a dot in a folder
  // name does not count: 'C:\a.b\c' has no extension, while 'x.tar.gz' has '.gz'.
  size_t p = s.find_last_of(".\\:");
  return p != std::string::npos && s[p] == '.' ? s.substr(p) : std::string();
}

// Expands specifiers of the form %[index:][-][width][.precision]letter. argi is the next argument
// to use; an index moves it and later specifiers go on from there, so '%1:s %s' takes arguments 1
// and 2, counted from 0. Arguments left over are ignored, missing ones raise EConvertError.
std::string FormatText(const std::string& fmt, const std::vector<Value>& args) {
  std::string out;
  size_t argi = 0;
  auto bad = [&]() { return ScriptError("Format '" + fmt + "' invalid or incompatible with argument", "EConvertError"); };
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= fmt.size()) throw bad();
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    int64_t width = -1, prec = -1;
    // Reads a run of digits, or for '*' the next argument. When neither is present *v keeps its
    // value, so the caller's preset (-1 for not given) tells the cases apart.
    auto number = [&](int64_t* v) {
      if (i < fmt.size() && fmt[i] == '*') {
        if (argi >= args.size()) throw bad();
        *v = args[argi++].AsInt();
        ++i;
        return;
      }
      if (i >= fmt.size() || fmt[i] < '0' || fmt[i] > '9') return;
      int64_t n = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        // Stops growing at 4097, one above the limit: a long run of digits cannot overflow, yet
        // still fails the width and precision test below.
        n = std::min<int64_t>(n * 10 + (fmt[i] - '0'), kMaxFormatWidth + 1);
        ++i;
      }
      *v = n;
    };
    // An argument index "n:" is digits only; a '*' is the width or precision taken from the
    // next argument.
    size_t save = i;
    int64_t idx = -1;
    // The test for a digit keeps number() from taking a '*' here, which would use up an argument
    // that belongs to the width.
    if (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') number(&idx);
    if (i < fmt.size() && fmt[i] == ':' && idx >= 0) {
      argi = static_cast<size_t>(idx);
      ++i;
    } else {
      // The digits were not followed by a colon, so they are the width: go back and let them be
      // read again after the optional '-'.
      i = save;
    }
    if (i < fmt.size() && fmt[i] == '-') {
      left = true;
      ++i;
    }
    number(&width);
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      // A dot without digits means precision 0, not the default: '%.f' prints no decimals, while
      // '%f' prints two.
      prec = 0;
      number(&prec);
    }
    // Checked before any padding is built. Negative numbers can only come from '*' and pass: a
    // negative width pads nothing and a negative precision counts as not given.
    if (width > kMaxFormatWidth || prec > kMaxFormatWidth) throw bad();
    if (i >= fmt.size() || argi >= args.size()) throw bad();
    // Setting this bit turns an ASCII capital into its small letter, so '%D' and '%d' are the
    // same.
    char t = static_cast<char>(fmt[i] | 0x20);
    const Value& a = args[argi++];
    std::string piece;
    switch (t) {
      case 'd':
      case 'u': {
        if (!(a.Kind() == VKind::Integer || a.Kind() == VKind::Boolean)) throw bad();
        int64_t v = a.AsInt();
        // Negative values keep only their low 32 bits for 'u', so -1 prints as 4294967295.
        if (t == 'u' && v < 0) v = static_cast<int64_t>(static_cast<uint32_t>(v));
        bool neg = v < 0;
        piece = std::to_string(v);
        // The sign is set aside while zeros are added and put back afterwards: '%.5d' with -42
        // goes from '42' to '00042' to '-00042'.
        if (neg) piece.erase(0, 1);
        while (prec > 0 && static_cast<int64_t>(piece.size()) < prec) piece.insert(piece.begin(), '0');
        if (neg) piece.insert(piece.begin(), '-');
        break;
      }
      case 'x':
        if (a.Kind() != VKind::Integer) throw bad();
        piece = PaddedHexText(static_cast<uint64_t>(a.RawInt()), prec);
        break;
      case 's':
        piece = a.AsString();
        // For text the precision is a maximum length: '%.3s' with 'abcdef' gives 'abc', and '%.0s'
        // gives an empty string.
        if (prec >= 0 && static_cast<uint64_t>(prec) < piece.size()) piece.resize(static_cast<size_t>(prec));
        break;
      case 'f':
      case 'n':
      case 'e':
      case 'g': {
        if (!a.IsNumeric()) throw bad();
        double d = a.AsDouble();
        int p = static_cast<int>(std::min<int64_t>(prec, kMaxFormatWidth));
        // Without a precision 'f' and 'n' use 2 decimals, whereas 'e' and 'g' below use 15.
        if (t == 'f' || t == 'n') piece = FormatFloatFixed(d, prec < 0 ? 2 : p, t == 'n');
        else if (t == 'e') piece = FormatFloatScientific(d, prec < 0 ? 15 : std::min(p, 60), 3, true);
        else piece = FormatDouble(d, prec < 0 ? 15 : p);
        break;
      }
      default: throw bad();
    }
    // Width is a minimum and never cuts. Padding comes after precision has been applied, so
    // '%-6d|' with 42 gives '42', four blanks and the bar.
    if (width > 0 && static_cast<int64_t>(piece.size()) < width) {
      std::string pad(static_cast<size_t>(width) - piece.size(), ' ');
      piece = left ? piece + pad : pad + piece;
    }
    CheckStringSize(uint64_t{out.size()} + piece.size());
    out += piece;
  }
  return out;
}

// The items of an array or set become the arguments, an unassigned value means none, and any other
// single value stands as a list of one.
std::vector<Value> ArgList(const Value& v) {
  if (v.Kind() == VKind::Array || v.Kind() == VKind::Set) return v.Items()->items;
  if (v.IsUnassigned()) return {};
  return {v};
}

double NowValue() { return LocalDateTimeNow(); }

// Inc, Dec, Succ and Pred: a character steps through the character codes, anything else as an
// integer.
Value OrdinalStep(const Value& v, int64_t n) {
  if (v.IsString() && v.RawString().size() == 1) {
    // Adding in unsigned arithmetic lets any step wrap without C++ overflow, and the mask then
    // keeps the result one byte: 255 plus 1 is character 0, 'a' plus 1 is 'b'. A single digit
    // counts as a character too, so '9' steps to ':'.
    uint64_t code = static_cast<unsigned char>(v.RawString()[0]) + static_cast<uint64_t>(n);
    return Value(std::string(1, static_cast<char>(code & 0xFF)));
  }
  return BinaryOp(Op::Add, Value(v.AsInt()), Value(n));
}

// Turns results C++ would pass on silently into a script exception, such as the NaN of Sqrt(-1) or
// the infinity of Exp(1000).
double CheckedFloat(double d) {
  if (std::isnan(d) || std::isinf(d)) throw ScriptError("Invalid floating point operation", "EInvalidOp");
  return d;
}

// Has to be the first step of every routine that opens a file, before the name is used; the
// permission comes from the limits of the current run.
void CheckFileAccess() {
  if (!CurrentLimits().allowFiles) throw ScriptError("File access is disabled for this run", "EFOpenError");
}

// Parameters declared string are read with RawString, while Variant ones go through Kind or
// AsString first; a changed heading needs its handler changed to match. Character positions are
// 1-based for the script and 0 means not found, so handlers convert from and to C++ offsets.
void AddStringFunctions(Unit& u) {
  // Arrays and sets answer their number of items; any other value is turned into text and the
  // length of that is returned.
  Fn(u, "function Length(S: Variant): Integer", [](H& c) {
    const Value& v = c.args[0];
    if (v.Kind() == VKind::Array || v.Kind() == VKind::Set) c.result = Value(static_cast<int64_t>(v.Items()->items.size()));
    else c.result = Value(static_cast<int64_t>(v.AsString().size()));
  });
  Fn(u, "function Copy(S: string; Index: Integer; Count: Integer = 2147483647): string",
     [](H& c) { c.result = CopyText(c.args[0].RawString(), I(c.args[1]), I(c.args[2])); });
  Fn(u, "function Pos(SubStr, S: string): Integer", [](H& c) {
    size_t p = PosStr(c.args[0].RawString(), c.args[1].RawString());
    c.result = Value(p == std::string::npos ? int64_t{0} : static_cast<int64_t>(p) + 1);
  });
  Fn(u, "function PosEx(SubStr, S: string; Offset: Integer = 1): Integer", [](H& c) {
    int64_t off = I(c.args[2]);
    const std::string& s = c.args[1].RawString();
    // The offset is tested before 1 is subtracted, as 0 would wrap to a huge size_t. Example:
    // PosEx('a', 'banana', 3) searches from offset 2, hits at 3 and returns 4.
    size_t p = off < 1 || static_cast<uint64_t>(off) > s.size() + 1 ? std::string::npos
                                                                     : PosStr(c.args[0].RawString(), s, static_cast<size_t>(off - 1));
    c.result = Value(p == std::string::npos ? int64_t{0} : static_cast<int64_t>(p) + 1);
  });
  Fn(u, "function AnsiPos(SubStr, S: string): Integer", [](H& c) {
    size_t p = PosStr(c.args[0].RawString(), c.args[1].RawString());
    c.result = Value(p == std::string::npos ? int64_t{0} : static_cast<int64_t>(p) + 1);
  });
  Fn(u, "procedure Delete(var S: string; Index, Count: Integer)", [](H& c) {
    std::string& s = c.args[0].MutableString();
    int64_t index = I(c.args[1]), count = I(c.args[2]);
    // An Index below 1 deletes nothing, unlike Copy, which treats it as 1.
    if (index < 1 || count <= 0 || static_cast<uint64_t>(index) > s.size()) return;
    s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(count), s.size())));
  });
  Fn(u, "procedure Insert(Source: string; var S: string; Index: Integer)", [](H& c) {
    std::string& s = c.args[1].MutableString();
    int64_t index = I(c.args[2]);
    // The position is forced into 1 to Length + 1, so an index beyond either end puts the text at
    // the front or appends it.
    if (index < 1) index = 1;
    if (static_cast<uint64_t>(index) > s.size() + 1) index = static_cast<int64_t>(s.size()) + 1;
    CheckStringSize(uint64_t{s.size()} + c.args[0].RawString().size());
    s.insert(static_cast<size_t>(index - 1), c.args[0].RawString());
  });
  // Arrays are resized in place; any other value is turned into text first and ends up as a
  // string.
  Fn(u, "procedure SetLength(var S: Variant; NewLength: Integer)", [](H& c) {
    int64_t n = I(c.args[1]);
    if (n < 0) n = 0;
    Value& v = c.args[0];
    if (v.Kind() == VKind::Array) {
      CheckListSize(static_cast<uint64_t>(n));
      // The handler's copy and the variable hold the items; anyone else sharing a dynamic array
      // keeps the old items, and the variable gets a resized copy of its own.
      if (v.Items()->dynamic && v.ItemsUseCount() > 2) v = Value::Array(v.Items()->items, 0, v.Items()->elemType, true);
      ArrayData* a = v.MutableItems();
      // New elements start with the default value of the element type, so a grown array has no
      // unassigned holes in a typed array.
      Value fill = DefaultValue(a->elemType);
      CheckNesting(NestingOf(fill) + 1);
      // depth must stay at least one more than the nesting of the new elements. It is only raised
      // here; shrinking does not lower it.
      if (a->depth < NestingOf(fill) + 1) a->depth = NestingOf(fill) + 1;
      a->items.resize(static_cast<size_t>(n), fill);
      return;
    }
    CheckStringSize(static_cast<uint64_t>(n));
    std::string s = v.AsString();
    // A longer string is filled up with blanks, a shorter one is cut at the end.
    s.resize(static_cast<size_t>(n), ' ');
    v = Value(std::move(s));
  });
  // Only a to z change, by ASCII arithmetic; bytes above 127 stay as they are. AnsiUpperCase goes
  // through the text library instead.
  Fn(u, "function UpperCase(S: string): string", [](H& c) {
    std::string s = c.args[0].RawString();
    for (char& ch : s)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    c.result = std::move(s);
  });
  Fn(u, "function LowerCase(S: string): string", [](H& c) {
    std::string s = c.args[0].RawString();
    for (char& ch : s)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    c.result = std::move(s);
  });
  Fn(u, "function AnsiUpperCase(S: string): string", [](H& c) { c.result = AnsiUpperCase(c.args[0].RawString()); });
  Fn(u, "function AnsiLowerCase(S: string): string", [](H& c) { c.result = AnsiLowerCase(c.args[0].RawString()); });
  // Converts the whole argument, not only its first character.
  Fn(u, "function UpCase(C: string): string", [](H& c) {
    std::string s = c.args[0].RawString();
    for (char& ch : s)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    c.result = std::move(s);
  });
  Fn(u, "function Trim(S: string): string", [](H& c) { c.result = Trim(c.args[0].RawString()); });
  Fn(u, "function TrimLeft(S: string): string", [](H& c) { c.result = TrimLeft(c.args[0].RawString()); });
  Fn(u, "function TrimRight(S: string): string", [](H& c) { c.result = TrimRight(c.args[0].RawString()); });
  auto compareText = [](H& c) {
    int r = CompareText(c.args[0].RawString(), c.args[1].RawString());
    // Reduces the library's result to its sign, so scripts can rely on -1, 0 and 1.
    c.result = Value(int64_t{r < 0 ? -1 : r > 0 ? 1 : 0});
  };
  Fn(u, "function CompareText(S1, S2: string): Integer", compareText);
  Fn(u, "function AnsiCompareText(S1, S2: string): Integer", compareText);
  auto compareStr = [](H& c) {
    const std::string& a = c.args[0].RawString();
    const std::string& b = c.args[1].RawString();
    // The order comes from the same Lt operation that scripts use, so CompareStr and '<' cannot
    // disagree. StringListData::Compare does likewise for case-sensitive lists.
    c.result = Value(int64_t{BinaryOp(Op::Lt, a, b).RawBool() ? -1 : a == b ? 0 : 1});
  };
  Fn(u, "function CompareStr(S1, S2: string): Integer", compareStr);
  Fn(u, "function AnsiCompareStr(S1, S2: string): Integer", compareStr);
  Fn(u, "function SameText(S1, S2: string): Boolean", [](H& c) { c.result = SameText(c.args[0].RawString(), c.args[1].RawString()); });
  Fn(u, "function AnsiSameText(S1, S2: string): Boolean",
     [](H& c) { c.result = SameText(c.args[0].RawString(), c.args[1].RawString()); });
  Fn(u, "function StringOfChar(Ch: string; Count: Integer): string", [](H& c) {
    const std::string& ch = c.args[0].RawString();
    // Only the first character of the text is repeated; an empty text counts as a blank.
    c.result = Repeat(ch.empty() ? ' ' : ch[0], I(c.args[1]));
  });
  Fn(u, "function QuotedStr(S: string): string", [](H& c) {
    std::string out = "'";
    for (char ch : c.args[0].RawString()) {
      out += ch;
      // A quote inside the text is written twice, so it's becomes 'it''s' with the outer quotes.
      if (ch == '\'') out += '\'';
    }
    out += '\'';
    CheckStringSize(out.size());
    c.result = std::move(out);
  });
  // QuotedStr for texts that go into a script of their own (cure lines): a control character
  // stands between literals as #N, so a name with a line break still compiles to that name.
  Fn(u, "function QuotedLiteral(S: string): string", [](H& c) {
    std::string out = "'" + PascalLiteralBody(c.args[0].RawString()) + "'";
    CheckStringSize(out.size());
    c.result = std::move(out);
  });
  Fn(u, "function StringReplace(S, OldPattern, NewPattern: string; Flags: TReplaceFlags): string", [](H& c) {
    uint64_t flags = c.args[3].SetMask();
    // The set holds bit positions: rfReplaceAll is 0 and so mask 1, rfIgnoreCase is 1 and so mask
    // 2. Without rfReplaceAll only the first hit is replaced.
    c.result = ReplaceText(c.args[0].RawString(), c.args[1].RawString(), c.args[2].RawString(), flags & 1, flags & 2);
  });
  Fn(u, "function Format(Fmt: string; Args: array of const): string",
     [](H& c) { c.result = FormatText(c.args[0].RawString(), ArgList(c.args[1])); });
  // Only the low byte of the code is used: Chr(321) is 321 - 256 = 65, the letter 'A'.
  Fn(u, "function Chr(X: Integer): string", [](H& c) { c.result = std::string(1, static_cast<char>(I(c.args[0]) & 0xFF)); });
  Fn(u, "function Ord(X: Variant): Integer", [](H& c) {
    const Value& v = c.args[0];
    if (v.IsString()) {
      // Empty and longer texts have no single code and raise an error; values that are not
      // strings, such as Booleans, answer their integer value.
      if (v.RawString().size() != 1) throw ScriptError("Ord needs one character", "EConvertError");
      c.result = Value(int64_t{static_cast<unsigned char>(v.RawString()[0])});
    } else {
      c.result = Value(v.AsInt());
    }
  });
  Fn(u, "function LastDelimiter(Delimiters, S: string): Integer", [](H& c) {
    const std::string& d = c.args[0].RawString();
    size_t p = d.empty() ? std::string::npos : c.args[1].RawString().find_last_of(d);
    c.result = Value(p == std::string::npos ? int64_t{0} : static_cast<int64_t>(p) + 1);
  });
}

void AddConversionFunctions(Unit& u) {
  Fn(u, "function IntToStr(Value: Variant): string", [](H& c) { c.result = std::to_string(I(c.args[0])); });
  // Leading blanks are allowed, trailing ones are not.
  Fn(u, "function StrToInt(S: string): Integer", [](H& c) {
    int64_t v;
    if (!ParseIntText(c.args[0].RawString(), &v, true)) throw ScriptError("'" + c.args[0].RawString() + "' is not a valid integer value", "EConvertError");
    c.result = Value(v);
  });
  Fn(u, "function StrToIntDef(S: string; Default: Integer): Integer", [](H& c) {
    int64_t v;
    // Any text that does not parse gives the Default argument back, with no exception.
    c.result = ParseIntText(c.args[0].RawString(), &v, true) ? Value(v) : c.args[1];
  });
  // Does the same as StrToInt, because script integers already have 64 bits.
  Fn(u, "function StrToInt64(S: string): Integer", [](H& c) {
    int64_t v;
    if (!ParseIntText(c.args[0].RawString(), &v, true)) throw ScriptError("'" + c.args[0].RawString() + "' is not a valid integer value", "EConvertError");
    c.result = Value(v);
  });
  Fn(u, "function IntToHex(Value: Integer; Digits: Integer): string",
     [](H& c) { c.result = PaddedHexText(static_cast<uint64_t>(I(c.args[0])), I(c.args[1])); });
  Fn(u, "function FloatToStr(Value: Double): string", [](H& c) { c.result = FormatDouble(c.args[0].RawDouble()); });
  Fn(u, "function StrToFloat(S: string): Double", [](H& c) {
    double d;
    if (!ParseFloatText(c.args[0].RawString(), &d)) throw ScriptError("'" + c.args[0].RawString() + "' is not a valid floating point value", "EConvertError");
    c.result = Value(d);
  });
  Fn(u, "function StrToFloatDef(S: string; Default: Double): Double", [](H& c) {
    double d;
    c.result = ParseFloatText(c.args[0].RawString(), &d) ? Value(d) : c.args[1];
  });
  Fn(u, "function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): string", [](H& c) {
    bool b = c.args[0].RawBool();
    c.result = c.args[1].RawBool() ? (b ? "True" : "False") : (b ? "-1" : "0");
  });
  Fn(u, "function StrToBool(S: string): Boolean", [](H& c) { c.result = Value(c.args[0].AsBool()); });
  Fn(u, "function VarToStr(V: Variant): string", [](H& c) { c.result = c.args[0].AsString(); });
  // Null and Unassigned are two different states: VarIsNull tests for the first only, VarIsEmpty
  // below for the second only.
  Fn(u, "function VarIsNull(V: Variant): Boolean", [](H& c) { c.result = c.args[0].IsNull(); });
  Fn(u, "function VarIsEmpty(V: Variant): Boolean", [](H& c) { c.result = c.args[0].IsUnassigned(); });
}

// Random and Randomize take their handlers from r, since the handlers defined here keep no state
// between calls.
void AddMathFunctions(Unit& u, const InterpreterRoutines& r) {
  Fn(u, "function Abs(X: Variant): Variant", [](H& c) {
    const Value& v = c.args[0];
    if (v.Kind() == VKind::Integer || v.Kind() == VKind::Boolean) {
      int64_t i = v.AsInt();
      // Negation goes through NegateValue because in C++ -i is undefined for the smallest 64-bit
      // integer.
      c.result = Value(i < 0 ? NegateValue(Value(i)).RawInt() : i);
    } else {
      c.result = Value(std::fabs(v.AsDouble()));
    }
  });
  // Converts through Value::AsInt and not by a cast, as casting a double outside the 64-bit range
  // is undefined in C++. Trunc, Ceil and Floor first make the number whole and then take the same
  // path: -2.7 gives -2, -2 and -3.
  Fn(u, "function Round(X: Double): Integer", [](H& c) { c.result = Value(Value(c.args[0].RawDouble()).AsInt()); });
  Fn(u, "function Trunc(X: Double): Integer", [](H& c) { c.result = Value(Value(std::trunc(c.args[0].RawDouble())).AsInt()); });
  Fn(u, "function Ceil(X: Double): Integer", [](H& c) { c.result = Value(Value(std::ceil(c.args[0].RawDouble())).AsInt()); });
  Fn(u, "function Floor(X: Double): Integer", [](H& c) { c.result = Value(Value(std::floor(c.args[0].RawDouble())).AsInt()); });
  Fn(u, "function Int(X: Double): Double", [](H& c) { c.result = Value(std::trunc(c.args[0].RawDouble())); });
  Fn(u, "function Frac(X: Double): Double", [](H& c) {
    double d = c.args[0].RawDouble();
    // The fraction keeps the sign of X: Frac(-2.5) is -2.5 - (-2) = -0.5.
    c.result = Value(d - std::trunc(d));
  });
  Fn(u, "function Sqrt(X: Double): Double", [](H& c) { c.result = Value(CheckedFloat(std::sqrt(c.args[0].RawDouble()))); });
  // Multiplying through the script's own operator gives Sqr(X) the same result type and overflow
  // handling as X * X.
  Fn(u, "function Sqr(X: Variant): Variant", [](H& c) { c.result = BinaryOp(Op::Mul, c.args[0], c.args[0]); });
  // Testing the lowest bit also works for negative numbers, where the remainder of a division by 2
  // would be -1.
  Fn(u, "function Odd(X: Integer): Boolean", [](H& c) { c.result = (I(c.args[0]) & 1) != 0; });
  Fn(u, "procedure Inc(var X: Variant; N: Integer = 1)", [](H& c) { c.args[0] = OrdinalStep(c.args[0], I(c.args[1])); });
  // Negating N in unsigned arithmetic avoids the C++ overflow that -N has for the smallest
  // integer.
  Fn(u, "procedure Dec(var X: Variant; N: Integer = 1)",
     [](H& c) { c.args[0] = OrdinalStep(c.args[0], static_cast<int64_t>(0 - static_cast<uint64_t>(I(c.args[1])))); });
  Fn(u, "function Succ(X: Variant): Variant", [](H& c) { c.result = OrdinalStep(c.args[0], 1); });
  Fn(u, "function Pred(X: Variant): Variant", [](H& c) { c.result = OrdinalStep(c.args[0], -1); });
  Fn(u, "function Random(Range: Integer = 0): Variant", r.random);
  Fn(u, "procedure Randomize", r.randomize);
  // Returns one of the two arguments unchanged, keeping its type. On a tie both Max and Min answer
  // B.
  Fn(u, "function Max(A, B: Variant): Variant", [](H& c) { c.result = BinaryOp(Op::Gt, c.args[0], c.args[1]).RawBool() ? c.args[0] : c.args[1]; });
  Fn(u, "function Min(A, B: Variant): Variant", [](H& c) { c.result = BinaryOp(Op::Lt, c.args[0], c.args[1]).RawBool() ? c.args[0] : c.args[1]; });
  Fn(u, "function Power(Base, Exponent: Double): Double",
     [](H& c) { c.result = Value(CheckedFloat(std::pow(c.args[0].RawDouble(), c.args[1].RawDouble()))); });
  Fn(u, "function Exp(X: Double): Double", [](H& c) { c.result = Value(CheckedFloat(std::exp(c.args[0].RawDouble()))); });
  Fn(u, "function Ln(X: Double): Double", [](H& c) {
    // Tested beforehand because log gives minus infinity for 0 and NaN below it.
    if (c.args[0].RawDouble() <= 0) throw ScriptError("Invalid floating point operation", "EInvalidOp");
    c.result = Value(std::log(c.args[0].RawDouble()));
  });
  Fn(u, "function Sin(X: Double): Double", [](H& c) { c.result = Value(std::sin(c.args[0].RawDouble())); });
  Fn(u, "function Cos(X: Double): Double", [](H& c) { c.result = Value(std::cos(c.args[0].RawDouble())); });
  Fn(u, "function ArcTan(X: Double): Double", [](H& c) { c.result = Value(std::atan(c.args[0].RawDouble())); });
  Fn(u, "function Pi: Double", [](H& c) { c.result = Value(3.14159265358979323846); });
}

// A TDateTime is a number of days whose fraction is the time of day. Date therefore is the floor
// of Now and Time the remainder: 45000.75 splits into day 45000 and 0.75, which is 18:00.
void AddDateFunctions(Unit& u) {
  Fn(u, "function Now: TDateTime", [](H& c) { c.result = Value::DateTime(NowValue()); });
  Fn(u, "function Date: TDateTime", [](H& c) { c.result = Value::DateTime(std::floor(NowValue())); });
  Fn(u, "function Time: TDateTime", [](H& c) {
    double n = NowValue();
    c.result = Value::DateTime(n - std::floor(n));
  });
  Fn(u, "function DateToStr(D: TDateTime): string", [](H& c) { c.result = FormatDateTimeText("dd.mm.yyyy", c.args[0].RawDouble()); });
  Fn(u, "function TimeToStr(T: TDateTime): string", [](H& c) { c.result = FormatDateTimeText("hh:nn:ss", c.args[0].RawDouble()); });
  Fn(u, "function DateTimeToStr(DT: TDateTime): string", [](H& c) { c.result = DateTimeText(c.args[0].RawDouble()); });
  Fn(u, "function FormatDateTime(Format: string; DT: TDateTime): string",
     [](H& c) { c.result = FormatDateTimeText(c.args[0].RawString(), c.args[1].RawDouble()); });
  Fn(u, "function EncodeDate(Year, Month, Day: Integer): TDateTime", [](H& c) {
    double d;
    int64_t y = I(c.args[0]), m = I(c.args[1]), dd = I(c.args[2]);
    // The ranges are tested on the 64-bit values so that a huge number cannot wrap into a valid
    // one in the casts to int; the date as a whole is left for TryEncodeDate to judge.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || dd < 1 || dd > 31 ||
        !TryEncodeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(dd), &d))
      throw ScriptError("Invalid argument to date encode", "EConvertError");
    c.result = Value::DateTime(d);
  });
  Fn(u, "function EncodeTime(Hour, Min, Sec, MSec: Integer): TDateTime", [](H& c) {
    double t;
    int64_t v[4] = {I(c.args[0]), I(c.args[1]), I(c.args[2]), I(c.args[3])};
    // One wide range for all four parts, just enough for milliseconds; it makes the casts to int
    // exact and leaves the proper limits to TryEncodeTime.
    for (int64_t x : v)
      if (x < 0 || x > 999) throw ScriptError("Invalid argument to time encode", "EConvertError");
    if (!TryEncodeTime(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]), &t))
      throw ScriptError("Invalid argument to time encode", "EConvertError");
    c.result = Value::DateTime(t);
  });
  Fn(u, "procedure DecodeDate(DT: TDateTime; var Year, Month, Day: Integer)", [](H& c) {
    int y, m, d;
    // Null pointers stand for the time parts that are not wanted. The answers go back through
    // args[1] to args[3], the var parameters of the heading.
    DecodeDateTime(c.args[0].RawDouble(), &y, &m, &d, nullptr, nullptr, nullptr, nullptr);
    c.args[1] = Value(y);
    c.args[2] = Value(m);
    c.args[3] = Value(d);
  });
  Fn(u, "procedure DecodeTime(DT: TDateTime; var Hour, Min, Sec, MSec: Integer)", [](H& c) {
    int h, mi, s, ms;
    DecodeDateTime(c.args[0].RawDouble(), nullptr, nullptr, nullptr, &h, &mi, &s, &ms);
    c.args[1] = Value(h);
    c.args[2] = Value(mi);
    c.args[3] = Value(s);
    c.args[4] = Value(ms);
  });
  Fn(u, "function DayOfWeek(DT: TDateTime): Integer", [](H& c) { c.result = Value(DayOfWeekOf(c.args[0].RawDouble())); });
}

// These routines only cut and join strings and never touch the disk, which is why they work
// without CheckFileAccess.
void AddFileNameFunctions(Unit& u) {
  Fn(u, "function ExtractFileName(FileName: string): string", [](H& c) { c.result = ExtractFileNameText(c.args[0].RawString()); });
  Fn(u, "function ExtractFilePath(FileName: string): string", [](H& c) { c.result = ExtractFilePathText(c.args[0].RawString()); });
  Fn(u, "function ExtractFileExt(FileName: string): string", [](H& c) { c.result = ExtractFileExtText(c.args[0].RawString()); });
  Fn(u, "function ExtractFileDir(FileName: string): string", [](H& c) {
    const std::string& s = c.args[0].RawString();
    // Examples: 'C:\dir\a.txt' gives 'C:\dir', 'C:\a.txt' gives 'C:\', and 'C:a.txt' gives 'C:'.
    size_t p = LastPathDelimiter(s);
    if (p == std::string::npos) {
      c.result = std::string();
      return;
    }
    // Keep the root's backslash ("C:\") and a drive's colon.
    if (p > 0 && s[p] == '\\' && s[p - 1] != ':' && s[p - 1] != '\\') c.result = s.substr(0, p);
    else c.result = s.substr(0, p + 1);
  });
  Fn(u, "function ExtractFileDrive(FileName: string): string", [](H& c) {
    const std::string& s = c.args[0].RawString();
    if (s.size() >= 2 && s[1] == ':') {
      c.result = s.substr(0, 2);
    } else if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') {
      // \\server\share
      size_t a = s.find('\\', 2);
      // Looks for the backslash that ends the share name. For '\\srv\data\x' a is 5 and b is 10,
      // so the first ten characters '\\srv\data' are returned; with nothing after the share b is
      // npos and the whole text is kept.
      size_t b = a == std::string::npos ? std::string::npos : s.find('\\', a + 1);
      c.result = a == std::string::npos ? std::string() : s.substr(0, b);
    } else {
      c.result = std::string();
    }
  });
  Fn(u, "function ChangeFileExt(FileName, Extension: string): string", [](H& c) {
    const std::string& s = c.args[0].RawString();
    std::string ext = ExtractFileExtText(s);
    // The new extension brings its own dot: 'a.txt' with '.bak' gives 'a.bak'. A name without
    // extension gets it appended, and an empty Extension removes the old one.
    c.result = s.substr(0, s.size() - ext.size()) + c.args[1].RawString();
  });
  auto include = [](H& c) {
    std::string s = c.args[0].RawString();
    // An empty string becomes a single backslash.
    if (s.empty() || s.back() != '\\') s += '\\';
    c.result = std::move(s);
  };
  auto exclude = [](H& c) {
    std::string s = c.args[0].RawString();
    // Takes off one backslash at most and makes no exception for a root, so 'C:\' becomes 'C:'.
    if (!s.empty() && s.back() == '\\') s.pop_back();
    c.result = std::move(s);
  };
  Fn(u, "function IncludeTrailingBackslash(S: string): string", include);
  Fn(u, "function IncludeTrailingPathDelimiter(S: string): string", include);
  Fn(u, "function ExcludeTrailingBackslash(S: string): string", exclude);
  Fn(u, "function ExcludeTrailingPathDelimiter(S: string): string", exclude);
}

void AddMiscFunctions(Unit& u, const InterpreterRoutines& r) {
  Fn(u, "function High(X: Variant): Integer", [](H& c) {
    const Value& v = c.args[0];
    // Bounds start at the array's own low: items numbered from 1 with three elements give 1 + 3 -
    // 1 = 3. An empty array with low 0 gives -1, so a loop from Low to High does not run.
    if (v.Kind() == VKind::Array) c.result = Value(v.Items()->low + static_cast<int64_t>(v.Items()->items.size()) - 1);
    else if (v.IsString()) c.result = Value(static_cast<int64_t>(v.RawString().size()));
    else throw ScriptError("High needs an array or a string");
  });
  Fn(u, "function Low(X: Variant): Integer", [](H& c) {
    const Value& v = c.args[0];
    if (v.Kind() == VKind::Array) c.result = Value(v.Items()->low);
    else if (v.IsString()) c.result = Value(int64_t{1});
    else throw ScriptError("Low needs an array or a string");
  });
  Fn(u, "function Assigned(P: Variant): Boolean", [](H& c) {
    const Value& v = c.args[0];
    // A reference to an object that was already freed counts as not assigned, even though the
    // pointer is still there. Other values count as assigned unless Unassigned or Null.
    c.result = v.IsObject() ? v.RawObject() != nullptr && !v.RawObject()->Freed() : !(v.IsUnassigned() || v.IsNull());
  });
  Fn(u, "procedure FreeAndNil(var Obj: Variant)", r.freeAndNil);
  Fn(u, "procedure RaiseException(Msg: string)", [](H& c) { throw ScriptError(c.args[0].RawString()); });
  Fn(u, "function ExceptionMessage: string", r.exceptionMessage);
  Fn(u, "function ExceptionClassName: string", r.exceptionClassName);
}

void AddMessageDlgNames(Unit& u) {
  Type(u, "TMsgDlgType", TypeKind::Integer);
  Type(u, "TMsgDlgBtn", TypeKind::Integer);
  Type(u, "TMsgDlgButtons", TypeKind::Set);
  // The ordinals and bits of the system's message box, not the usual library's.
  const char* types[] = {"mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom"};
  // The position in the array is the value of the constant, so reordering the names changes what
  // scripts pass on.
  for (int i = 0; i < 5; ++i) Const(u, types[i], Value(i));
  const char* buttons[] = {"mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry", "mbIgnore", "mbAll", "mbHelp"};
  for (int i = 0; i < 9; ++i) Const(u, buttons[i], Value(i));
  // The ready-made sets spell out positions in buttons above: 0 and 1 are mbYes and mbNo, 3 is
  // mbCancel. Any change to that array has to be repeated in these four lines.
  Const(u, "mbYesNo", Value::Set({Value(0), Value(1)}));
  Const(u, "mbYesNoCancel", Value::Set({Value(0), Value(1), Value(3)}));
  Const(u, "mbOKCancel", Value::Set({Value(2), Value(3)}));
  Const(u, "mbAbortRetryIgnore", Value::Set({Value(4), Value(5), Value(6)}));
  const char* results[] = {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore", "mrYes", "mrNo", "mrAll"};
  for (int i = 0; i < 9; ++i) Const(u, results[i], Value(i));
}

// Parents are created before their children, since Class takes the parent's pointer.
void AddClasses(Unit& u, const InterpreterRoutines& r) {
  ClassInfo* obj = Class(u, "TObject", nullptr);
  Method(u, obj, "constructor Create", [](H&) {});
  // Free and Destroy share one routine, so a script may call either with the same effect.
  Method(u, obj, "procedure Free", r.freeInstance);
  Method(u, obj, "procedure Destroy", r.freeInstance);
  Method(u, obj, "function ClassName: string", [](H& c) { c.result = c.instance ? c.instance->Class()->name : std::string(); });

  ClassInfo* comp = Class(u, "TComponent", obj);
  // nil owner allowed; the interpreter frees every object at the end of the run anyway.
  Method(u, comp, "constructor Create(AOwner: TComponent = nil)", [](H&) {});

  ClassInfo* exc = Class(u, "Exception", obj);
  // The exception classes below set no makeData of their own; the message of their instances
  // depends on this one being taken from the parent.
  exc->makeData = [] { return std::make_unique<ExceptionData>(); };
  Method(u, exc, "constructor Create(Msg: string)", [](H& c) {
    if (auto* d = c.instance->DataAs<ExceptionData>()) d->message = c.args[0].RawString();
  });
  Prop(u, exc, "Message", "string", {}, [](H& c) {
    auto* d = c.instance->DataAs<ExceptionData>();
    c.result = d ? d->message : std::string();
  }, [](H& c) {
    if (auto* d = c.instance->DataAs<ExceptionData>()) d->message = c.args[0].RawString();
  });
  // Each class name that this code passes to ScriptError is in this list. A new name used there
  // needs an entry here, or scripts have no class of that name to refer to.
  for (const char* n : {"EConvertError", "EDivByZero", "EZeroDivide", "ERangeError", "EAccessViolation", "EInvalidCast",
                        "EOutOfMemory", "EStackOverflow", "EStringListError", "EFOpenError", "EFCreateError", "EInvalidOp"})
    Class(u, n, exc);

  ClassInfo* strs = Class(u, "TStrings", obj);
  strs->makeData = [] { return std::make_unique<StringListData>(); };
  // TStringList adds nothing of its own: its data and methods are those registered for TStrings.
  Class(u, "TStringList", strs);
  // Written in capitals because Prop files properties under their upper-case names. It makes
  // List[i] short for List.Strings[i].
  strs->defaultProperty = "STRINGS";
  Method(u, strs, "function Add(S: string): Integer", [](H& c) { c.result = Value(ListOf(c).Add(c.args[0].RawString())); });
  Method(u, strs, "procedure Append(S: string)", [](H& c) { ListOf(c).Add(c.args[0].RawString()); });
  Method(u, strs, "procedure Clear", [](H& c) { ListOf(c).items.clear(); });
  Method(u, strs, "procedure Delete(Index: Integer)", [](H& c) { ListOf(c).Delete(I(c.args[0])); });
  Method(u, strs, "procedure Insert(Index: Integer; S: string)", [](H& c) { ListOf(c).Insert(I(c.args[0]), c.args[1].RawString()); });
  Method(u, strs, "function IndexOf(S: string): Integer", [](H& c) { c.result = Value(ListOf(c).IndexOf(c.args[0].RawString())); });
  Method(u, strs, "function IndexOfName(Name: string): Integer",
         [](H& c) { c.result = Value(ListOf(c).IndexOfName(c.args[0].RawString())); });
  Method(u, strs, "procedure Exchange(Index1, Index2: Integer)", [](H& c) {
    // Only the indexes are checked, also on a sorted list (which may end up unsorted).
    StringListData& l = ListOf(c);
    int64_t a = I(c.args[0]), b = I(c.args[1]);
    // Get is called only for its bounds check; both indexes are tested before anything is swapped,
    // so a bad one leaves the list as it was.
    l.Get(a);
    l.Get(b);
    std::swap(l.items[static_cast<size_t>(a)], l.items[static_cast<size_t>(b)]);
  });
  Method(u, strs, "procedure Sort", [](H& c) { ListOf(c).Sort(); });
  Method(u, strs, "procedure AddStrings(Strings: TStrings)", [](H& c) {
    StringListData* src = StringListOf(c.args[0]);
    // A nil, freed or non-list source adds nothing and raises no error.
    if (!src) return;
    // The source may be this very list, and adding to a vector while walking it would invalidate
    // the loop; hence the copy.
    std::vector<std::string> copy = src->items;
    for (const std::string& s : copy) ListOf(c).Add(s);
  });
  Method(u, strs, "procedure Assign(Source: TStrings)", [](H& c) {
    StringListData* src = StringListOf(c.args[0]);
    StringListData& l = ListOf(c);
    // Copied before the clear so that assigning a list to itself keeps its items. Without a usable
    // source the copy is empty and the list ends up cleared.
    std::vector<std::string> copy = src ? src->items : std::vector<std::string>();
    l.items.clear();
    // Items go in through Add, so a sorted target keeps its order and its rule for duplicates.
    for (const std::string& s : copy) l.Add(s);
  });
  Method(u, strs, "procedure LoadFromFile(FileName: string)", [](H& c) {
    CheckFileAccess();
    const std::string& name = c.args[0].RawString();
    std::string bytes;
    bool tooLarge = false;
    // Reads no more than the string limit of the run. The list is not changed until the read has
    // succeeded, so a failed load keeps the old items.
    if (!ReadFileCapped(name, CurrentLimits().maxStringBytes, bytes, &tooLarge)) {
      if (tooLarge) throw ScriptError("File too large for a string list: " + name, "EOutOfMemory");
      throw ScriptError("Cannot open file \"" + name + "\"", "EFOpenError");
    }
    ListOf(c).SetText(bytes);
  });
  Method(u, strs, "procedure SaveToFile(FileName: string)", [](H& c) {
    CheckFileAccess();
    // The text is built before the file is opened: if it exceeds the size limit, the exception
    // comes while the file is still untouched.
    std::string text = ListOf(c).Text();
    TReplacingFile f(c.args[0].RawString());
    if (!f.Open()) throw ScriptError("Cannot create file \"" + c.args[0].RawString() + "\"", "EFCreateError");
    if (!f.Write(text.data(), text.size()) || !f.Commit())
      throw ScriptError("Cannot write file \"" + c.args[0].RawString() + "\"", "EFCreateError");
  });
  Prop(u, strs, "Count", "Integer", {}, [](H& c) { c.result = Value(static_cast<int64_t>(ListOf(c).items.size())); });
  Prop(u, strs, "Strings", "string", {{"Index", "Integer"}}, [](H& c) { c.result = ListOf(c).Get(I(c.args[0])); },
       [](H& c) { ListOf(c).Put(I(c.args[0]), c.args[1].RawString()); });
  Prop(u, strs, "Text", "string", {}, [](H& c) { c.result = ListOf(c).Text(); },
       [](H& c) { ListOf(c).SetText(c.args[0].RawString()); });
  // CommaText always uses a comma, whereas DelimitedText below uses the list's current delimiter.
  Prop(u, strs, "CommaText", "string", {}, [](H& c) { c.result = ListOf(c).DelimitedText(','); },
       [](H& c) { ListOf(c).SetDelimitedText(c.args[0].RawString(), ','); });
  Prop(u, strs, "DelimitedText", "string", {}, [](H& c) { c.result = ListOf(c).DelimitedText(ListOf(c).delimiter); },
       [](H& c) { ListOf(c).SetDelimitedText(c.args[0].RawString(), ListOf(c).delimiter); });
  Prop(u, strs, "Delimiter", "string", {}, [](H& c) { c.result = std::string(1, ListOf(c).delimiter); },
       [](H& c) {
         const std::string& s = c.args[0].RawString();
         // Only the first character is used; assigning an empty string goes back to the comma.
         ListOf(c).delimiter = s.empty() ? ',' : s[0];
       });
  Prop(u, strs, "Names", "string", {{"Index", "Integer"}}, [](H& c) { c.result = ListOf(c).Name(I(c.args[0])); });
  Prop(u, strs, "Values", "string", {{"Name", "string"}}, [](H& c) { c.result = ListOf(c).ValueOf(c.args[0].RawString()); },
       [](H& c) { ListOf(c).SetValueOf(c.args[0].RawString(), c.args[1].RawString()); });
  Prop(u, strs, "ValueFromIndex", "string", {{"Index", "Integer"}}, [](H& c) {
    StringListData& l = ListOf(c);
    const std::string& s = l.Get(I(c.args[0]));
    size_t eq = s.find('=');
    // Everything after the first '=' is the value, so 'a=b=c' gives 'b=c'; an item without '='
    // gives an empty string.
    c.result = eq == std::string::npos ? std::string() : s.substr(eq + 1);
  });
  Prop(u, strs, "Sorted", "Boolean", {}, [](H& c) { c.result = ListOf(c).sorted; },
       [](H& c) { ListOf(c).SetSorted(c.args[0].RawBool()); });
  Prop(u, strs, "Duplicates", "Integer", {}, [](H& c) { c.result = Value(ListOf(c).duplicates); },
       [](H& c) {
         int64_t d = I(c.args[0]);
         // The accepted range is exactly that of the three dup constants below.
         if (d < 0 || d > 2) throw ScriptError("Invalid Duplicates value", "EConvertError");
         ListOf(c).duplicates = static_cast<int>(d);
       });
  Prop(u, strs, "CaseSensitive", "Boolean", {}, [](H& c) { c.result = ListOf(c).caseSensitive; },
       [](H& c) {
         StringListData& l = ListOf(c);
         l.caseSensitive = c.args[0].RawBool();
         // A different case rule means a different order, and the binary search finds nothing
         // reliably in a list sorted by the old one.
         if (l.sorted) l.Sort();
       });
  // Scripts assign these numbers to Duplicates, and they have to agree with the kDup values that
  // StringListData::Add compares with.
  Const(u, "dupIgnore", Value(0));
  Const(u, "dupAccept", Value(1));
  Const(u, "dupError", Value(2));
}

}  // namespace

// Builds the unit from the ground up, and the order matters: headings are resolved as they are
// registered, so types come first, then constants and classes, then the routines that name them.
// The unit has no parent, so a name missing here is not looked up further.
std::unique_ptr<Unit> BuildStandardUnit(const InterpreterRoutines& r) {
  auto u = std::make_unique<Unit>(nullptr);
  for (const char* n : {"Integer", "LongInt", "Int64"}) Type(*u, n, TypeKind::Integer);
  // The narrow types keep their own width: assignment wraps (Byte 255 + 1 is 0).
  const struct {
    const char* name;
    int bits;
    bool isSigned;
  } narrow[] = {{"Byte", 8, false}, {"Word", 16, false}, {"Cardinal", 32, false}, {"LongWord", 32, false},
                {"ShortInt", 8, true}, {"SmallInt", 16, true}};
  for (const auto& n : narrow) {
    // Registered first and narrowed afterwards, which works because the unit shares the TypeInfo
    // behind the reference.
    TypeInfo& t = Type(*u, n.name, TypeKind::Integer);
    t.bits = n.bits;
    t.isSigned = n.isSigned;
  }
  for (const char* n : {"Double", "Real", "Extended", "Single", "Currency"}) Type(*u, n, TypeKind::Double);
  for (const char* n : {"String", "AnsiString", "WideString", "ShortString"}) Type(*u, n, TypeKind::String);
  // A character is a string limited to length 1, not a kind of its own; this is why Ord and
  // OrdinalStep recognise characters by their length.
  for (const char* n : {"Char", "AnsiChar"}) {
    TypeInfo& t = Type(*u, n, TypeKind::String);
    t.maxLen = 1;
    t.isChar = true;
  }
  Type(*u, "Boolean", TypeKind::Boolean);
  for (const char* n : {"TDateTime", "TDate", "TTime"}) Type(*u, n, TypeKind::DateTime);
  Type(*u, "Variant", TypeKind::Variant);
  Type(*u, "TReplaceFlags", TypeKind::Set);
  Const(*u, "True", Value(true));
  Const(*u, "False", Value(false));
  Const(*u, "Null", Value::Null());
  Const(*u, "Unassigned", Value());
  // The 32-bit maximum, although script integers hold 64 bits; it is not the largest value a
  // variable can take.
  Const(*u, "MaxInt", Value(int64_t{2147483647}));
  Const(*u, "sLineBreak", Value("\r\n"));
  // These are positions within TReplaceFlags, not masks; StringReplace tests them as 1 and 2.
  Const(*u, "rfReplaceAll", Value(0));
  Const(*u, "rfIgnoreCase", Value(1));
  // Unlike the replace flags these are masks to be combined with or; faAnyFile is the sum of the
  // six others, 1 + 2 + 4 + 8 + 16 + 32 = 63.
  const std::pair<const char*, int> attrs[] = {{"faReadOnly", 1}, {"faHidden", 2}, {"faSysFile", 4}, {"faVolumeID", 8},
                                               {"faDirectory", 16}, {"faArchive", 32}, {"faAnyFile", 63}};
  for (auto& a : attrs) Const(*u, a.first, Value(a.second));
  AddClasses(*u, r);
  AddStringFunctions(*u);
  AddConversionFunctions(*u);
  AddMathFunctions(*u, r);
  AddDateFunctions(*u);
  AddFileNameFunctions(*u);
  AddMiscFunctions(*u, r);
  AddMessageDlgNames(*u);
  return u;
}

StringListData* StringListOf(const Value& v) {
  // Answers null for anything that is not a live object, so callers can treat a nil or freed
  // source as no list; ListOf, in contrast, throws.
  if (!v.IsObject() || !v.RawObject() || v.RawObject()->Freed()) return nullptr;
  return v.RawObject()->DataAs<StringListData>();
}

// ---------------------------------------------------------------- string lists

int StringListData::Compare(const std::string& a, const std::string& b) const {
  // The single order of a list: Sort, FindSorted, IndexOf and IndexOfName all use it, so they
  // agree as long as a sorted list is sorted again whenever caseSensitive changes.
  if (caseSensitive) {
    int c = a.compare(b);
    if (c == 0) return 0;
    return BinaryOp(Op::Lt, a, b).RawBool() ? -1 : 1;
  }
  return CompareText(a, b);
}

namespace {
// Binary search of a sorted list: true when found; *index is the hit or the insert position.
bool FindSorted(const StringListData& l, const std::string& s, size_t* index) {
  size_t lo = 0, hi = l.items.size();
  bool found = false;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = l.Compare(l.items[mid], s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      // An equal item does not end the search but moves the upper bound down, so the result is the
      // first of several equals. Searching b in a, b, b, c looks at 2, 1 and 0 and ends with index
      // 1.
      hi = mid;
      if (c == 0) found = true;
    }
  }
  *index = lo;
  return found;
}

void CheckIndex(const StringListData& l, int64_t index, bool allowEnd = false) {
  // Insert may name the place just behind the last item, so for it the limit is one higher; all
  // other accesses need an existing item.
  uint64_t limit = l.items.size() + (allowEnd ? 1 : 0);
  if (index < 0 || static_cast<uint64_t>(index) >= limit)
    throw ListError("List index out of bounds (" + std::to_string(index) + ")");
}
}  // namespace

int StringListData::Add(const std::string& s) {
  // An unsorted list simply appends and does not look at duplicates at all; that setting only
  // matters once the list is sorted.
  if (!sorted) {
    CheckListSize(items.size() + 1);
    items.push_back(s);
    return static_cast<int>(items.size() - 1);
  }
  size_t at;
  if (FindSorted(*this, s, &at)) {
    // The text is not added again; the caller gets the index of the item already there.
    if (duplicates == kDupIgnore) return static_cast<int>(at);
    if (duplicates == kDupError) throw ListError("String list does not allow duplicates");
  }
  CheckListSize(items.size() + 1);
  // With duplicates accepted, at is the first equal item, so the new one goes in front of its
  // equals.
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), s);
  return static_cast<int>(at);
}

void StringListData::Insert(int64_t index, const std::string& s) {
  // A position chosen by the caller could break the order that FindSorted relies on; Add finds the
  // right place itself.
  if (sorted) throw ListError("Operation not allowed on sorted list");
  CheckIndex(*this, index, true);
  CheckListSize(items.size() + 1);
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), s);
}

void StringListData::Delete(int64_t index) {
  // Allowed on sorted lists too, as taking an item out does not disturb the order of the rest.
  CheckIndex(*this, index);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
}

// The reference points into the list and is valid only until the list is changed; copy the text if
// it has to last longer.
const std::string& StringListData::Get(int64_t index) const {
  CheckIndex(*this, index);
  return items[static_cast<size_t>(index)];
}

void StringListData::Put(int64_t index, const std::string& s) {
  if (sorted) throw ListError("Operation not allowed on sorted list");
  CheckIndex(*this, index);
  items[static_cast<size_t>(index)] = s;
}

int StringListData::IndexOf(const std::string& s) const {
  // Sorted lists use the binary search, others are walked from the start; both answer the first
  // match, or -1 for none.
  if (sorted) {
    size_t at;
    return FindSorted(*this, s, &at) ? static_cast<int>(at) : -1;
  }
  for (size_t i = 0; i < items.size(); ++i)
    if (Compare(items[i], s) == 0) return static_cast<int>(i);
  return -1;
}

int StringListData::IndexOfName(const std::string& name) const {
  // Walks the list even when it is sorted, because the order is that of whole items and not of
  // names. Items without '=' have no name and are passed over.
  for (size_t i = 0; i < items.size(); ++i) {
    size_t eq = items[i].find('=');
    if (eq != std::string::npos && Compare(items[i].substr(0, eq), name) == 0) return static_cast<int>(i);
  }
  return -1;
}

void StringListData::Sort() {
  // A stable sort keeps items that compare equal, such as two spellings differing only in case, in
  // the order they had. The sorted flag is left alone.
  std::stable_sort(items.begin(), items.end(), [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
}

void StringListData::SetSorted(bool v) {
  // Sorts only when the flag goes from off to on. Turning it off leaves the items where they are.
  if (v && !sorted) Sort();
  sorted = v;
}

std::string StringListData::Text() const {
  uint64_t total = 0;
  // Each item counts two bytes more for its line break, the last one included: 'a' and 'b' make 6
  // bytes. The total is checked before the string is reserved.
  for (const std::string& s : items) total += s.size() + 2;
  CheckStringSize(total);
  std::string out;
  out.reserve(static_cast<size_t>(total));
  for (const std::string& s : items) {
    out += s;
    out += "\r\n";
  }
  return out;
}

void StringListData::SetText(std::string_view text) {
  // The old items go first, so text must not be a view into one of them. Lines then pass through
  // Add, which keeps a sorted list sorted but may also drop or refuse duplicates.
  items.clear();
  ForEachTextLine(text, [this](std::string_view line) { Add(std::string(line)); });
}

std::string StringListData::DelimitedText(char delim) const {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& s = items[i];
    // Only a list of one empty item writes it as "" (else the text would read back as no item).
    bool quote = s.empty() && items.size() == 1;
    // An item containing a blank, control character, separator or quote is put in quotes, because
    // SetDelimitedText would otherwise split it: 'a b' and 'c' are written as "a b",c.
    for (char ch : s)
      if (static_cast<unsigned char>(ch) <= ' ' || ch == delim || ch == '"') quote = true;
    if (i) out += delim;
    if (quote) {
      out += '"';
      for (char ch : s) {
        out += ch;
        // A quote inside a quoted item is doubled, which the reader turns back into one.
        if (ch == '"') out += '"';
      }
      out += '"';
    } else {
      out += s;
    }
    CheckStringSize(out.size());
  }
  return out;
}

// Reverses DelimitedText, but accepts looser input: blanks outside quotes separate items just as
// the delimiter does, so 'a b,c' gives three items.
void StringListData::SetDelimitedText(std::string_view t, char delim) {
  items.clear();
  size_t i = 0;
  // The delimiter is exempt from skipping because it may itself be a blank or tab; otherwise empty
  // items between two of them would be lost.
  auto skipBlanks = [&] {
    while (i < t.size() && static_cast<unsigned char>(t[i]) <= ' ' && t[i] != delim) ++i;
  };
  skipBlanks();
  // Each pass begins on a delimiter or a non-blank character and consumes at least that one, so
  // the loop ends. Beginning on a delimiter gives an empty item: 'a,,b' reads as 'a', an empty
  // item and 'b'.
  while (i < t.size()) {
    std::string item;
    if (t[i] == '"') {
      ++i;
      while (i < t.size()) {
        if (t[i] == '"') {
          // Two quotes in a row stand for one within the item; a single one closes it. If none
          // closes it, the item runs to the end of the text.
          if (i + 1 < t.size() && t[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += t[i++];
      }
      // Text after the closing quote up to the next separator belongs to the item.
      while (i < t.size() && static_cast<unsigned char>(t[i]) > ' ' && t[i] != delim) item += t[i++];
    } else {
      while (i < t.size() && static_cast<unsigned char>(t[i]) > ' ' && t[i] != delim) item += t[i++];
    }
    Add(item);
    skipBlanks();
    if (i < t.size() && t[i] == delim) {
      ++i;
      skipBlanks();
      if (i >= t.size()) Add(std::string());  // "a," ends with an empty item
    }
  }
}

std::string StringListData::Name(int64_t index) const {
  const std::string& s = Get(index);
  size_t eq = s.find('=');
  // An item without '=' has no name and gives an empty string; a bad index throws in Get.
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string StringListData::ValueOf(const std::string& name) const {
  int i = IndexOfName(name);
  if (i < 0) return std::string();
  const std::string& s = items[static_cast<size_t>(i)];
  // IndexOfName only answers items that contain '=', so find cannot fail here. The cut is at the
  // first one: 'k=a=b' gives 'a=b'.
  return s.substr(s.find('=') + 1);
}

void StringListData::SetValueOf(const std::string& name, const std::string& value) {
  int i = IndexOfName(name);
  // Setting an empty value removes the item, so no 'name=' entries arise this way; an unknown name
  // is then left alone.
  if (value.empty()) {
    if (i >= 0) items.erase(items.begin() + i);
    return;
  }
  if (i < 0) {
    Add(name + "=" + value);
  } else if (sorted) {
    // The new text may belong elsewhere in the order, so on a sorted list the item is taken out
    // and added again, and its index can change. An unsorted list overwrites it in place.
    items.erase(items.begin() + i);
    Add(name + "=" + value);
  } else {
    items[static_cast<size_t>(i)] = name + "=" + value;
  }
}

}  // namespace ytk::pas
