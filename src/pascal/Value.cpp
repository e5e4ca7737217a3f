// Conversions and operators of the script value model.
#include "pascal/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "core/text/qText.h"

namespace ytk::pas {

namespace {

const Limits kDefaultLimits;
thread_local const Limits* tCurrentLimits = nullptr;

ScriptError ConvertError(const std::string& what) { return ScriptError(what, "EConvertError"); }

int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

bool IsIntLike(const Value& v) {
  VKind k = v.Kind();
  return k == VKind::Integer || k == VKind::Boolean || k == VKind::Unassigned || k == VKind::Null;
}

// A string operand of arithmetic becomes the number it spells.
Value NumberOf(const Value& v) {
  if (!v.IsString()) return v;
  int64_t i;
  if (ParseIntText(v.RawString(), &i)) return Value(i);
  double d;
  if (ParseFloatText(v.RawString(), &d)) return Value(d);
  throw ConvertError("'" + v.RawString() + "' is not a valid number");
}

bool SetContains(const ArrayData* set, const Value& v);

bool ValuesEqual(const Value& a, const Value& b) { return BinaryOp(Op::Eq, a, b).RawBool(); }

bool SetContains(const ArrayData* set, const Value& v) {
  if (!set) return false;
  for (const Value& m : set->items)
    if (ValuesEqual(m, v)) return true;
  return false;
}

// Days from 1899-12-30 to Y-M-D of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468 + 25569;
}

int CompareBytes(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool CompareResult(Op op, int c) {
  switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
    default: return false;
  }
}

Value Compare(Op op, const Value& a, const Value& b) {
  VKind ka = a.Kind(), kb = b.Kind();
  if (ka == VKind::Null || kb == VKind::Null) {
    bool same = ka == kb;
    if (op == Op::Eq) return Value(same);
    if (op == Op::Ne) return Value(!same);
    return Value(false);
  }
  if (ka == VKind::Object || kb == VKind::Object || ka == VKind::Class || kb == VKind::Class) {
    auto ptr = [](const Value& v) -> const void* {
      if (v.Kind() == VKind::Object) return v.RawObject();
      if (v.Kind() == VKind::Class) return v.RawClass();
      if (v.Kind() == VKind::Unassigned) return nullptr;
      throw ScriptError(std::string("Cannot compare an object with a value of type ") + v.KindName());
    };
    bool eq = ptr(a) == ptr(b);
    if (op == Op::Eq) return Value(eq);
    if (op == Op::Ne) return Value(!eq);
    throw ScriptError("Objects can only be compared for equality");
  }
  if (ka == VKind::Set || kb == VKind::Set || ka == VKind::Array || kb == VKind::Array) {
    if (ka != kb || ka == VKind::Array) throw ScriptError("Invalid operands for comparison");
    const ArrayData* x = a.Items();
    const ArrayData* y = b.Items();
    auto subset = [](const ArrayData* p, const ArrayData* q) {
      for (const Value& m : p->items)
        if (!SetContains(q, m)) return false;
      return true;
    };
    switch (op) {
      case Op::Eq: return Value(subset(x, y) && subset(y, x));
      case Op::Ne: return Value(!(subset(x, y) && subset(y, x)));
      case Op::Le: return Value(subset(x, y));
      case Op::Ge: return Value(subset(y, x));
      default: throw ScriptError("Invalid operator for sets");
    }
  }
  if (ka == VKind::String && kb == VKind::String) return Value(CompareResult(op, CompareBytes(a.RawString(), b.RawString())));
  // A string against a number compares numerically when it spells one, otherwise as texts.
  Value x = a, y = b;
  if (ka == VKind::String || kb == VKind::String) {
    const Value& s = ka == VKind::String ? a : b;
    const Value& other = ka == VKind::String ? b : a;
    if (other.Kind() == VKind::Unassigned) {
      return Value(CompareResult(op, CompareBytes(a.AsString(), b.AsString())));
    }
    int64_t i;
    double d;
    Value n;
    if (ParseIntText(s.RawString(), &i)) {
      n = Value(i);
    } else if (ParseFloatText(s.RawString(), &d)) {
      n = Value(d);
    } else {
      return Value(CompareResult(op, CompareBytes(a.AsString(), b.AsString())));
    }
    if (ka == VKind::String) x = n; else y = n;
  }
  if (IsIntLike(x) && IsIntLike(y)) {
    int64_t p = x.AsInt(), q = y.AsInt();
    return Value(CompareResult(op, p < q ? -1 : (p > q ? 1 : 0)));
  }
  double p = x.AsDouble(), q = y.AsDouble();
  if (std::isnan(p) || std::isnan(q)) return Value(op == Op::Ne);
  return Value(CompareResult(op, p < q ? -1 : (p > q ? 1 : 0)));
}

}  // namespace

const Limits& CurrentLimits() { return tCurrentLimits ? *tCurrentLimits : kDefaultLimits; }

const Limits* SetCurrentLimits(const Limits* limits) {
  const Limits* old = tCurrentLimits;
  tCurrentLimits = limits;
  return old;
}

void CheckStringSize(uint64_t size) {
  if (size > CurrentLimits().maxStringBytes) throw ScriptError("String too long (limit of the script run)", "EOutOfMemory");
}

void CheckListSize(uint64_t count) {
  if (count > CurrentLimits().maxListItems) throw ScriptError("Too many items (limit of the script run)", "EOutOfMemory");
}

void CheckNesting(int depth) {
  if (depth > kMaxValueNesting) throw ScriptError("Arrays nested too deep", "EOutOfMemory");
}

namespace {
int DepthOfItems(const std::vector<Value>& items) {
  int d = 0;
  for (const Value& v : items)
    if (NestingOf(v) > d) d = NestingOf(v);
  CheckNesting(d + 1);
  return d + 1;
}
}  // namespace

ArrayData::~ArrayData() {
  // Arrays this one alone holds are taken over before they die, so a long chain of arrays
  // inside arrays is freed in a loop, not by one destructor calling the next.
  std::vector<std::shared_ptr<ArrayData>> pending;
  auto adopt = [&pending](std::vector<Value>& items) {
    for (Value& v : items)
      if (v.a_ && v.a_.use_count() == 1) pending.push_back(std::move(v.a_));
  };
  adopt(items);
  while (!pending.empty()) {
    std::shared_ptr<ArrayData> a = std::move(pending.back());
    pending.pop_back();
    adopt(a->items);
  }
}

bool ArrayReaches(const Value& v, const ArrayData* target) {
  std::vector<const ArrayData*> todo;
  std::unordered_set<const ArrayData*> seen;
  if (v.Items()) todo.push_back(v.Items());
  while (!todo.empty()) {
    const ArrayData* a = todo.back();
    todo.pop_back();
    if (a == target) return true;
    if (!seen.insert(a).second) continue;
    for (const Value& m : a->items)
      if (m.Items()) todo.push_back(m.Items());
  }
  return false;
}

Value Value::Set(std::vector<Value> members) {
  std::vector<Value> distinct;
  for (Value& m : members) {
    bool seen = false;
    for (const Value& d : distinct) seen = seen || ValuesEqual(d, m);
    if (!seen) distinct.push_back(std::move(m));
  }
  return SetConstructor(std::move(distinct));
}

Value Value::SetConstructor(std::vector<Value> members) {
  auto data = std::make_shared<ArrayData>();
  data->depth = DepthOfItems(members);
  data->items = std::move(members);
  Value v;
  v.kind_ = VKind::Set;
  v.a_ = std::move(data);
  return v;
}

Value Value::Array(std::vector<Value> items, int64_t low, TypeRef elemType, bool dynamic) {
  auto data = std::make_shared<ArrayData>();
  data->low = low;
  data->dynamic = dynamic;
  data->elemType = std::move(elemType);
  data->depth = DepthOfItems(items);
  data->items = std::move(items);
  Value v;
  v.kind_ = VKind::Array;
  v.a_ = std::move(data);
  return v;
}

ArrayData* Value::MutableItems() {
  if (!a_) return nullptr;
  if (!a_->dynamic && a_.use_count() > 1) a_ = std::make_shared<ArrayData>(*a_);
  return a_.get();
}

const char* Value::KindName() const {
  switch (kind_) {
    case VKind::Unassigned: return "Unassigned";
    case VKind::Null: return "Null";
    case VKind::Boolean: return "Boolean";
    case VKind::Integer: return "Integer";
    case VKind::Double: return "Double";
    case VKind::DateTime: return "TDateTime";
    case VKind::String: return "String";
    case VKind::Object: return "Object";
    case VKind::Class: return "Class";
    case VKind::Set: return "Set";
    case VKind::Array: return "Array";
  }
  return "?";
}

int64_t Value::AsInt() const {
  switch (kind_) {
    case VKind::Unassigned:
    case VKind::Null: return 0;
    case VKind::Boolean: return b_ ? 1 : 0;
    case VKind::Integer: return i_;
    case VKind::Double:
    case VKind::DateTime: {
      // Variants round to the nearest integer, halves to even.
      double r = std::nearbyint(d_);
      if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        throw ConvertError("Floating point value out of the integer range");
      return static_cast<int64_t>(r);
    }
    case VKind::String: {
      int64_t v;
      if (ParseIntText(s_, &v)) return v;
      double d;
      if (ParseFloatText(s_, &d)) return Value(d).AsInt();
      throw ConvertError("'" + s_ + "' is not a valid integer value");
    }
    default: break;
  }
  throw ConvertError(std::string("Cannot convert a value of type ") + KindName() + " to Integer");
}

double Value::AsDouble() const {
  switch (kind_) {
    case VKind::Unassigned:
    case VKind::Null: return 0;
    case VKind::Boolean: return b_ ? 1 : 0;
    case VKind::Integer: return static_cast<double>(i_);
    case VKind::Double:
    case VKind::DateTime: return d_;
    case VKind::String: {
      double d;
      if (ParseFloatText(s_, &d)) return d;
      throw ConvertError("'" + s_ + "' is not a valid floating point value");
    }
    default: break;
  }
  throw ConvertError(std::string("Cannot convert a value of type ") + KindName() + " to Double");
}

std::string DateTimeText(double dt);

std::string Value::AsString() const {
  switch (kind_) {
    case VKind::Unassigned:
    case VKind::Null: return std::string();
    case VKind::Boolean: return b_ ? "True" : "False";
    case VKind::Integer: return std::to_string(i_);
    case VKind::Double: return FormatDouble(d_);
    case VKind::DateTime: return DateTimeText(d_);
    case VKind::String: return s_;
    default: break;
  }
  throw ConvertError(std::string("Cannot convert a value of type ") + KindName() + " to String");
}

bool Value::AsBool() const {
  switch (kind_) {
    case VKind::Unassigned:
    case VKind::Null: return false;
    case VKind::Boolean: return b_;
    case VKind::Integer: return i_ != 0;
    case VKind::Double:
    case VKind::DateTime: return d_ != 0;
    case VKind::String: {
      if (SameText(s_, "True")) return true;
      if (SameText(s_, "False")) return false;
      int64_t v;
      if (ParseIntText(s_, &v)) return v != 0;
      throw ConvertError("'" + s_ + "' is not a valid boolean value");
    }
    default: break;
  }
  throw ConvertError(std::string("Cannot convert a value of type ") + KindName() + " to Boolean");
}

ScriptObject* Value::AsObject() const {
  switch (kind_) {
    case VKind::Object: return o_;
    case VKind::Unassigned:
    case VKind::Null: return nullptr;
    default: break;
  }
  throw ScriptError(std::string("Invalid class typecast: a value of type ") + KindName() + " is not an object", "EInvalidCast");
}

const ClassInfo* Value::AsClass() const {
  if (kind_ == VKind::Class) return c_;
  throw ScriptError(std::string("A value of type ") + KindName() + " is not a class", "EInvalidCast");
}

uint64_t Value::SetMask() const {
  if (kind_ == VKind::Integer) return static_cast<uint64_t>(i_);
  uint64_t mask = 0;
  if (kind_ == VKind::Set || kind_ == VKind::Array) {
    for (const Value& m : a_->items) {
      int64_t b = m.AsInt();
      if (b >= 0 && b < 64) mask |= uint64_t{1} << b;
    }
    return mask;
  }
  if (kind_ == VKind::Unassigned || kind_ == VKind::Null) return 0;
  throw ConvertError(std::string("Cannot convert a value of type ") + KindName() + " to a set");
}

TypeRef MakeType(TypeKind kind, std::string name) {
  auto t = std::make_shared<TypeInfo>();
  t->kind = kind;
  t->name = std::move(name);
  return t;
}

Value DefaultValue(const TypeRef& t) {
  if (!t) return Value();
  switch (t->kind) {
    case TypeKind::Variant: return Value();
    case TypeKind::Integer: return Value(int64_t{0});
    case TypeKind::Double: return Value(0.0);
    case TypeKind::DateTime: return Value::DateTime(0);
    case TypeKind::String: return Value(std::string());
    case TypeKind::Boolean: return Value(false);
    case TypeKind::Object: return Value::Nil();
    case TypeKind::Set: return Value::Set({});
    case TypeKind::Array: {
      bool fixed = !t->dynamicArray && !t->openArray;
      std::vector<Value> items;
      if (fixed && t->high >= t->low) {
        uint64_t n = static_cast<uint64_t>(t->high - t->low) + 1;
        CheckListSize(n);
        items.assign(n, DefaultValue(t->elem));
      }
      return Value::Array(std::move(items), fixed ? t->low : 0, t->elem, t->dynamicArray);
    }
  }
  return Value();
}

namespace {

// An integer as a narrow type stores it: the low bits, read signed or unsigned.
int64_t WrapToWidth(int64_t v, const TypeInfo& t) {
  if (t.bits <= 0 || t.bits >= 64) return v;
  uint64_t mask = (uint64_t{1} << t.bits) - 1;
  uint64_t u = static_cast<uint64_t>(v) & mask;
  if (t.isSigned && (u >> (t.bits - 1)) & 1) return static_cast<int64_t>(u | ~mask);
  return static_cast<int64_t>(u);
}

// The items of V as an array of type T: a dynamic array variable shares them, a static array or
// an open-array parameter gets them with its own low bound and value semantics.
Value ArrayAs(const Value& v, const TypeRef& t) {
  const ArrayData* a = v.Items();
  if (t->dynamicArray) {
    if (v.Kind() == VKind::Array && a->dynamic) return v;
    return Value::Array(a->items, 0, t->elem, true);
  }
  int64_t low = t->openArray ? 0 : t->low;
  if (v.Kind() == VKind::Array && !a->dynamic && a->low == low) return v;
  return Value::Array(a->items, low, t->openArray ? a->elemType : t->elem, false);
}

}  // namespace

Value ConvertTo(const Value& v, const TypeRef& t) {
  if (!t) return v;
  switch (t->kind) {
    case TypeKind::Variant: return v;
    case TypeKind::Integer: {
      int64_t i = v.Kind() == VKind::Integer ? v.RawInt() : v.AsInt();
      if (t->bits) return Value(WrapToWidth(i, *t));
      return v.Kind() == VKind::Integer ? v : Value(i);
    }
    case TypeKind::Double: return v.Kind() == VKind::Double ? v : Value(v.AsDouble());
    case TypeKind::DateTime: return Value::DateTime(v.AsDouble());
    case TypeKind::String: {
      if (t->maxLen > 0) {
        std::string s = v.AsString();
        if (s.size() > static_cast<size_t>(t->maxLen)) s.resize(static_cast<size_t>(t->maxLen));
        return Value(std::move(s));
      }
      return v.IsString() ? v : Value(v.AsString());
    }
    case TypeKind::Boolean: return v.Kind() == VKind::Boolean ? v : Value(v.AsBool());
    case TypeKind::Object: return Value::Object(v.AsObject());
    case TypeKind::Set:
      if (v.Kind() == VKind::Set) return v;
      if (v.Kind() == VKind::Array) return Value::Set(v.Items()->items);
      if (v.IsUnassigned()) return Value::Set({});
      if (v.Kind() == VKind::Integer) {
        std::vector<Value> m;
        for (int b = 0; b < 64; ++b)
          if ((static_cast<uint64_t>(v.RawInt()) >> b) & 1) m.emplace_back(b);
        return Value::Set(std::move(m));
      }
      throw ConvertError(std::string("Cannot convert a value of type ") + v.KindName() + " to a set");
    case TypeKind::Array:
      if (v.Kind() == VKind::Array || v.Kind() == VKind::Set) return ArrayAs(v, t);
      // nil is the empty dynamic array.
      if (v.IsUnassigned() || (v.IsNil() && t->dynamicArray)) return DefaultValue(t);
      throw ConvertError(std::string("Cannot convert a value of type ") + v.KindName() + " to an array");
  }
  return v;
}

Value BinaryOp(Op op, const Value& a, const Value& b) {
  VKind ka = a.Kind(), kb = b.Kind();
  switch (op) {
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge:
      return Compare(op, a, b);
    case Op::In:
      if (kb != VKind::Set && kb != VKind::Array) throw ScriptError("The right operand of 'in' must be a set");
      return Value(SetContains(b.Items(), a));
    default: break;
  }
  if (ka == VKind::Set || kb == VKind::Set) {
    if (ka != kb) throw ScriptError("Invalid operands for a set operator");
    std::vector<Value> out;
    if (op == Op::Add) {
      out = a.Items()->items;
      for (const Value& m : b.Items()->items) out.push_back(m);
      CheckListSize(out.size());
    } else if (op == Op::Sub || op == Op::Mul) {
      for (const Value& m : a.Items()->items)
        if (SetContains(b.Items(), m) == (op == Op::Mul)) out.push_back(m);
    } else {
      throw ScriptError("Invalid operator for sets");
    }
    return Value::Set(std::move(out));
  }
  if (op == Op::Add && (ka == VKind::String || kb == VKind::String) &&
      (ka == VKind::String || ka == VKind::Unassigned) && (kb == VKind::String || kb == VKind::Unassigned)) {
    const std::string& x = ka == VKind::String ? a.RawString() : std::string();
    const std::string& y = kb == VKind::String ? b.RawString() : std::string();
    CheckStringSize(uint64_t{x.size()} + y.size());
    std::string r;
    r.reserve(x.size() + y.size());
    r += x;
    r += y;
    return Value(std::move(r));
  }
  if (ka == VKind::Object || kb == VKind::Object || ka == VKind::Class || kb == VKind::Class ||
      ka == VKind::Array || kb == VKind::Array) {
    throw ScriptError("Invalid operands for an arithmetic operator");
  }
  Value x = NumberOf(a), y = NumberOf(b);
  switch (op) {
    case Op::And: case Op::Or: case Op::Xor:
      if (x.Kind() == VKind::Boolean && y.Kind() == VKind::Boolean) {
        bool p = x.RawBool(), q = y.RawBool();
        return Value(op == Op::And ? (p && q) : op == Op::Or ? (p || q) : (p != q));
      } else {
        int64_t p = x.AsInt(), q = y.AsInt();
        return Value(op == Op::And ? (p & q) : op == Op::Or ? (p | q) : (p ^ q));
      }
    case Op::Shl: case Op::Shr: {
      uint64_t p = static_cast<uint64_t>(x.AsInt());
      int64_t q = y.AsInt();
      if (q < 0 || q > 63) return Value(int64_t{0});
      return Value(static_cast<int64_t>(op == Op::Shl ? p << q : p >> q));
    }
    case Op::IntDiv: case Op::Mod: {
      int64_t p = x.AsInt(), q = y.AsInt();
      if (q == 0) throw ScriptError("Division by zero", "EDivByZero");
      if (q == -1) return Value(op == Op::IntDiv ? WrapSub(0, p) : int64_t{0});
      return Value(op == Op::IntDiv ? p / q : p % q);
    }
    case Op::Div: {
      double q = y.AsDouble();
      if (q == 0) throw ScriptError("Division by zero", "EZeroDivide");
      return Value(x.AsDouble() / q);
    }
    case Op::Add: case Op::Sub: case Op::Mul: {
      bool date = (x.Kind() == VKind::DateTime || y.Kind() == VKind::DateTime) && op != Op::Mul;
      if (IsIntLike(x) && IsIntLike(y)) {
        int64_t p = x.AsInt(), q = y.AsInt();
        return Value(op == Op::Add ? WrapAdd(p, q) : op == Op::Sub ? WrapSub(p, q) : WrapMul(p, q));
      }
      double p = x.AsDouble(), q = y.AsDouble();
      double r = op == Op::Add ? p + q : op == Op::Sub ? p - q : p * q;
      return date ? Value::DateTime(r) : Value(r);
    }
    default: break;
  }
  throw ScriptError("Invalid operator");
}

Value NegateValue(const Value& v) {
  Value n = NumberOf(v);
  switch (n.Kind()) {
    case VKind::Integer: return Value(WrapSub(0, n.RawInt()));
    case VKind::Double: return Value(-n.RawDouble());
    case VKind::DateTime: return Value::DateTime(-n.RawDouble());
    case VKind::Unassigned: case VKind::Null: return Value(int64_t{0});
    case VKind::Boolean: return Value(int64_t{n.RawBool() ? -1 : 0});
    default: break;
  }
  throw ScriptError(std::string("Cannot negate a value of type ") + v.KindName());
}

Value NotValue(const Value& v) {
  if (v.Kind() == VKind::Boolean) return Value(!v.RawBool());
  if (v.IsUnassigned() || v.IsNull()) return Value(true);
  return Value(~NumberOf(v).AsInt());
}

namespace {

// A double as decimal digits: value = 0.d1d2d3... x 10^exp, no trailing zeros (none for 0).
struct Decimal {
  bool negative = false;
  std::string digits;
  int exp = 0;
};

// The double rounded to Significant digits first (15: what a double holds reliably), so that
// 2.675 is the decimal 2.675 it was written as, not 2.67499999999999982...
Decimal ToDecimal(double d, int significant = 15) {
  Decimal r;
  r.negative = std::signbit(d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(d));
  const char* e = std::strchr(buf, 'e');
  for (const char* p = buf; p < e; ++p)
    if (*p >= '0' && *p <= '9') r.digits += *p;
  r.exp = std::atoi(e + 1) + 1;
  while (!r.digits.empty() && r.digits.back() == '0') r.digits.pop_back();
  if (r.digits.empty()) r.negative = false;
  return r;
}

// Keeps the first Keep digits, rounding the rest half away from zero (decimal rounding).
void RoundTo(Decimal* d, int keep) {
  if (keep >= static_cast<int>(d->digits.size())) return;
  if (keep < 0) {
    d->digits.clear();
  } else {
    bool up = d->digits[static_cast<size_t>(keep)] >= '5';
    d->digits.resize(static_cast<size_t>(keep));
    if (up) {
      int i = keep - 1;
      while (i >= 0 && d->digits[static_cast<size_t>(i)] == '9') d->digits[static_cast<size_t>(i--)] = '0';
      if (i < 0) {
        d->digits.insert(d->digits.begin(), '1');
        ++d->exp;
      } else {
        ++d->digits[static_cast<size_t>(i)];
      }
    }
  }
  while (!d->digits.empty() && d->digits.back() == '0') d->digits.pop_back();
  if (d->digits.empty()) d->negative = false;
}

char DigitAt(const Decimal& d, int i) { return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0'; }

std::string NonFinite(double d) {
  if (std::isnan(d)) return "NAN";
  return d > 0 ? "INF" : "-INF";
}

// Digits before the point (at least "0"), grouped by thousands when asked.
std::string IntegerPart(const Decimal& d, bool thousands) {
  std::string out;
  int n = d.exp > 0 ? d.exp : 0;
  for (int i = 0; i < n; ++i) {
    if (thousands && i > 0 && (n - i) % 3 == 0) out += ',';
    out += DigitAt(d, i);
  }
  return out.empty() ? "0" : out;
}

}  // namespace

std::string FormatFloatFixed(double value, int decimals, bool thousands) {
  if (!std::isfinite(value)) return NonFinite(value);
  Decimal d = ToDecimal(value);
  RoundTo(&d, d.exp + decimals);
  std::string out = d.negative ? "-" : "";
  out += IntegerPart(d, thousands);
  if (decimals > 0) {
    out += '.';
    for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.exp + i);
  }
  return out;
}

std::string FormatFloatScientific(double value, int precision, int minExpDigits, bool plusSign) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (precision < 2) precision = 2;
  Decimal d = ToDecimal(value, precision > 15 ? 15 : precision);
  RoundTo(&d, precision);
  int e = d.digits.empty() ? 0 : d.exp - 1;
  std::string out = d.negative ? "-" : "";
  out += DigitAt(d, 0);
  if (precision > 1) {
    out += '.';
    for (int i = 1; i < precision; ++i) out += DigitAt(d, i);
  }
  std::string ex = std::to_string(e < 0 ? -e : e);
  while (static_cast<int>(ex.size()) < minExpDigits) ex.insert(ex.begin(), '0');
  return out + "E" + (e < 0 ? "-" : plusSign ? "+" : "") + ex;
}

std::string FormatDouble(double value, int precision) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (precision < 1 || precision > 15) precision = 15;
  Decimal d = ToDecimal(value, precision);
  if (d.digits.empty()) return "0";
  int e = d.exp - 1;  // the exponent of d.ddd notation
  std::string out = d.negative ? "-" : "";
  if (e < -5 || e >= precision) {
    out += d.digits[0];
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    return out + "E" + (e < 0 ? "-" : "") + std::to_string(e < 0 ? -e : e);
  }
  out += IntegerPart(d, false);
  if (static_cast<int>(d.digits.size()) > d.exp) {
    out += '.';
    for (int i = d.exp < 0 ? d.exp : 0; i < 0; ++i) out += '0';
    out += d.digits.substr(static_cast<size_t>(d.exp > 0 ? d.exp : 0));
  }
  return out;
}

bool ParseIntText(const std::string& text, int64_t* v, bool strict) {
  std::string s = strict ? TrimLeft(text) : Trim(text);
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t acc = 0;
  const uint64_t limit = neg ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; i < s.size(); ++i) {
    char c = s[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    unsigned base = hex ? 16 : 10;
    if (acc > (limit - digit) / base) return false;
    acc = acc * base + digit;
  }
  *v = neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
  return true;
}

bool ParseFloatText(const std::string& text, double* v) {
  std::string s = Trim(text);
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  if (*b == '+') ++b;
  if (b == e) return false;
  // Only plain decimal notation: from_chars would also take "inf" and "nan".
  for (const char* p = b; p < e; ++p) {
    char c = *p;
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return false;
  }
  double d = 0;
  auto r = std::from_chars(b, e, d, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e) return false;
  *v = d;
  return true;
}

}  // namespace ytk::pas

namespace ytk::pas {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

std::string Pad(int64_t v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return v < 0 ? "-" + s : s;
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, double* dt) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  *dt = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, double* t) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
  *t = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / 86400000.0;
  return true;
}

void DecodeDateTime(double dt, int* year, int* month, int* day, int* hour, int* min, int* sec, int* msec) {
  // Keep the date part inside years 1..9999 so hostile values cannot overflow the arithmetic.
  if (!(dt > -693593.0)) dt = -693593.0;
  if (!(dt < 2958466.0)) dt = 2958465.99999;
  double whole = std::floor(dt);
  int64_t ms = static_cast<int64_t>(std::llround((dt - whole) * 86400000.0));
  int64_t days = static_cast<int64_t>(whole);
  if (ms >= 86400000) {
    ms -= 86400000;
    ++days;
  }
  // Civil from days (days since 1970-01-01 = days - 25569).
  int64_t z = days - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  if (year) *year = static_cast<int>(y + (m <= 2));
  if (month) *month = static_cast<int>(m);
  if (day) *day = static_cast<int>(d);
  if (hour) *hour = static_cast<int>(ms / 3600000);
  if (min) *min = static_cast<int>(ms / 60000 % 60);
  if (sec) *sec = static_cast<int>(ms / 1000 % 60);
  if (msec) *msec = static_cast<int>(ms % 1000);
}

int DayOfWeekOf(double dt) {
  int64_t days = static_cast<int64_t>(std::floor(dt < -693593.0 ? -693593.0 : (dt > 2958465.0 ? 2958465.0 : dt)));
  // 1899-12-30 was a Saturday (7).
  int64_t r = (days + 6) % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

std::string FormatDateTimeText(const std::string& f, double dt) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(dt, &y, &mo, &d, &h, &mi, &s, &ms);
  std::string out;
  size_t i = 0;
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < f.size() && (f[i + n] | 0x20) == c) ++n;
    return n;
  };
  bool lastWasHour = false;
  while (i < f.size()) {
    char c = f[i];
    char lc = static_cast<char>(c | 0x20);
    if (c == '"' || c == '\'') {
      size_t e = f.find(c, i + 1);
      if (e == std::string::npos) e = f.size();
      out += f.substr(i + 1, e - i - 1);
      i = e < f.size() ? e + 1 : e;
      continue;
    }
    if (lc == 'y') {
      size_t n = run('y');
      out += n <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
      i += n;
    } else if (lc == 'm') {
      size_t n = run('m');
      // m right after an hour means minutes, as in the usual pattern language.
      if (lastWasHour) out += n >= 2 ? Pad(mi, 2) : std::to_string(mi);
      else out += n >= 2 ? Pad(mo, 2) : std::to_string(mo);
      i += n;
      lastWasHour = false;
      continue;
    } else if (lc == 'd') {
      size_t n = run('d');
      out += n >= 2 ? Pad(d, 2) : std::to_string(d);
      i += n;
    } else if (lc == 'h') {
      size_t n = run('h');
      out += n >= 2 ? Pad(h, 2) : std::to_string(h);
      i += n;
      lastWasHour = true;
      continue;
    } else if (lc == 'n') {
      size_t n = run('n');
      out += n >= 2 ? Pad(mi, 2) : std::to_string(mi);
      i += n;
    } else if (lc == 's') {
      size_t n = run('s');
      out += n >= 2 ? Pad(s, 2) : std::to_string(s);
      i += n;
    } else if (lc == 'z') {
      size_t n = run('z');
      out += n >= 3 ? Pad(ms, 3) : std::to_string(ms);
      i += n;
    } else if (c == '/') {
      out += '.';
      ++i;
    } else {
      out += c;
      ++i;
      if (c == ':' || c == ' ') continue;  // keep "hh:mm" meaning minutes
    }
    lastWasHour = false;
  }
  return out;
}

std::string DateTimeText(double dt) {
  int h, mi, s, ms;
  DecodeDateTime(dt, nullptr, nullptr, nullptr, &h, &mi, &s, &ms);
  if (h == 0 && mi == 0 && s == 0) return FormatDateTimeText("dd.mm.yyyy", dt);
  return FormatDateTimeText("dd.mm.yyyy hh:nn:ss", dt);
}

}  // namespace ytk::pas
