// What the filter condition control decides without a window: the conditions each mode offers,
// the number and date readers, the check of typed values and the built-in texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ytk::forms {

enum class TFilterEditMode { femNumber, femNumberCode, femString, femDate, femCustom };

// Kinds of value a condition takes.
enum TFilterValueKind : uint8_t {
  fvkNumber = 0, fvkNumberList = 1, fvkNumberRange = 2, fvkText = 3, fvkDate = 4, fvkDateRange = 5,
};
// ValueMode: bits 0-1 the number of value edits shown, bit 2 the condition needs no value.
constexpr uint8_t kFilterNoValue = 4;

struct TFilterItem {
  std::string Caption;  // already translated
  uint8_t ValueKind = 0;
  uint8_t ValueMode = 1;
  int Edits() const { return ValueMode & 3; }
};

using TFilterTranslate = std::function<std::string(const std::string&)>;

// The conditions of Mode in list order; ItemsNull adds "filled" and "not filled". Captions go
// through Translate (the built-in texts when it is empty).
std::vector<TFilterItem> FilterItemsFor(TFilterEditMode mode, bool itemsNull, const TFilterTranslate& translate);

// Every eight-character "$YTK" key of Text that the control knows replaced by its built-in
// Russian text (ANSI code page); unknown keys stay.
std::string FilterBuiltInText(const std::string& text);

// A number as the control reads it: trimmed, not empty, its first "." taken as the decimal
// separator DecimalSeparator (the system's), the whole text a floating-point number.
bool ReadFilterNumber(const std::string& text, char decimalSeparator, double* value = nullptr);
// A date written D.M.YYYY (leading zeros optional), year 1800 to 2200, a real calendar date;
// Value gets the date-time (days since 1899-12-30).
bool ReadFilterDate(const std::string& text, double* value = nullptr);

struct TFilterCheck {
  bool Ok = false;
  bool Valid1 = false, Valid2 = false;  // validity marks of the two value edits
  std::string Message;                  // a message key, not yet translated; empty when valid
};
// The check of the two values against Item (null: no condition chosen).
TFilterCheck CheckFilterValues(const TFilterItem* item, const std::string& value1, const std::string& value2,
                               char decimalSeparator);

// The red zigzag under an edit from Left to Left + Width whose bottom edge is Bottom: one
// polyline of three points per 4 pixels; none under 4 pixels.
struct TFilterPoint {
  int X, Y;
};
std::vector<std::vector<TFilterPoint>> FilterErrorZigzag(int left, int bottom, int width);

}  // namespace ytk::forms
