/*
 * Converts typed values to ini text and back, and applies them to files through the ini document
 * functions. A read goes from LoadIniFile through Get to ParseIniValue, and a missing key or
 * unsuitable text ends in the caller's fallback. A write goes through FormatIniValue to
 * IniWriteString once the folder and the file's attributes are prepared. Nothing is kept between
 * calls, so a change to how FormatIniValue writes a type needs the matching change in
 * ParseIniValue.
 */
#include "app/uIniAccess.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/uFileFunctions.h"
#include "app/uIniFile.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"

namespace vk {

IniValue IniValue::Integer(int64_t v) {
  IniValue r;
  r.type = IniType::Integer;
  r.integer = v;
  return r;
}
IniValue IniValue::Float(double v) {
  IniValue r;
  r.type = IniType::Float;
  r.real = v;
  return r;
}
IniValue IniValue::String(std::string v) {
  IniValue r;
  r.type = IniType::String;
  r.text = std::move(v);
  return r;
}
IniValue IniValue::DateTime(const platform::LocalDateTime& v) {
  IniValue r;
  r.type = IniType::DateTime;
  r.when = v;
  r.when.millisecond = 0;  // the file keeps whole seconds
  return r;
}
IniValue IniValue::Date(int year, int month, int day) {
  IniValue r;
  r.type = IniType::Date;
  r.when.year = year;
  r.when.month = month;
  r.when.day = day;
  return r;
}
IniValue IniValue::Time(int hour, int minute, int second) {
  IniValue r;
  r.type = IniType::Time;
  r.when.hour = hour;
  r.when.minute = minute;
  r.when.second = second;
  return r;
}
IniValue IniValue::Boolean(bool v) {
  IniValue r;
  r.type = IniType::Boolean;
  r.flag = v;
  return r;
}

// Compares only the member that `type` selects. Values of different types are unequal even when
// their text is the same: Integer(1) and Boolean(true) are both written as "1".
bool IniValue::operator==(const IniValue& o) const {
  if (type != o.type) return false;
  auto sameWhen = [&] {
    return when.year == o.when.year && when.month == o.when.month && when.day == o.when.day &&
           when.hour == o.when.hour && when.minute == o.when.minute &&
           when.second == o.when.second;
  };
  switch (type) {
    case IniType::Integer:
      return integer == o.integer;
    case IniType::Float:
      return real == o.real;
    case IniType::String:
      return text == o.text;
    case IniType::DateTime:
    case IniType::Date:
    case IniType::Time:
      return sameWhen();
    case IniType::Boolean:
      return flag == o.flag;
  }
  return false;
}

namespace {


// The zero padding matters: ParseDate accepts exactly ten characters, so year 5 has to come out as
// "0005".
std::string FormatDate(const platform::LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

std::string FormatTime(const platform::LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

// Reads a fixed run of digits; false when a character is not a digit.
bool Digits(std::string_view s, size_t at, size_t count, int& out) {
  // Checked before the loop so that no index runs past the text. On a later failure `out` may
  // already hold part of the number.
  if (at + count > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Fills only the date fields, so a date-time can parse both halves into one `when`. A refused text
// may leave some fields changed.
bool ParseDate(std::string_view s, platform::LocalDateTime& t) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  if (!Digits(s, 0, 4, t.year) || !Digits(s, 5, 2, t.month) || !Digits(s, 8, 2, t.day))
    return false;
  // February has 29 days here, so the leap rule only has to reject one date: 1900-02-29 is
  // refused, 2000-02-29 accepted.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first because it indexes the table.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1]) return false;
  bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  return !(t.month == 2 && t.day == 29 && !leap);
}

bool ParseTime(std::string_view s, platform::LocalDateTime& t) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
  if (!Digits(s, 0, 2, t.hour) || !Digits(s, 3, 2, t.minute) || !Digits(s, 6, 2, t.second))
    return false;
  // Digits takes no sign, so the fields cannot be negative and only the upper limits need a test.
  return t.hour < 24 && t.minute < 60 && t.second < 60;
}

bool ParseInteger(const std::string& text, int64_t& out) {
  std::string s = Trim(text);
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    uint64_t u = 0;
    auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), u, 16);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    // Hexadecimal covers all 64 bits, so "0xFFFFFFFFFFFFFFFF" becomes -1; a larger number has
    // already failed in from_chars.
    out = static_cast<int64_t>(u);
    return true;
  }
  auto v = ParseInt(s);
  if (!v) return false;
  out = *v;
  return true;
}

}  // namespace

std::string FormatIniValue(const IniValue& value) {
  switch (value.type) {
    case IniType::Integer:
      return std::to_string(value.integer);
    case IniType::Float: {
      // The shortest text that reads back as the same number, with '.' whatever the locale.
      char buf[64];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value.real);
      // An infinite number is written as "inf", which ParseIniValue refuses, so reading it back
      // gives the fallback.
      return ec == std::errc() ? std::string(buf, end) : std::string("0");
    }
    case IniType::String:
      return value.text;
    case IniType::DateTime:
      return FormatDate(value.when) + " " + FormatTime(value.when);
    case IniType::Date:
      return FormatDate(value.when);
    case IniType::Time:
      return FormatTime(value.when);
    case IniType::Boolean:
      return value.flag ? "1" : "0";
  }
  return {};
}

// Parses into a local value and assigns `out` only at the end, so a failed call leaves the
// caller's value as it was.
bool ParseIniValue(const std::string& raw, IniType type, IniValue& out) {
  std::string text = Trim(raw);
  IniValue v;
  v.type = type;
  switch (type) {
    case IniType::Integer:
      if (!ParseInteger(text, v.integer)) return false;
      break;
    case IniType::Float: {
      if (text.empty()) return false;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v.real);
      // The whole text must be used up, so "1.5x" is refused; from_chars also reads "inf" and
      // "nan", which the last test turns away.
      if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v.real))
        return false;
      break;
    }
    case IniType::String:
      // Takes the untrimmed text, so blanks that were protected by quotes in the file survive.
      v.text = raw;
      break;
    case IniType::DateTime:
      // 19 is ten characters of date, a blank and eight of time. Testing the size first keeps
      // text[10] and both substr calls in range.
      if (text.size() != 19 || text[10] != ' ' || !ParseDate(text.substr(0, 10), v.when) ||
          !ParseTime(text.substr(11), v.when))
        return false;
      break;
    case IniType::Date:
      if (!ParseDate(text, v.when)) return false;
      break;
    case IniType::Time:
      if (!ParseTime(text, v.when)) return false;
      break;
    case IniType::Boolean: {
      // Booleans are integers in the file: any non-zero number is true.
      int64_t n = 0;
      if (!ParseInteger(text, n)) return false;
      v.flag = n != 0;
      break;
    }
  }
  out = std::move(v);
  return true;
}

IniValue ReadIniValue(const std::string& file, const std::string& section, const std::string& key,
                      const IniValue& fallback) {
  // A key that exists without a value gives empty text, not a missing one: a String then reads as
  // "", while a Float falls back.
  auto text = LoadIniFile(file).Get(section, key);
  IniValue value;
  if (!text || !ParseIniValue(*text, fallback.type, value)) return fallback;
  return value;
}

Status WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                     const IniValue& value) {
  std::string folder = ExtractFileDir(file);
  if (!folder.empty() && !platform::DirExists(folder)) {
    if (Status s = platform::CreateDirs(folder); !s) return s;
  }
  // Attributes are cleared only on a file that exists; a failure here ends the call before
  // anything is written.
  if (platform::FileExists(file)) {
    if (Status s = platform::ClearAttributes(file); !s) return s;
  }
  return IniWriteString(file, section, key, FormatIniValue(value));
}

bool IniSectionExists(const std::string& file, const std::string& section) {
  return LoadIniFile(file).HasSection(section);
}

bool IniValueExists(const std::string& file, const std::string& section, const std::string& key) {
  return LoadIniFile(file).HasKey(section, key);
}

bool IniEraseSection(const std::string& file, const std::string& section) {
  if (!platform::FileExists(file)) return false;
  IniDocument doc = LoadIniFile(file);
  if (!doc.HasSection(section)) return false;
  // The result can be ignored because a file that is still read-only makes the save below fail,
  // and that is checked.
  IgnoreFailure(platform::ClearAttributes(file), kReadOnlyFailsNextStep);
  doc.EraseSection(section);
  if (!SaveIniFile(file, doc)) return false;
  // Reads the file again, so the answer reflects what is on disk and not the edited copy.
  return !IniSectionExists(file, section);
}

bool IniDeleteKey(const std::string& file, const std::string& section, const std::string& key) {
  if (!platform::FileExists(file)) return false;
  IniDocument doc = LoadIniFile(file);
  if (!doc.HasKey(section, key)) return false;
  IgnoreFailure(platform::ClearAttributes(file), kReadOnlyFailsNextStep);
  doc.DeleteKey(section, key);
  if (!SaveIniFile(file, doc)) return false;
  // Only the first key of the name was deleted. If the section held it twice, the second is still
  // found and the result is false although the file changed.
  return !IniValueExists(file, section, key);
}

}  // namespace vk
