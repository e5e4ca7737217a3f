// The script value model: variants over 64-bit integers, doubles, date-times, byte strings,
// Booleans, Null/Unassigned, object and class references, sets and arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ytk::pas {

class ScriptObject;
struct ClassInfo;
struct TypeInfo;
using TypeRef = std::shared_ptr<const TypeInfo>;

// A run-time error of the script language. Scripts catch it with try ... except; it carries
// the class name that `on E: X do` matches and, once it left a statement, the position there.
class ScriptError : public std::runtime_error {
 public:
  explicit ScriptError(const std::string& message, std::string className = "Exception")
      : std::runtime_error(message), className_(std::move(className)) {}
  const std::string& ClassName() const { return className_; }
  int row = 0;
  int col = 0;
  ScriptObject* exceptionObject = nullptr;  // the object a script raised, if any

 private:
  std::string className_;
};

// The silent abort: ends the run, shows nothing, and no script `except` can catch it (finally
// blocks still run). A handler raises it with `throw SilentAbort()`; the stop hook and the step
// limit end a run the same way. Deliberately not derived from std::exception.
struct SilentAbort {
  std::string reason;  // empty for a stop request
};

// Bounds that keep a hostile or broken script from taking the process down.
struct Limits {
  size_t maxStringBytes = 64u << 20;  // one text; the largest script buffers are a few MiB
  size_t maxListItems = 4000000;      // string lists and arrays
  int maxCallDepth = 100000;          // script routine calls in progress
  // C++ stack the evaluator may use below Execute; 0: what the thread's own stack leaves free
  // after a reserve for the host's handlers. A nonzero value is capped by that as well.
  size_t maxStackBytes = 0;
  uint64_t maxSteps = 0;              // statements per run; 0: no limit
  uint32_t stopPollSteps = 1024;      // the stop hook is asked every so many statements
  bool allowFiles = true;             // TStrings.LoadFromFile/SaveToFile; off for fuzzing
};
// The limits of the run in progress on this thread (defaults outside a run).
const Limits& CurrentLimits();
// Deepest nesting of arrays and sets inside one another.
constexpr int kMaxValueNesting = 64;
// Raises a ScriptError when a container of this depth would exceed kMaxValueNesting.
void CheckNesting(int depth);

// Makes Limits those of this thread's run and answers the previous ones (nested runs restore).
const Limits* SetCurrentLimits(const Limits* limits);
// Raises a ScriptError when a text of Size bytes would exceed the limit.
void CheckStringSize(uint64_t size);
void CheckListSize(uint64_t count);

enum class VKind : uint8_t {
  Unassigned,
  Null,
  Boolean,
  Integer,
  Double,
  DateTime,
  String,
  Object,  // object reference, nil included (null pointer)
  Class,   // class reference (TStringList in TStringList.Create)
  Set,
  Array,
};

class Value;

// Items of an array or members of a set (sets are kept as their distinct members).
// A dynamic array is a reference: every value that holds it sees the same items. A static array,
// a set and an open-array copy are values: a write copies the items first when they are shared.
struct ArrayData {
  ArrayData() = default;
  ArrayData(const ArrayData&) = default;
  // Frees nested arrays without recursion, whatever their depth.
  ~ArrayData();
  int depth = 1;  // arrays inside arrays (through variants); bounded so destruction cannot overflow the stack
  int64_t low = 0;
  bool dynamic = false;
  TypeRef elemType;
  std::vector<Value> items;
};

class Value {
 public:
  Value() : kind_(VKind::Unassigned), i_(0) {}
  Value(bool b) : kind_(VKind::Boolean), i_(0) { b_ = b; }
  Value(int v) : kind_(VKind::Integer), i_(v) {}
  Value(int64_t v) : kind_(VKind::Integer), i_(v) {}
  Value(uint32_t v) : kind_(VKind::Integer), i_(v) {}
  Value(double d) : kind_(VKind::Double), i_(0) { d_ = d; }
  Value(std::string s) : kind_(VKind::String), i_(0), s_(std::move(s)) {}
  Value(const char* s) : kind_(VKind::String), i_(0), s_(s) {}

  static Value Null() {
    Value v;
    v.kind_ = VKind::Null;
    return v;
  }
  static Value DateTime(double d) {
    Value v(d);
    v.kind_ = VKind::DateTime;
    return v;
  }
  static Value Object(ScriptObject* o) {
    Value v;
    v.kind_ = VKind::Object;
    v.o_ = o;
    return v;
  }
  static Value Nil() { return Object(nullptr); }
  static Value Class(const ClassInfo* c) {
    Value v;
    v.kind_ = VKind::Class;
    v.c_ = c;
    return v;
  }
  // A set of members (duplicates dropped) or an array with its low bound.
  static Value Set(std::vector<Value> members);
  // The value of a constructor [a, b, ...]: a set whose members keep their order and repeats,
  // so that it can also stand for an array of const (Format's arguments).
  static Value SetConstructor(std::vector<Value> members);
  static Value Array(std::vector<Value> items, int64_t low = 0, TypeRef elemType = nullptr, bool dynamic = false);

  VKind Kind() const { return kind_; }
  bool IsUnassigned() const { return kind_ == VKind::Unassigned; }
  bool IsNull() const { return kind_ == VKind::Null; }
  bool IsString() const { return kind_ == VKind::String; }
  bool IsNumeric() const {
    return kind_ == VKind::Integer || kind_ == VKind::Double || kind_ == VKind::DateTime;
  }
  bool IsObject() const { return kind_ == VKind::Object; }
  bool IsNil() const { return kind_ == VKind::Object && o_ == nullptr; }

  // Conversions the way the variant kind does them; a value that cannot be converted raises a
  // ScriptError (inside a handler that becomes a script error the script may catch).
  // Unassigned and Null read as 0, "" and False.
  int64_t AsInt() const;
  double AsDouble() const;
  std::string AsString() const;
  bool AsBool() const;
  ScriptObject* AsObject() const;  // nil for nil/Unassigned/Null; error for anything else
  const ClassInfo* AsClass() const;
  // Bit mask of the integer members 0..63 of a set (or of an integer itself), the form in which
  // an enumeration set goes to the host.
  uint64_t SetMask() const;

  // Raw access without conversion.
  int64_t RawInt() const { return i_; }
  double RawDouble() const { return d_; }
  bool RawBool() const { return b_; }
  const std::string& RawString() const { return s_; }
  std::string& MutableString() { return s_; }
  ScriptObject* RawObject() const { return o_; }
  const ClassInfo* RawClass() const { return c_; }
  const ArrayData* Items() const { return a_.get(); }
  // Items for writing: a dynamic array's own; a value array's after copying them when another
  // value shares them.
  ArrayData* MutableItems();
  // How many values hold these items (0 for a scalar).
  long ItemsUseCount() const { return a_.use_count(); }

  // Name of the kind for messages ("Integer", "String", ...).
  const char* KindName() const;

 private:
  VKind kind_;
  union {
    int64_t i_;
    double d_;
    bool b_;
    ScriptObject* o_;
    const ClassInfo* c_;
  };
  std::string s_;
  std::shared_ptr<ArrayData> a_;
  friend struct ArrayData;
};

// The nesting depth of V itself (0 for a scalar).
inline int NestingOf(const Value& v) { return v.Items() ? v.Items()->depth : 0; }
// True when Target is V's items or lies somewhere inside them.
bool ArrayReaches(const Value& v, const ArrayData* target);

// Declared types. Variant accepts any value; the others convert on assignment.
enum class TypeKind : uint8_t { Variant, Integer, Double, DateTime, String, Boolean, Object, Array, Set };

struct TypeInfo {
  TypeKind kind = TypeKind::Variant;
  std::string name;
  const ClassInfo* cls = nullptr;  // Object: the declared class (nullptr: any)
  TypeRef elem;                    // Array: element type
  bool dynamicArray = false;       // array of T (length set by SetLength)
  bool openArray = false;          // array of T as a parameter: indexed from 0, any length
  int64_t low = 0, high = -1;      // static array bounds
  // Integer: a narrow type's width in bits (Byte 8 ... Cardinal 32); assignment wraps to it.
  // 0 is the language's own 64-bit Integer.
  int bits = 0;
  bool isSigned = true;
  // String: at most this many characters are kept (string[N]; a Char is one); 0: no limit.
  int maxLen = 0;
  bool isChar = false;
};

TypeRef MakeType(TypeKind kind, std::string name);
// The value a variable of this type holds before anything is assigned.
Value DefaultValue(const TypeRef& t);
// Converts V for a variable, parameter or result of type T (errors raise ScriptError).
Value ConvertTo(const Value& v, const TypeRef& t);

// Operators of the language on variants.
enum class Op : uint8_t {
  Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr,
  Eq, Ne, Lt, Gt, Le, Ge, In,
};
Value BinaryOp(Op op, const Value& a, const Value& b);
Value NegateValue(const Value& v);
Value NotValue(const Value& v);

// Text of a double the way FloatToStr writes it: up to Precision significant digits, '.' as the
// decimal separator; fixed notation from 1E-5 up to 10^Precision, otherwise an exponent E+/-n.
std::string FormatDouble(double d, int precision = 15);
// Format's %f and %n: Decimals after the point, halves rounded away from zero in decimal,
// thousands separated by ',' when asked.
std::string FormatFloatFixed(double d, int decimals, bool thousands);
// Format's %e: Precision significant digits (two at least), an exponent of at least MinExpDigits digits.
std::string FormatFloatScientific(double d, int precision, int minExpDigits, bool plusSign);
// Integer text: decimal, or '$' followed by hexadecimal digits. Leading blanks are allowed;
// trailing ones too unless Strict (StrToInt's rule).
bool ParseIntText(const std::string& s, int64_t* v, bool strict = false);
bool ParseFloatText(const std::string& s, double* v);

// Date-times count days from 1899-12-30, the fraction being the time of day.
bool TryEncodeDate(int year, int month, int day, double* dt);
bool TryEncodeTime(int hour, int min, int sec, int msec, double* t);
void DecodeDateTime(double dt, int* year, int* month, int* day, int* hour, int* min, int* sec, int* msec);
int DayOfWeekOf(double dt);  // 1 = Sunday .. 7 = Saturday
// FormatDateTime patterns: yyyy yy mm m dd d hh h nn n ss s zzz, "..." and '...' literals,
// / and : as the separators of the product's locale (. and :).
std::string FormatDateTimeText(const std::string& format, double dt);
std::string DateTimeText(double dt);  // dd.mm.yyyy hh:nn:ss (time left out at midnight)

}  // namespace ytk::pas
