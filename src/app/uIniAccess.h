// Typed access to ini files, used for the settings file and by the modules that keep their own
// ini files. Every function opens the file, does its one job and closes it again, so callers on
// different threads never share a parsed copy.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "platform/Result.h"

namespace vk {

// The value types by their numbers.
enum class IniType : int {
  Integer = 0,
  Float = 1,
  String = 2,
  DateTime = 3,
  Date = 4,
  Time = 5,
  Boolean = 6,
};

// One typed value. Only the member that belongs to `type` is meaningful; date-time, date and
// time share `when` (a date leaves the time fields zero, a time leaves the date fields zero).
struct IniValue {
  IniType type = IniType::String;
  int64_t integer = 0;
  double real = 0;
  std::string text;
  platform::LocalDateTime when;
  bool flag = false;

  static IniValue Integer(int64_t v);
  static IniValue Float(double v);
  static IniValue String(std::string v);
  static IniValue DateTime(const platform::LocalDateTime& v);
  static IniValue Date(int year, int month, int day);
  static IniValue Time(int hour, int minute, int second);
  static IniValue Boolean(bool v);

  bool operator==(const IniValue& other) const;
};

// How each type is written in the file (docs/ini-files.md), and read back; a text that is not a
// valid value of the type makes ParseIniValue return false.
std::string FormatIniValue(const IniValue& value);
bool ParseIniValue(const std::string& text, IniType type, IniValue& out);

// The key's value read as the type of `fallback`; `fallback` when the file, the section or the
// key is missing or the text is not a value of that type.
IniValue ReadIniValue(const std::string& file, const std::string& section, const std::string& key,
                      const IniValue& fallback);
// Creates the file's folder when missing, makes the file writable and writes the value.
Status WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                     const IniValue& value);

bool IniSectionExists(const std::string& file, const std::string& section);
bool IniValueExists(const std::string& file, const std::string& section, const std::string& key);
// True when the section existed and is gone afterwards.
bool IniEraseSection(const std::string& file, const std::string& section);
// True when the key existed and is gone afterwards.
bool IniDeleteKey(const std::string& file, const std::string& section, const std::string& key);

}  // namespace vk
