/*
 * Turns the builder's arguments into Options or an error text. An argument is either positional or
 * a switch with its value attached. Switches are compared in lower case, but values are cut from
 * the original argument, so paths and labels keep their case. A -bootdata value goes through a
 * parser of its own, which splits it into entries and checks each. Whether -udfver102 comes with
 * -u1, and whether there are exactly two positional arguments, is decided after the loop, so
 * switches may stand in any order.
 */
#include "CommandLine.h"

#include <cctype>

#include "platform/Strings.h"

namespace vk::iso {
namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A value the caller quoted may still carry its quotes when no shell or argument splitter removed
// them (a Windows program receives `-b"x"` as `-bx`, a program started otherwise may not).
std::string Unquote(std::string v) {
  // The size test keeps a lone quote from counting as both the opening and the closing one. Only
  // one pair is removed.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

Error Bad(const std::string& text) { return MakeError(kErrInvalidParameter, text); }

// "-bootdata:N#entry#entry...", each entry "pXX,e,bFILE": the platform in hexadecimal, "e" for
// no emulation (the only kind written), and the boot file last so that it may hold commas.
Result<std::vector<BootEntrySpec>> ParseBootData(const std::string& arg) {
  // The prefix is cut by its length, since the caller matched it in lower case and the argument
  // may spell it otherwise.
  const std::string body = arg.substr(std::string("-bootdata:").size());
  std::vector<std::string> parts;
  size_t start = 0;
  // "2#p0,e,bA#pEF,e,bB" gives "2", "p0,e,bA" and "pEF,e,bB". There is at least one part even for
  // an empty body, so parts[0] exists. The split runs before the entries are read, so a boot file
  // name cannot hold '#'.
  for (;;) {
    size_t hash = body.find('#', start);
    parts.push_back(body.substr(start, hash == std::string::npos ? std::string::npos : hash - start));
    if (hash == std::string::npos) break;
    start = hash + 1;
  }
  int count = 0;
  // Two digits at most keep the count at 99 or less, so the sum below cannot overflow.
  if (parts[0].empty() || parts[0].size() > 2) return Bad("The switch " + arg + " has no entry count.");
  for (char c : parts[0]) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return Bad("The switch " + arg + " has no entry count.");
    count = count * 10 + (c - '0');
  }
  // The first part is the count itself, hence the - 1. A count of "0" is refused even when no
  // entry follows.
  if (count < 1 || static_cast<size_t>(count) != parts.size() - 1) {
    return Bad("The switch " + arg + " announces " + parts[0] + " boot entries but holds " +
               std::to_string(parts.size() - 1) + ".");
  }
  std::vector<BootEntrySpec> entries;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& entry = parts[i];
    BootEntrySpec spec;
    bool platformSeen = false, noEmulation = false, fileSeen = false;
    size_t pos = 0;
    while (pos < entry.size() && !fileSeen) {
      const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(entry[pos])));
      // The file takes the whole rest of the entry, commas included: "p0,e,ba,b.img" names
      // "a,b.img". The platform and "e" must therefore stand before it.
      if (key == 'b') {
        spec.file = Unquote(entry.substr(pos + 1));
        fileSeen = true;
        break;
      }
      size_t comma = entry.find(',', pos);
      const std::string item = entry.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      // The letter and one or two hexadecimal digits: "pEF" gives 14 * 16 + 15 = 239, and no value
      // can exceed the 8-bit field.
      if (key == 'p' && item.size() >= 2 && item.size() <= 3) {
        unsigned value = 0;
        for (size_t k = 1; k < item.size(); ++k) {
          const int c = std::tolower(static_cast<unsigned char>(item[k]));
          if (!std::isxdigit(c)) return Bad("The boot entry \"" + entry + "\" has no valid platform.");
          value = value * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
        }
        spec.platform = static_cast<uint8_t>(value);
        platformSeen = true;
      } else if (Lower(item) == "e") {
        noEmulation = true;
      } else {
        return Bad("The boot entry \"" + entry + "\" holds \"" + item + "\", which this builder does not know.");
      }
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    // These checks wait until the entry is read through, because "p" and "e" may come in either
    // order.
    if (!platformSeen) return Bad("The boot entry \"" + entry + "\" names no platform (p0 or pEF).");
    if (!noEmulation) {
      return Bad("The boot entry \"" + entry + "\" asks for disk emulation; only no-emulation entries (e) are written.");
    }
    if (!fileSeen || spec.file.empty()) return Bad("The boot entry \"" + entry + "\" names no boot file.");
    entries.push_back(spec);
  }
  return entries;
}

}  // namespace

Result<Options> ParseCommandLine(const std::vector<std::string>& args) {
  Options o;
  bool udfVersionGiven = false, singleBoot = false, bootData = false;
  std::vector<std::string> positional;
  for (const std::string& arg : args) {
    // An empty argument or a single "-" counts as positional. This also guarantees that low[1]
    // exists in the tests below.
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    const std::string low = Lower(arg);
    if (low == "-m") {
      o.noSizeLimit = true;
    } else if (low == "-o") {
      o.shareIdentical = true;
    } else if (low == "-h") {
      o.includeHidden = true;
    } else if (low == "-n") {
      o.longNames = true;
    } else if (low == "-d") {
      o.keepLowerCase = true;
    } else if (low == "-g") {
      o.utcTimes = true;
    } else if (low == "-c") {
      o.ansiNames = true;
    } else if (low == "-u1") {
      o.udf = true;
    } else if (low == "-udfver102") {
      udfVersionGiven = true;
    } else if (low == "-u2") {
      return Bad("The switch -u2 (UDF without ISO 9660) is not supported; use -u1.");
    } else if (low.rfind("-udfver", 0) == 0) {
      // The exact -udfver102 is matched further up, so any other ending lands here.
      return Bad("The switch " + arg + " asks for a UDF revision this builder does not write; it writes UDF 1.02 (-udfver102).");
    } else if (low.rfind("-bootdata:", 0) == 0) {
      // This prefix has to be tested before the general "-b" case, which would take the rest of
      // the switch as a file name.
      if (bootData || singleBoot) return Bad("Only one -b or -bootdata switch may be given.");
      auto entries = ParseBootData(arg);
      if (!entries) return entries.error();
      o.boot = std::move(*entries);
      bootData = true;
    } else if (low[1] == 'b' && low != "-b") {
      // The value follows the letter directly, and the entry gets platform 0, BIOS. A bare "-b"
      // falls through to the unknown switches.
      if (bootData || singleBoot) return Bad("Only one -b or -bootdata switch may be given.");
      o.boot.push_back(BootEntrySpec{0, Unquote(arg.substr(2))});
      singleBoot = true;
    } else if (low[1] == 'l') {
      // A bare "-l" gives an empty label, and when the switch is repeated the last one counts.
      o.label = Unquote(arg.substr(2));
    } else {
      return Bad("The switch " + arg + " is not known to this builder.");
    }
  }
  if (udfVersionGiven && !o.udf) return Bad("The switch -udfver102 needs -u1.");
  if (positional.size() != 2) {
    // Index 2 is the first argument too many, which is the one the error names.
    return Bad(positional.size() < 2 ? "The source folder and the target file must be given."
                                     : "Too many arguments: \"" + positional[2] + "\" is neither a switch nor expected.");
  }
  o.source = positional[0];
  o.target = positional[1];
  if (o.source.empty()) return Bad("The source folder is empty.");
  if (o.target.empty()) return Bad("The target file is empty.");
  return o;
}

}  // namespace vk::iso
