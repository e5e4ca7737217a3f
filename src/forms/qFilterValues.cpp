// The filter condition control's rules, kept apart from its window so they run anywhere.
#include "forms/qFilterValues.h"

#include <cmath>
#include <cstdlib>

#include "core/text/qText.h"

namespace ytk::forms {

namespace {

// Holds the filter's rules as functions that keep no state between calls. Tables of rows give each
// mode its conditions, and FilterItemsFor turns them into captioned items that carry a value kind
// and an edit count. CheckFilterValues later uses that kind to pick the number or date reader and
// reports validity with a message key. Texts travel as keys until a translator or the built-in
// table replaces them, so the check itself does not depend on the language.
struct TBuiltIn {
  const char* key;
  const char* text;  // UTF-8
};
// Covers the keys used by the condition rows and by CheckFilterValues. A key added there without
// an entry here would show as raw "$YTK" text when no translator is set.
const TBuiltIn kBuiltIns[] = {
    {"$YTK0887", "Равно (=)"},
    {"$YTK0485", "Не равно (<>)"},
    {"$YTK0079", "Больше (>)"},
    {"$YTK0402", "Меньше (<)"},
    {"$YTK0088", "В диапазоне"},
    {"$YTK0112", "Вне диапазона"},
    {"$YTK0273", "Заполнено"},
    {"$YTK0474", "Не заполнено"},
    {"$YTK1012", "Содержит"},
    {"$YTK0486", "Не содержит"},
    {"$YTK0467", "Начинается с ..."},
    {"$YTK0265", "Заканчивается на"},
    {"$YTK0886", "Равно"},
    {"$YTK0484", "Не равно"},
    {"$YTK0471", "Не задан тип фильтрации"},
    {"$YTK0469", "Не задан образец поиска"},
    {"$YTK0510", "Некорректное число"},
    {"$YTK0511", "Некорректное число или список чисел"},
    {"$YTK0506", "Некорректная конечная граница диапазона"},
    {"$YTK0507", "Некорректная начальная граница диапазона"},
    {"$YTK0354", "Конечная граница должна быть больше начальной"},
    {"$YTK0503", "Некорректная дата"},
    {"$YTK0504", "Некорректная дата конца периода"},
    {"$YTK0505", "Некорректная дата начала периода"},
};

// One condition: caption key, value kind and ValueMode, which here is simply the number of edits,
// 1 or 2.
struct TItemRow {
  const char* key;
  uint8_t kind;
  uint8_t mode;
};
// Row order is the order in the list, and callers choose conditions by index, so moving a row
// changes what a stored index means.
const TItemRow kNumberItems[] = {{"$YTK0887", fvkNumberList, 1}, {"$YTK0485", fvkNumberList, 1},
                                 {"$YTK0079", fvkNumber, 1},     {"$YTK0402", fvkNumber, 1},
                                 {"$YTK0088", fvkNumberRange, 2}, {"$YTK0112", fvkNumberRange, 2}};
const TItemRow kNumberCodeItems[] = {{"$YTK0887", fvkNumberList, 1}, {"$YTK0485", fvkNumberList, 1}};
// A caption may hold more than a key. In "$YTK0265 ..." the eight key characters are replaced and
// the trailing " ..." stays.
const TItemRow kStringItems[] = {{"$YTK1012", fvkText, 1}, {"$YTK0486", fvkText, 1},     {"$YTK0467", fvkText, 1},
                                 {"$YTK0265 ...", fvkText, 1}, {"$YTK0886", fvkText, 1}, {"$YTK0484", fvkText, 1}};
const TItemRow kDateItems[] = {{"$YTK0887", fvkDate, 1}, {"$YTK0485", fvkDate, 1},     {"$YTK0079", fvkDate, 1},
                               {"$YTK0402", fvkDate, 1}, {"$YTK0088", fvkDateRange, 2}, {"$YTK0112", fvkDateRange, 2}};

bool IsKeyAt(const std::string& s, size_t i) {
  // The length test comes first, so the digit loop below cannot run past the end of the string.
  if (i + 8 > s.size() || s.compare(i, 4, "$YTK") != 0) return false;
  for (size_t k = i + 4; k < i + 8; ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  return true;
}

// Whole decimal number, optionally signed, nothing else.
bool ReadWhole(const std::string& text, int* value) {
  const std::string t = Trim(text);
  size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  // Rejects an empty text or a lone sign. At most 9 digits are allowed, so the largest value,
  // 999999999, fits an int and atoi cannot overflow.
  if (i >= t.size() || t.size() - i > 9) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  *value = std::atoi(t.c_str());
  return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1899-12-30 to the date (proleptic Gregorian).
double DaysOf(int y, int m, int d) {
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int yy = y - 1;
  long days = yy * 365L + yy / 4 - yy / 100 + yy / 400 + kBefore[m - 1] + d;
  // kBefore holds common-year totals, so the leap day is added from March on. 29 February needs no
  // correction, being 31 + 29 = day 60.
  if (m > 2 && IsLeap(y)) ++days;
  return static_cast<double>(days - 693594L);  // 693594: days of 1899-12-30 counted the same way
}

}  // namespace

std::string FilterBuiltInText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (IsKeyAt(text, i)) {
      const std::string key = text.substr(i, 8);
      const char* found = nullptr;
      for (const TBuiltIn& b : kBuiltIns)
        if (key == b.key) found = b.text;
      if (found) {
        out += ToAnsi(found);
        i += 8;
        continue;
      }
    }
    // Ordinary text and unknown keys are copied one character at a time, so a known key starting
    // right after them is still found.
    out += text[i++];
  }
  return out;
}

std::vector<TFilterItem> FilterItemsFor(TFilterEditMode mode, bool itemsNull, const TFilterTranslate& translate) {
  const TItemRow* rows = nullptr;
  size_t count = 0;
  uint8_t nullKind = fvkNumber;
  switch (mode) {
    case TFilterEditMode::femNumber: rows = kNumberItems, count = std::size(kNumberItems); break;
    case TFilterEditMode::femNumberCode: rows = kNumberCodeItems, count = std::size(kNumberCodeItems); break;
    case TFilterEditMode::femString:
      rows = kStringItems, count = std::size(kStringItems), nullKind = fvkText;
      break;
    case TFilterEditMode::femDate: rows = kDateItems, count = std::size(kDateItems), nullKind = fvkDate; break;
    // Returns before the null items are added, so this mode has an empty list even with itemsNull
    // set.
    case TFilterEditMode::femCustom: return {};
  }
  auto tr = [&](const std::string& key) { return translate ? translate(key) : FilterBuiltInText(key); };
  std::vector<TFilterItem> items;
  for (size_t i = 0; i < count; ++i) items.push_back({tr(rows[i].key), rows[i].kind, rows[i].mode});
  if (itemsNull) {
    // Appended last, so the indexes of the ordinary conditions do not shift: in femNumber these
    // two become 6 and 7. Their kind does not affect the check, which accepts a no-value condition
    // before looking at it.
    items.push_back({tr("$YTK0273"), nullKind, kFilterNoValue});
    items.push_back({tr("$YTK0474"), nullKind, kFilterNoValue});
  }
  return items;
}

bool ReadFilterNumber(const std::string& text, char decimalSeparator, double* value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  // With ',' as separator both "1.5" and "1,5" are read as 1.5. Only the first dot is changed, so
  // "1.2.3" still fails at the second one.
  if (size_t dot = t.find('.'); dot != std::string::npos) t[dot] = decimalSeparator;
  // sign, digits, one separator, digits, an optional exponent; at least one mantissa digit
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  size_t digits = 0;
  std::string canon = t.substr(0, i);
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') canon += t[i++], ++digits;
  if (i < t.size() && t[i] == decimalSeparator) {
    // The rebuilt text uses '.', which strtod expects in the C locale, whatever separator was
    // typed.
    canon += '.';
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') canon += t[i++], ++digits;
  }
  // Digits on either side of the separator are enough: "5." and ".5" pass, "." and "-" do not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    canon += t[i++];
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) canon += t[i++];
    size_t exp = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') canon += t[i++], ++exp;
    // An exponent mark needs digits after it, so "2e" and "2e+" are refused.
    if (exp == 0) return false;
  }
  if (i != t.size()) return false;
  const double v = std::strtod(canon.c_str(), nullptr);
  // A well-formed number can still be too large for a double: "1e999" becomes infinity and is
  // refused.
  if (!std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

bool ReadFilterDate(const std::string& text, double* value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  const size_t a = t.find('.');
  const size_t b = a == std::string::npos ? std::string::npos : t.find('.', a + 1);
  // Cuts at the first two dots. A missing part becomes an empty string, and a third dot stays in
  // the year part; ReadWhole refuses both.
  const std::string ds = t.substr(0, a);
  const std::string ms = a == std::string::npos ? "" : t.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  const std::string ys = b == std::string::npos ? "" : t.substr(b + 1);
  int d = 0, m = 0, y = 0;
  if (!ReadWhole(ds, &d) || !ReadWhole(ms, &m) || !ReadWhole(ys, &y)) return false;
  // Two-digit years are not expanded, so "1.2.24" fails as year 24. The month range must be
  // settled before kDays is indexed below.
  if (y < 1800 || y > 2200 || m < 1 || m > 12 || d < 1) return false;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int last = kDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
  if (d > last) return false;
  if (value) *value = DaysOf(y, m, d);
  return true;
}

TFilterCheck CheckFilterValues(const TFilterItem* item, const std::string& value1, const std::string& value2,
                               char decimalSeparator) {
  TFilterCheck c;
  if (!item) {
    c.Message = "$YTK0471";
    return c;
  }
  if (item->ValueMode & kFilterNoValue) {
    c.Ok = c.Valid1 = c.Valid2 = true;
    return c;
  }
  // Returns the result with Ok still false and the marks as they stand. Kinds with one value have
  // not set them yet, so both are false.
  auto fail = [&](const char* key) {
    c.Message = key;
    return c;
  };
  switch (item->ValueKind) {
    case fvkText:
      if (Trim(value1).empty()) return fail("$YTK0469");
      break;
    case fvkNumber:
      if (!ReadFilterNumber(value1, decimalSeparator)) return fail("$YTK0510");
      break;
    case fvkNumberList: {
      // The added comma closes the last piece, so the loop needs no special case for it. "1, 2.5"
      // gives "1" and " 2.5", which both pass. An empty text, "1,,2" and "1," each yield an empty
      // piece and fail. A comma splits even when it is the decimal separator, so "1,5" is checked
      // as 1 and 5.
      const std::string list = Trim(value1) + ",";
      size_t from = 0;
      for (size_t comma; (comma = list.find(',', from)) != std::string::npos; from = comma + 1)
        if (!ReadFilterNumber(list.substr(from, comma - from), decimalSeparator)) return fail("$YTK0511");
      break;
    }
    case fvkNumberRange: {
      double a = 0, b = 0;
      // Both bounds are read before any return, so each edit gets its own mark and a correct bound
      // is not underlined.
      c.Valid1 = ReadFilterNumber(value1, decimalSeparator, &a);
      c.Valid2 = ReadFilterNumber(value2, decimalSeparator, &b);
      // the second bound's message wins when both are wrong
      if (!c.Valid2) return fail("$YTK0506");
      if (!c.Valid1) return fail("$YTK0507");
      // Equal bounds pass, so 5 to 5 is accepted. For 7 to 5 both edits are marked, as either
      // could be the wrong one.
      if (a > b) {
        c.Valid1 = c.Valid2 = false;
        return fail("$YTK0354");
      }
      break;
    }
    case fvkDate:
      if (!ReadFilterDate(value1)) return fail("$YTK0503");
      break;
    case fvkDateRange:
      c.Valid1 = ReadFilterDate(value1);
      c.Valid2 = ReadFilterDate(value2);
      if (!c.Valid2) return fail("$YTK0504");
      if (!c.Valid1) return fail("$YTK0505");
      break;
    default:
      break;
  }
  c.Ok = c.Valid1 = c.Valid2 = true;
  return c;
}

std::vector<std::vector<TFilterPoint>> FilterErrorZigzag(int left, int bottom, int width) {
  std::vector<std::vector<TFilterPoint>> lines;
  // Each stroke starts where the previous one ended. A width of 10 gives two strokes covering 8
  // pixels, and the last 2 stay bare. The tips touch the bottom edge and the feet lie 4 pixels
  // below it.
  for (int k = 1; k <= width / 4; ++k)
    lines.push_back({{left + 4 * k - 4, bottom + 4}, {left + 4 * k - 2, bottom}, {left + 4 * k, bottom + 4}});
  return lines;
}

}  // namespace ytk::forms
