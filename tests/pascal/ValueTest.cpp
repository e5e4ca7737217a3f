// The variant value model: conversions and operators on their own.
#include <gtest/gtest.h>

#include <limits>

#include "pascal/Value.h"

namespace {

using namespace ytk::pas;

TEST(PascalValue, ConversionsOfTheVariantKind) {
  EXPECT_EQ(Value().AsInt(), 0);
  EXPECT_EQ(Value().AsString(), "");
  EXPECT_EQ(Value::Null().AsInt(), 0);
  EXPECT_FALSE(Value().AsBool());
  EXPECT_EQ(Value(" $FF ").AsInt(), 255);
  EXPECT_EQ(Value("0x10").AsInt(), 16);
  // The lowest 64-bit value must parse although its digits without the sign are one more than the
  // largest positive value; the next line refuses exactly those digits.
  EXPECT_EQ(Value("-9223372036854775808").AsInt(), std::numeric_limits<int64_t>::min());
  EXPECT_THROW(Value("9223372036854775808").AsInt(), ScriptError);  // 64-bit overflow
  EXPECT_EQ(Value(2.5).AsInt(), 2);                                  // halves to even
  EXPECT_EQ(Value("3.5").AsInt(), 4);
  EXPECT_THROW(Value(1e300).AsInt(), ScriptError);
  EXPECT_THROW(Value("abc").AsInt(), ScriptError);
  // The C library's number parser accepts "inf", but script text must not turn into an infinity.
  EXPECT_THROW(Value("inf").AsDouble(), ScriptError);
  EXPECT_TRUE(Value("TRUE").AsBool());
  EXPECT_FALSE(Value("0").AsBool());
  EXPECT_THROW(Value("maybe").AsBool(), ScriptError);
  EXPECT_EQ(Value(true).AsString(), "True");
  // The value must widen without a sign; read as a signed 32-bit number it would be -1.
  EXPECT_EQ(Value(uint32_t{4294967295u}).AsInt(), 4294967295LL);
  // Members 0, 2 and 8 set bits 1 + 4 + 256 = 0x105; 70 lies beyond the mask and is left out.
  EXPECT_EQ(Value::Set({Value(0), Value(2), Value(8), Value(70)}).SetMask(), 0x105u);
  EXPECT_THROW(Value(1).AsObject(), ScriptError);
  EXPECT_EQ(Value().AsObject(), nullptr);
}

TEST(PascalValue, ConvertToDeclaredTypes) {
  TypeRef i = MakeType(TypeKind::Integer, "Integer");
  TypeRef s = MakeType(TypeKind::String, "String");
  TypeRef b = MakeType(TypeKind::Boolean, "Boolean");
  // The type is named DWord but its kind is Variant, and the kind decides how ConvertTo treats a
  // value.
  TypeRef v = MakeType(TypeKind::Variant, "DWord");
  TypeRef set = MakeType(TypeKind::Set, "TMsgDlgButtons");
  EXPECT_EQ(ConvertTo(Value("42"), i).Kind(), VKind::Integer);
  EXPECT_EQ(ConvertTo(Value(42), s).RawString(), "42");
  EXPECT_EQ(ConvertTo(Value(), b).RawBool(), false);
  EXPECT_EQ(ConvertTo(Value("x"), v).Kind(), VKind::String);  // the variant kind keeps any value
  EXPECT_EQ(ConvertTo(Value(5), set).SetMask(), 5u);
  EXPECT_EQ(DefaultValue(s).Kind(), VKind::String);
  EXPECT_EQ(DefaultValue(v).Kind(), VKind::Unassigned);
}

TEST(PascalValue, OperatorsOnMixedKinds) {
  struct Row {
    const char* name;
    Op op;
    Value a, b;
    const char* want;  // AsString of the result
  };
  // 2^62 * 4 is 2^64, which wraps to 0. The lowest value divided by -1 and a shift by 64 are
  // undefined in plain C++, so they need results of their own. "abc" against 5 compares as text,
  // where "a" sorts after "5". Date 1.5 plus 1 is 2.5, noon on day 2, 1 January 1900.
  const Row rows[] = {
      {"int add wraps", Op::Add, Value(std::numeric_limits<int64_t>::max()), Value(1), "-9223372036854775808"},
      {"int mul wraps", Op::Mul, Value(int64_t{1} << 62), Value(4), "0"},
      {"min div -1", Op::IntDiv, Value(std::numeric_limits<int64_t>::min()), Value(-1), "-9223372036854775808"},
      {"min mod -1", Op::Mod, Value(std::numeric_limits<int64_t>::min()), Value(-1), "0"},
      {"shift beyond 63", Op::Shl, Value(1), Value(64), "0"},
      {"numeric string", Op::Sub, Value("10"), Value(4), "6"},
      {"float string", Op::Mul, Value("1.5"), Value(2), "3"},
      {"unassigned plus string", Op::Add, Value(), Value("s"), "s"},
      {"bool and bool", Op::And, Value(true), Value(false), "False"},
      {"string equal number", Op::Eq, Value("10"), Value(10), "True"},
      {"text against number compares as text", Op::Lt, Value("abc"), Value(5), "False"},
      {"null equals null", Op::Eq, Value::Null(), Value::Null(), "True"},
      {"null against a number", Op::Lt, Value::Null(), Value(5), "False"},
      {"nil equals unassigned", Op::Eq, Value::Nil(), Value(), "True"},
      {"bytes compare unsigned", Op::Gt, Value("\xC0"), Value("z"), "True"},
      {"in on a set", Op::In, Value("b"), Value::Set({Value("a"), Value("b")}), "True"},
      {"date plus days", Op::Add, Value::DateTime(1.5), Value(1), "01.01.1900 12:00:00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(BinaryOp(r.op, r.a, r.b).AsString(), r.want);
  }
  EXPECT_THROW(BinaryOp(Op::IntDiv, Value(1), Value(0)), ScriptError);
  EXPECT_THROW(BinaryOp(Op::Div, Value(1), Value(0.0)), ScriptError);
  // Text added to a number must itself read as a number: "10" - 4 gives 6 in the table, while "x"
  // + 1 throws.
  EXPECT_THROW(BinaryOp(Op::Add, Value("x"), Value(1)), ScriptError);
  EXPECT_THROW(BinaryOp(Op::In, Value(1), Value(2)), ScriptError);
  EXPECT_EQ(NegateValue(Value(std::numeric_limits<int64_t>::min())).RawInt(), std::numeric_limits<int64_t>::min());
}

TEST(PascalValue, DoublesPrintAsFloatToStr) {
  // At most 15 significant digits are kept. 123456789012345 has 15 and prints in full, while 1e15
  // would need 16 and switches to an exponent; on the small side 0.00001 stays plain and 1E-6 does
  // not.
  const std::pair<double, const char*> rows[] = {{4.43, "4.43"},   {1e15, "1E15"},       {123456789012345.0, "123456789012345"},
                                                 {1e-5, "0.00001"}, {1.5e-5, "0.000015"}, {1e-6, "1E-6"}, {0.0001, "0.0001"},   {-2.5e-10, "-2.5E-10"},
                                                 {0.0, "0"},       {1.0 / 3, "0.333333333333333"}};
  for (const auto& r : rows) EXPECT_EQ(FormatDouble(r.first), r.second) << r.second;
}

TEST(PascalValue, DatesRoundTripThroughTheCalendar) {
  struct Row {
    int y, m, d;
    double serial;
  };
  // Serials count days from 30 December 1899 and turn negative before it, as in the 1600 row.
  const Row rows[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 2, 29, 36585}, {1600, 3, 1, -109511}, {9999, 12, 31, 2958465}};
  for (const Row& r : rows) {
    double dt;
    ASSERT_TRUE(TryEncodeDate(r.y, r.m, r.d, &dt));
    EXPECT_EQ(dt, r.serial);
    int y, m, d;
    DecodeDateTime(dt, &y, &m, &d, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(y, r.y);
    EXPECT_EQ(m, r.m);
    EXPECT_EQ(d, r.d);
  }
  double dt;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, &dt));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, &dt));
  int h, mi, s, ms;
  // -0.25 is day -1 plus 0.75, and 0.75 * 24 is 18.
  DecodeDateTime(-0.25, nullptr, nullptr, nullptr, &h, &mi, &s, &ms);  // before 1899-12-30 the time still counts forward
  EXPECT_EQ(h, 18);
  // h sits in the year position of this call, so 9999 is the clamped year, not an hour.
  DecodeDateTime(1e300, &h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);  // hostile value: clamped, no overflow
  EXPECT_EQ(h, 9999);
  // 36526 is 1 January 2000 and .5 is noon. The slash comes out as a dot, and mm means the month
  // in the date but minutes after hh.
  EXPECT_EQ(FormatDateTimeText("dd/mm/yy hh:mm:ss.zzz", 36526.5), "01.01.00 12:00:00.000");
}

}  // namespace
