/*
 * Holds the number and name tables of boot configuration elements and objects, and converts GUIDs
 * and simple values between text and stored bytes. FamilyOf reduces an object type to a family,
 * which selects the table that ElementByName and ElementName search before the shared library
 * table; the same number or name can mean different things in two families. An element number also
 * carries its format, which FormatOf extracts and which steers EncodeSimpleValue and
 * DecodeSimpleValue. The tables are constant, and nothing else is kept between calls.
 */
#include "BcdElements.h"

#include <cstdio>
#include <random>

#include "BcdHive.h"
#include "platform/Strings.h"

namespace vk::bcd {

namespace {

// One table row. Lookup returns the first match, so a number or name repeated further down in the
// same table would never be found.
struct Named {
  uint32_t type;
  const char* name;
};

// Elements every object may carry (class 1, "library").
const Named kLibrary[] = {
    {0x11000001, "device"},           {0x12000002, "path"},
    {0x12000004, "description"},      {0x12000005, "locale"},
    {0x14000006, "inherit"},          {0x15000007, "truncatememory"},
    {0x14000008, "recoverysequence"}, {0x16000009, "recoveryenabled"},
    {0x16000010, "bootdebug"},        {0x16000020, "bootems"},
    {0x12000030, "loadoptions"},      {0x16000040, "advancedoptions"},
    {0x16000041, "optionsedit"},      {0x16000046, "graphicsmodedisabled"},
    {0x16000048, "nointegritychecks"}, {0x16000049, "testsigning"},
    {0x15000052, "graphicsresolution"}, {0x16000054, "graphicsforcehighestmode"},
};
// Application elements of the boot managers.
const Named kBootManager[] = {
    {0x24000001, "displayorder"},  {0x24000002, "bootsequence"},
    {0x23000003, "default"},       {0x25000004, "timeout"},
    {0x26000005, "resume"},        {0x23000006, "resumeobject"},
    {0x24000010, "toolsdisplayorder"}, {0x26000020, "displaybootmenu"},
    {0x26000021, "noerrordisplay"}, {0x21000022, "bcddevice"},
    {0x22000023, "bcdfilepath"},
};
// Application elements of OS loaders (and the settings groups they inherit).
const Named kOsLoader[] = {
    {0x21000001, "osdevice"},   {0x22000002, "systemroot"},
    {0x23000003, "resumeobject"}, {0x26000010, "detecthal"},
    {0x22000011, "kernel"},     {0x22000012, "hal"},
    {0x25000020, "nx"},         {0x25000021, "pae"},
    {0x26000022, "winpe"},      {0x26000024, "nocrashautoreboot"},
    {0x26000025, "lastknowngood"}, {0x26000040, "vga"},
    {0x26000041, "quietboot"},  {0x26000090, "bootlog"},
    {0x260000b0, "ems"},        {0x250000c2, "bootmenupolicy"},
};
// Application elements of resume loaders.
const Named kResume[] = {
    {0x21000001, "filedevice"}, {0x22000002, "filepath"},
    {0x26000003, "customsettings"}, {0x21000005, "associatedosdevice"},
    {0x26000006, "debugoptionenabled"}, {0x25000008, "bootmenupolicy"},
};
// Elements of device objects (RAM disk options).
const Named kDevice[] = {
    {0x35000001, "ramdiskimageoffset"}, {0x35000002, "ramdisktftpclientport"},
    {0x31000003, "ramdisksdidevice"},   {0x32000004, "ramdisksdipath"},
    {0x35000005, "ramdiskimagelength"}, {0x36000006, "exportascd"},
};

// Taking the array by reference lets N be deduced, so each table is scanned to its end without a
// terminating row.
template <size_t N>
std::optional<uint32_t> Lookup(const Named (&table)[N], std::string_view name) {
  for (const Named& n : table) {
    if (EqualsNoCase(n.name, name)) return n.type;
  }
  return std::nullopt;
}
// The reverse search. nullptr means that this table does not have the number, and ElementName goes
// on to the library table.
template <size_t N>
const char* Lookup(const Named (&table)[N], uint32_t type) {
  for (const Named& n : table) {
    if (n.type == type) return n.name;
  }
  return nullptr;
}

// Enumerated integers: their value names, in value order from 0.
struct Enumeration {
  // The full element number, with no family beside it: a number listed here is treated as
  // enumerated whatever object carries it.
  uint32_t type;
  // The position of a name is the integer that is stored, so the order must not change:
  // "AlwaysOff" stands third and is stored as 2.
  std::vector<const char*> names;
};
// Built on the first call and never changed afterwards, so the pointers that EnumerationOf returns
// into it stay valid.
const std::vector<Enumeration>& Enumerations() {
  static const std::vector<Enumeration> table = {
      {0x25000020, {"OptIn", "OptOut", "AlwaysOff", "AlwaysOn"}},
      {0x25000021, {"Default", "ForceEnable", "ForceDisable"}},
      {0x250000c2, {"Legacy", "Standard"}},
      {0x15000052, {"1024x768", "800x600", "1024x600"}},
  };
  return table;
}
const Enumeration* EnumerationOf(uint32_t type) {
  for (const Enumeration& e : Enumerations()) {
    if (e.type == type) return &e;
  }
  return nullptr;
}

// The lowest byte comes first, whatever the byte order of the machine: 258 (0x102) becomes 02 01
// and six zero bytes.
std::string Le64(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// Reads s[0] to s[7] without a check, so callers have to make sure that 8 bytes are there.
uint64_t FromLe64(std::string_view s) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[i]);
  return v;
}

// Reads a decimal number or a hexadecimal one with 0x. Empty text, a sign, a foreign character or
// a value beyond 64 bits gives nullopt.
std::optional<uint64_t> ParseUnsigned(std::string_view text) {
  const std::string t = Trim(text);
  // The largest 64-bit value, 18446744073709551615, has 20 digits.
  if (t.empty() || t.size() > 20) return std::nullopt;
  uint64_t v = 0;
  // A bare "0x" is not longer than 2, so it goes on to the decimal loop and fails there at the x.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    // The prefix and 16 digits of 4 bits each fill 64 bits exactly, so the loop below needs no
    // overflow test.
    if (t.size() > 18) return std::nullopt;
    for (size_t i = 2; i < t.size(); ++i) {
      const char c = t[i];
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<uint64_t>(d);
    }
    return v;
  }
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t next = v * 10 + static_cast<uint64_t>(c - '0');
    // Detects wraparound. With v = 1844674407370955161 a further digit 5 gives the maximum and
    // next / 10 equals v; a 6 wraps to 0 and differs.
    if (next / 10 != v) return std::nullopt;
    v = next;
  }
  return v;
}

}  // namespace

// The format is in bits 24 to 27: 0x25000004 gives 5 and 0x12000004 gives 2. The cast does not
// check the number, so a switch on the result needs a default branch.
ElementFormat FormatOf(uint32_t elementType) {
  return static_cast<ElementFormat>((elementType >> 24) & 0xF);
}

ObjectFamily FamilyOf(uint32_t objectType) {
  // 0x10200003 has kind 1 and app 3 and gives OsLoader. 0x20200004 is a settings group of class 2
  // and gives Resume. 0x20100000 has class 1 and ends as Other, where only the library names
  // apply.
  const uint32_t kind = objectType >> 28;
  const uint32_t app = objectType & 0xFFFFF;
  if (kind == 3) return ObjectFamily::Device;
  // Application objects (kind 1) and settings groups inheritable by one application type
  // (kind 2 with class 2 in bits 20..27) name their elements after that application type.
  if (kind == 1 || (kind == 2 && ((objectType >> 20) & 0xF) == 2)) {
    if (app == 1 || app == 2) return ObjectFamily::BootManager;
    if (app == 3) return ObjectFamily::OsLoader;
    if (app == 4) return ObjectFamily::Resume;
  }
  return ObjectFamily::Other;
}

// Gives the full object type, from which FamilyOf works: osloader and resume lead to families of
// their own, while the types of bootapp, bootsector and startup fall under Other.
std::optional<uint32_t> ApplicationType(std::string_view name) {
  if (EqualsNoCase(name, "osloader")) return 0x10200003;
  if (EqualsNoCase(name, "resume")) return 0x10200004;
  if (EqualsNoCase(name, "bootapp")) return 0x1020000A;
  if (EqualsNoCase(name, "bootsector")) return 0x10400008;
  if (EqualsNoCase(name, "startup")) return 0x10400009;
  return std::nullopt;
}

// Exact types are tried first; only a type without a title of its own gets the general one for
// settings groups, by its top four bits.
std::string ObjectTitle(uint32_t objectType) {
  switch (objectType) {
    case kTypeFirmwareBootManager: return "Firmware boot manager";
    case kTypeBootManager: return "Boot manager";
    case 0x10200003: return "OS loader";
    case 0x10200004: return "Resume loader";
    case 0x10200005: return "Memory tester";
    case 0x10300006: return "Legacy OS loader";
    case 0x10400008: return "Boot sector";
    case 0x10400009: return "Startup module";
    case 0x1020000A: return "Boot application";
    case kTypeDeviceOptions: return "Device options";
    default: break;
  }
  if ((objectType >> 28) == 2) return "Settings group";
  return "Object";
}

// The family decides what a name means: "resumeobject" is 0x23000006 for a boot manager and
// 0x23000003 for an OS loader. The result is nullopt when neither the tables nor the custom form
// match.
std::optional<uint32_t> ElementByName(std::string_view name, ObjectFamily family) {
  std::optional<uint32_t> found;
  switch (family) {
    case ObjectFamily::BootManager: found = Lookup(kBootManager, name); break;
    case ObjectFamily::OsLoader: found = Lookup(kOsLoader, name); break;
    case ObjectFamily::Resume: found = Lookup(kResume, name); break;
    case ObjectFamily::Device: found = Lookup(kDevice, name); break;
    case ObjectFamily::Other: break;
  }
  if (!found) found = Lookup(kLibrary, name);
  // Accepts the form that ElementName prints for an unlisted number, 7 characters of prefix and 8
  // hexadecimal digits. The top digit must not be zero and the format must lie between Device and
  // IntegerList, so custom:02000001 is refused.
  if (!found && StartsWithNoCase(name, "custom:") && name.size() == 15) {
    auto v = ParseUnsigned("0x" + std::string(name.substr(7)));
    if (v && (*v >> 28) != 0 && FormatOf(static_cast<uint32_t>(*v)) >= ElementFormat::Device &&
        FormatOf(static_cast<uint32_t>(*v)) <= ElementFormat::IntegerList) {
      found = static_cast<uint32_t>(*v);
    }
  }
  return found;
}

// Needs the family of the object that holds the element: 0x21000001 is "osdevice" in an OS loader
// and "filedevice" in a resume loader. A number in neither table still gets a name, in the custom
// form.
std::string ElementName(uint32_t elementType, ObjectFamily family) {
  const char* name = nullptr;
  switch (family) {
    case ObjectFamily::BootManager: name = Lookup(kBootManager, elementType); break;
    case ObjectFamily::OsLoader: name = Lookup(kOsLoader, elementType); break;
    case ObjectFamily::Resume: name = Lookup(kResume, elementType); break;
    case ObjectFamily::Device: name = Lookup(kDevice, elementType); break;
    case ObjectFamily::Other: break;
  }
  if (!name) name = Lookup(kLibrary, elementType);
  if (name) return name;
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "custom:%08x", static_cast<unsigned>(elementType));
  return buffer;
}

// {ntldr} and {legacy} share one GUID. Both are found by alias, but AliasOfGuid returns the first
// match, so the order of these two rows makes it answer {ntldr}.
const std::vector<WellKnown>& WellKnownObjects() {
  static const std::vector<WellKnown> table = {
      {"{fwbootmgr}", "{a5a30fa2-3d06-4e9f-b5f4-a01df9d1fcba}", kTypeFirmwareBootManager},
      {"{bootmgr}", "{9dea862c-5cdd-4e70-acc1-f32b344d4795}", kTypeBootManager},
      {"{memdiag}", "{b2721d73-1db4-4c62-bf78-c548a880142d}", 0x10200005},
      {"{ntldr}", "{466f5a88-0af2-4f76-9038-095b170dc21c}", 0x10300006},
      {"{legacy}", "{466f5a88-0af2-4f76-9038-095b170dc21c}", 0x10300006},
      {"{ramdiskoptions}", "{ae5534e0-a924-466c-b836-758539a3ee3a}", kTypeDeviceOptions},
      {"{globalsettings}", "{7ea2e1ac-2e61-4728-aaa3-896d9d0a9f0e}", 0x20100000},
      {"{dbgsettings}", "{4636856e-540f-4170-a130-a84776f4c654}", 0x20100000},
      {"{emssettings}", "{0ce4991b-e6b3-4b16-b23c-5e0d9250e5d9}", 0x20100000},
      {"{badmemory}", "{5189b25c-5558-4bf2-bca4-289b11bd29e2}", 0x20100000},
      {"{bootloadersettings}", "{6efb52bf-1766-41db-a6b3-0ee5eff72bd7}", 0x20200003},
      {"{hypervisorsettings}", "{7ff607e0-4395-11db-b0de-0800200c9a66}", 0x20200003},
      {"{resumeloadersettings}", "{1afa9c49-16ab-4a5c-4a90-212802da9460}", 0x20200004},
  };
  return table;
}

// A GUID text is not an alias and gives nullopt, so a caller that accepts both forms has to try
// NormalGuid as well.
std::optional<std::string> GuidOfAlias(std::string_view alias) {
  for (const WellKnown& w : WellKnownObjects()) {
    if (EqualsNoCase(w.alias, alias)) return std::string(w.guid);
  }
  return std::nullopt;
}

std::optional<std::string> AliasOfGuid(std::string_view guid) {
  for (const WellKnown& w : WellKnownObjects()) {
    if (EqualsNoCase(w.guid, guid)) return std::string(w.alias);
  }
  return std::nullopt;
}

// Checks the braced 8-4-4-4-12 form and returns it in lower case; 36 characters and two braces
// make 38. GuidBytes depends on this shape. Surrounding spaces or missing braces are not repaired
// but give nullopt.
std::optional<std::string> NormalGuid(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  std::string out = ToLowerAscii(text);
  // Index 0 is the opening brace, so the first group fills 1 to 8 and the first dash falls on 9.
  for (size_t i = 1; i < 37; ++i) {
    const char c = out[i];
    const bool dash = (i == 9 || i == 14 || i == 19 || i == 24);
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return out;
}

std::string NewGuid() {
  std::random_device device;
  // The standard allows random_device to be deterministic, so FileTimeNow goes into the seed as
  // well.
  std::mt19937_64 generator((uint64_t{device()} << 32) ^ device() ^ FileTimeNow());
  uint8_t b[16];
  for (int i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>(generator());
  b[7] = static_cast<uint8_t>((b[7] & 0x0F) | 0x40);  // version 4 (random), in Windows byte order
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // the standard variant
  return GuidText(std::string_view(reinterpret_cast<const char*>(b), 16));
}

// g must have the form that NormalGuid returns, as nothing is reported here: a pair that is not
// hexadecimal becomes 0. A text that starts with {9dea862c gives 2c 86 ea 9d as its first four
// bytes.
std::string GuidBytes(std::string_view g) {
  auto hex = [&](size_t at) {
    auto v = ParseUnsigned("0x" + std::string(g.substr(at, 2)));
    return static_cast<char>(v.value_or(0));
  };
  std::string out;
  // Data1..Data3 are little-endian numbers, Data4 eight bytes as written.
  for (size_t at : {7, 5, 3, 1, 12, 10, 17, 15, 20, 22, 25, 27, 29, 31, 33, 35}) out += hex(at);
  return out;
}

// The inverse of GuidBytes; b must hold 16 bytes. The result is in lower case with braces, so it
// already has the form that NormalGuid returns.
std::string GuidText(std::string_view b) {
  char buffer[40];
  // Without the step through uint8_t, a byte such as 0x9d would be sign-extended where char is
  // signed and print as ffffff9d.
  auto u = [&](size_t i) { return static_cast<unsigned>(static_cast<uint8_t>(b[i])); };
  std::snprintf(buffer, sizeof buffer,
                "{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}", u(3), u(2),
                u(1), u(0), u(5), u(4), u(7), u(6), u(8), u(9), u(10), u(11), u(12), u(13), u(14),
                u(15));
  return buffer;
}

// Formats that are not plain values, Device among them, end in the error of the default branch and
// have to be encoded elsewhere.
Result<std::string> EncodeSimpleValue(uint32_t elementType, std::string_view text) {
  switch (FormatOf(elementType)) {
    case ElementFormat::String:
      return Utf16Le(text);
    case ElementFormat::Boolean: {
      for (const char* yes : {"yes", "on", "true", "1"}) {
        // One byte is written, although DecodeSimpleValue accepts up to 8 and reads a non-zero
        // byte anywhere among them as Yes.
        if (EqualsNoCase(Trim(text), yes)) return std::string(1, '\1');
      }
      for (const char* no : {"no", "off", "false", "0"}) {
        if (EqualsNoCase(Trim(text), no)) return std::string(1, '\0');
      }
      return MakeError(kErrInvalidParameter,
                       "The value \"" + std::string(text) + "\" is not valid for this element: it takes Yes or No.");
    }
    case ElementFormat::Integer: {
      if (const Enumeration* e = EnumerationOf(elementType)) {
        std::string names;
        for (size_t i = 0; i < e->names.size(); ++i) {
          // The index is the value to store. Only the names are accepted for these elements, not
          // their numbers, and the list for the error text is complete once the loop ends without
          // a match.
          if (EqualsNoCase(e->names[i], Trim(text))) return Le64(i);
          names += (i ? ", " : "") + std::string(e->names[i]);
        }
        return MakeError(kErrInvalidParameter, "The value \"" + std::string(text) +
                                                   "\" is not valid for this element: it takes one of " + names + ".");
      }
      auto v = ParseUnsigned(text);
      if (!v) {
        return MakeError(kErrInvalidParameter,
                         "The value \"" + std::string(text) + "\" is not valid for this element: it takes a number.");
      }
      return Le64(*v);
    }
    case ElementFormat::IntegerList: {
      std::string out;
      for (const std::string& part : Split(Trim(text), ' ')) {
        // Repeated spaces give empty parts. "1  0x10" becomes 16 bytes, the numbers 1 and 16.
        if (part.empty()) continue;
        auto v = ParseUnsigned(part);
        if (!v) {
          return MakeError(kErrInvalidParameter, "The value \"" + part + "\" is not valid for this element: it takes numbers.");
        }
        out += Le64(*v);
      }
      return out;
    }
    default:
      return MakeError(kErrInvalidParameter, "This element does not take a plain value.");
  }
}

// nullopt means that the length does not fit the format, or that the format is not a simple one;
// the caller then has to show the data in another way.
std::optional<std::string> DecodeSimpleValue(uint32_t elementType, std::string_view data) {
  switch (FormatOf(elementType)) {
    case ElementFormat::String:
      return FromUtf16Le(data);
    case ElementFormat::Boolean:
      if (data.empty() || data.size() > 8) return std::nullopt;
      return std::string(data.find_first_not_of('\0') != std::string_view::npos ? "Yes" : "No");
    case ElementFormat::Integer: {
      if (data.size() != 8) return std::nullopt;
      const uint64_t v = FromLe64(data);
      if (const Enumeration* e = EnumerationOf(elementType)) {
        // A number past the last name is not an error and comes out as digits: 7 for element
        // 0x25000020 gives "7".
        if (v < e->names.size()) return std::string(e->names[v]);
      }
      return std::to_string(v);
    }
    case ElementFormat::IntegerList: {
      // Guarantees FromLe64 its 8 bytes in each round of the loop. Empty data passes and gives an
      // empty string.
      if (data.size() % 8 != 0) return std::nullopt;
      std::string out;
      for (size_t i = 0; i < data.size(); i += 8) out += (i ? " " : "") + std::to_string(FromLe64(data.substr(i, 8)));
      return out;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace vk::bcd
