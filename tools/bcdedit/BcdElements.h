// What the boot configuration elements are: their type numbers, names, data formats and the
// names of enumerated values, and the object types and well-known identifiers of a store. The
// numbers are the public ones (docs/bcd-store.md names the sources).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace vk::bcd {

// Bits 24..27 of an element type: how its value is stored.
enum class ElementFormat : uint8_t {
  Device = 1,       // REG_BINARY device data (BcdDevice.h)
  String = 2,       // REG_SZ
  Object = 3,       // REG_SZ, one identifier
  ObjectList = 4,   // REG_MULTI_SZ, identifiers
  Integer = 5,      // REG_BINARY, 8 bytes little-endian
  Boolean = 6,      // REG_BINARY, 1 byte
  IntegerList = 7,  // REG_BINARY, 8 bytes per integer
};
ElementFormat FormatOf(uint32_t elementType);

// The family of an object, which decides the names of its application elements (the same number
// means "default" in the boot manager and "resumeobject" in an OS loader).
enum class ObjectFamily { BootManager, OsLoader, Resume, Device, Other };
ObjectFamily FamilyOf(uint32_t objectType);

// Object types (Description\Type).
constexpr uint32_t kTypeFirmwareBootManager = 0x10100001;
constexpr uint32_t kTypeBootManager = 0x10100002;
constexpr uint32_t kTypeDeviceOptions = 0x30000000;
// The object type of `/create /application NAME` (osloader, bootsector, bootapp, resume,
// startup; any letter case), or nullopt.
std::optional<uint32_t> ApplicationType(std::string_view name);
// A title for the listing, by object type.
std::string ObjectTitle(uint32_t objectType);

// Element name <-> type number for objects of one family (names any case).
std::optional<uint32_t> ElementByName(std::string_view name, ObjectFamily family);
std::string ElementName(uint32_t elementType, ObjectFamily family);  // "custom:XXXXXXXX" if unknown

// Well-known identifiers: alias ("{bootmgr}") <-> GUID text ("{9dea862c-...}", lowercase).
struct WellKnown {
  const char* alias;
  const char* guid;
  uint32_t type;  // the object type `/create ALIAS` gives it
};
const std::vector<WellKnown>& WellKnownObjects();
std::optional<std::string> GuidOfAlias(std::string_view alias);  // nullopt: not an alias
std::optional<std::string> AliasOfGuid(std::string_view guid);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lowercase when `text` is one (any case), else
// nullopt.
std::optional<std::string> NormalGuid(std::string_view text);
std::string NewGuid();
// 16 bytes in the Windows GUID byte order <-> the text form.
std::string GuidBytes(std::string_view normalGuid);
std::string GuidText(std::string_view sixteenBytes);

// The registry value of a non-device, non-object element from the user's text. Fails with the
// reason when the text does not fit the element (a word for a boolean, a name for an integer).
Result<std::string> EncodeSimpleValue(uint32_t elementType, std::string_view text);
// The listing's text of such a value; nullopt when the stored bytes do not fit the format.
std::optional<std::string> DecodeSimpleValue(uint32_t elementType, std::string_view data);

}  // namespace vk::bcd
