/*
 * Turns the command line into one Options value or the first error found. Each argument is tried
 * as a plain switch, then as a "--name=value" switch, then as a disk. Rules that involve several
 * switches wait until all arguments are read, so the order on the command line does not matter to
 * them.
 */
#include "Options.h"

#include "HotKeys.h"
#include "platform/Strings.h"

namespace vk::grubinst {

namespace {

// "(hdN)" with N a disk number of the platform's disk facility.
std::optional<int> DiskNumber(const std::string& arg) {
  const std::string l = ToLowerAscii(Trim(arg));
  // "(hd0)" with 5 characters is the shortest form. The prefix and the bracket take 4, so "(hd12)"
  // leaves 2 characters, "12".
  if (l.size() < 5 || l.compare(0, 3, "(hd") != 0 || l.back() != ')') return std::nullopt;
  const std::string digits = l.substr(3, l.size() - 4);
  // Digits only, so a sign or a space inside the brackets is refused before the number is parsed.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  auto n = ParseInt(digits);
  if (!n || *n > 255) return std::nullopt;
  return static_cast<int>(*n);
}

// The value of "--name=value", or nothing when the argument is not that switch.
std::optional<std::string> ValueOf(const std::string& arg, std::string_view name) {
  // The length test comes first, so that the character behind the name exists. Requiring "=" there
  // keeps "--restore" from matching "--restore-prevmbr". An empty value is returned as an empty
  // string, and the caller decides whether to accept it.
  if (arg.size() <= name.size() || !StartsWithNoCase(arg, name) || arg[name.size()] != '=')
    return std::nullopt;
  return arg.substr(name.size() + 1);
}

}  // namespace

// A repeated value switch overwrites the earlier value, but a second disk is an error.
Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  bool restore = false, restorePrevious = false;
  for (const std::string& a : args) {
    const std::string l = ToLowerAscii(a);
    if (l == "--mbr-disable-floppy") {
      o.disableFloppy = true;
    } else if (l == "--boot-prevmbr-first") {
      o.previousFirst = true;
    } else if (l == "--skip-mbr-test") {
      o.skipMbrTest = true;
    } else if (l == "--restore-prevmbr") {
      restorePrevious = true;
    } else if (auto v = ValueOf(a, "--time-out")) {
      auto n = ParseInt(Trim(*v));
      // The helper sector stores the seconds in one byte, which sets the upper limit.
      if (!n || *n < 0 || *n > 255)
        return MakeError(kErrInvalidParameter, "invalid time-out (0 to 255 seconds): " + a);
      o.timeout = static_cast<int>(*n);
    } else if (auto v = ValueOf(a, "--hot-key")) {
      auto scan = ScanCodeOfKey(*v);
      if (!scan) return MakeError(kErrInvalidParameter, "unknown hot key: " + a);
      o.hotKeyScan = *scan;
      o.hotKeyText = *v;
    } else if (auto v = ValueOf(a, "--key-name")) {
      // With 40 characters here, 60 for the boot file and a three-digit time-out, the prompt is
      // 124 bytes long and fits its 127-byte field uncut.
      if (v->empty() || v->size() > 40)
        return MakeError(kErrInvalidParameter, "invalid key name (1 to 40 characters): " + a);
      o.keyName = *v;
    } else if (auto v = ValueOf(a, "--boot-file")) {
      // The name is looked for in the root of a partition, so it carries no folder; the boot
      // script quotes it, so it must not hold characters that would end the quotation.
      const std::string name = Trim(*v);
      // 60 characters also fit the helper's 63-byte field, so the name is not cut there.
      if (name.empty() || name.size() > 60 ||
          name.find_first_of("/\\\"'$ ;\t") != std::string::npos)
        return MakeError(kErrInvalidParameter,
                         "invalid boot file name (a file name without folder): " + a);
      o.bootFile = name;
    } else if (auto v = ValueOf(a, "--save")) {
      if (v->empty()) return MakeError(kErrInvalidParameter, "no save file given: " + a);
      o.saveFile = *v;
    } else if (auto v = ValueOf(a, "--restore")) {
      if (v->empty()) return MakeError(kErrInvalidParameter, "no save file given: " + a);
      o.restoreFile = *v;
      restore = true;
    } else if (StartsWithNoCase(a, "-")) {
      // Must follow the known switches. A value switch without its "=", such as a bare "--save",
      // ends up here too.
      return MakeError(kErrInvalidParameter, "unknown switch: " + a);
    } else if (auto n = DiskNumber(a)) {
      // A negative number stands for no disk seen so far; the test after the loop uses the same
      // rule.
      if (o.disk >= 0) return MakeError(kErrInvalidParameter, "more than one disk given: " + a);
      o.disk = *n;
    } else {
      return MakeError(kErrInvalidParameter, "invalid argument (a disk is given as (hdN)): " + a);
    }
  }
  if (restore && restorePrevious)
    return MakeError(kErrInvalidParameter,
                     "--restore and --restore-prevmbr cannot be used together");
  if ((restore || restorePrevious) && !o.saveFile.empty())
    return MakeError(kErrInvalidParameter, "--save belongs to an install, not to a restore");
  if (o.disk < 0) return MakeError(kErrInvalidParameter, "no disk given (hdN)");
  // Install is what happens when neither restore switch was given.
  o.command = restore           ? Command::Restore
              : restorePrevious ? Command::RestorePrevious
                                : Command::Install;
  return o;
}

}  // namespace vk::grubinst
