/*
 * Turns commands on a boot configuration store into edits of a tree of registry keys, and lists
 * that tree as text. Load and CreateEmpty are the two ways to get a store, and both guarantee the
 * Objects key that later lookups dereference. An operation first passes the caller's identifier
 * through Resolve to get a GUID, finds the key of that name under Objects, and reads or writes
 * elements with ElementValue and PutElement. The default entry, the timeout and the ordered lists
 * are elements of the boot manager's own object, so several operations need that object to exist.
 * Checks that can fail run before the first change to the tree, which keeps a failed command from
 * leaving half an edit.
 */
#include "BcdStore.h"

#include <algorithm>
#include <cstdio>

#include "BcdDevice.h"
#include "BcdElements.h"
#include "platform/Strings.h"

namespace vk::bcd {

namespace {

// Element types as numbers. In the tree each one is a key name made by ElementKeyName, so
// 0x12000004 is the subkey "12000004" of an object's Elements key.
constexpr uint32_t kElementDescription = 0x12000004;
constexpr uint32_t kElementDevice = 0x11000001;
constexpr uint32_t kElementDisplayOrder = 0x24000001;
constexpr uint32_t kElementBootSequence = 0x24000002;
constexpr uint32_t kElementDefault = 0x23000003;
constexpr uint32_t kElementTimeout = 0x25000004;
constexpr uint32_t kElementToolsDisplayOrder = 0x24000010;
constexpr uint32_t kTypeOsLoader = 0x10200003;
// Values are printed from this column on, names padded with blanks up to it.
constexpr size_t kValueColumn = 24;

// Must be spelled the way NormalGuid writes a GUID: Enumerate compares identifiers as plain
// strings to drop duplicates, and another spelling would list the boot manager twice.
const char kBootMgrGuid[] = "{9dea862c-5cdd-4e70-acc1-f32b344d4795}";

// Pads to eight lowercase hex digits, so 0x1 would give "00000001". The buffer has room for the
// eight digits and the NUL.
std::string ElementKeyName(uint32_t type) {
  char buffer[12];
  std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(type));
  return buffer;
}

// The reverse of ElementKeyName, but it takes both letter cases, since a store read from a file
// may use either. Any other length or a character that is no hex digit gives nullopt, and eight
// digits cannot overflow 32 bits.
std::optional<uint32_t> ElementKeyType(std::string_view name) {
  if (name.size() != 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : name) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

// Low byte first, whatever the byte order of the machine: 0x10200003 becomes 03 00 20 10. TypeOf
// reads it back.
std::string Dword(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// REG_MULTI_SZ: each string with its terminator, then one more.
std::string MultiSz(const std::vector<std::string>& items) {
  std::string out;
  // An empty list leaves only the final two zero bytes, which FromMultiSz reads back as no
  // strings.
  for (const std::string& s : items) out += Utf16Le(s);
  return out + std::string(2, '\0');
}
// Walks the data in steps of two bytes, so that a zero high byte followed by a zero low byte of
// the next unit is not taken for a terminator. For 41 00 00 00 42 00 00 00 00 00 the strings start
// at 0 and 4, and the empty one at 8 ends the list. Data without the final terminators still
// yields its last string, and an odd last byte is ignored.
std::vector<std::string> FromMultiSz(std::string_view data) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at + 1 < data.size()) {
    size_t end = at;
    while (end + 1 < data.size() && !(data[end] == '\0' && data[end + 1] == '\0')) end += 2;
    if (end == at) break;
    out.push_back(FromUtf16Le(data.substr(at, end - at)));
    at = end + 2;
  }
  return out;
}

Error Missing(std::string_view id) {
  return MakeError(kErrFileNotFound, "The entry " + std::string(id) + " does not exist in the store.");
}

// "identifier" has 10 characters and gets 14 blanks. A name of 24 or more still gets one blank, so
// that name and value never run together.
void AddLine(std::string& out, const std::string& name, const std::string& value) {
  std::string line = name;
  line += name.size() < kValueColumn ? std::string(kValueColumn - name.size(), ' ') : std::string(" ");
  out += line + value + "\n";
}

}  // namespace

Result<BcdStore> BcdStore::Load(std::string_view bytes) {
  auto root = ParseHive(bytes);
  if (!root) return root.error();
  // Objects() dereferences the result of this lookup without a test, so no store may be built from
  // a tree that lacks the key.
  if (!root->Find("Objects")) {
    return MakeError(kErrInvalidParameter, "The registry hive is not a boot configuration store (it has no Objects key).");
  }
  return BcdStore(std::move(*root));
}

BcdStore BcdStore::CreateEmpty() {
  HiveKey root = NewRootKey("BcdStoreRoot");
  HiveKey& description = root.Ensure("Description");
  // Use this reference before the next Ensure on the root: adding a sibling can move the elements
  // of the subkeys vector and leave it dangling.
  description.SetValue("KeyName", kRegSz, Utf16Le("BCD00000000"));
  root.Ensure("Objects");
  return BcdStore(std::move(root));
}

Result<std::string> BcdStore::Save() const { return SerializeHive(root_); }

HiveKey* BcdStore::Object(const std::string& guid) { return Objects().Find(guid); }
const HiveKey* BcdStore::Object(const std::string& guid) const { return Objects().Find(guid); }

// Gives 0 when the Description key or its Type value is missing or shorter than four bytes.
// Callers treat 0 as an unknown kind, not as an error.
uint32_t BcdStore::TypeOf(const HiveKey& object) {
  const HiveKey* description = object.Find("Description");
  const HiveValue* type = description ? description->Value("Type") : nullptr;
  if (!type || type->data.size() < 4) return 0;
  uint32_t v = 0;
  // Starts at the highest byte. The cast to uint8_t keeps a byte of 0x80 or more from being
  // sign-extended over the bits already gathered.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(type->data[i]);
  return v;
}

// Follows Elements, then the type's key, then its value "Element", and gives null as soon as one
// step is missing. The pointer leads into the tree, so it must not be kept across a change to it.
const HiveValue* BcdStore::ElementValue(const HiveKey& object, uint32_t type) {
  const HiveKey* elements = object.Find("Elements");
  const HiveKey* element = elements ? elements->Find(ElementKeyName(type)) : nullptr;
  return element ? element->Value("Element") : nullptr;
}

// Creates the Elements key and the type's key when they are missing, so callers need not prepare
// the object.
void BcdStore::PutElement(HiveKey& object, uint32_t type, uint32_t valueType, std::string data) {
  object.Ensure("Elements").Ensure(ElementKeyName(type)).SetValue("Element", valueType, std::move(data));
}

// The GUID is returned even when no object of that name is in the store; callers that need the
// object check for it themselves.
std::optional<std::string> BcdStore::DefaultGuid() const {
  const HiveKey* bootmgr = Object(kBootMgrGuid);
  const HiveValue* v = bootmgr ? ElementValue(*bootmgr, kElementDefault) : nullptr;
  if (!v) return std::nullopt;
  return NormalGuid(FromUtf16Le(v->data));
}

// The installed system of the store: the first OS loader in the boot manager's display order
// whose device is a partition.
std::optional<std::string> BcdStore::CurrentGuid() const {
  const HiveKey* bootmgr = Object(kBootMgrGuid);
  if (!bootmgr) return std::nullopt;
  for (const std::string& guid : ObjectList(*bootmgr, kElementDisplayOrder)) {
    const HiveKey* entry = Object(guid);
    // The display order can name entries that are not in the store, so a missing object is passed
    // over like one of another type.
    if (!entry || TypeOf(*entry) != kTypeOsLoader) continue;
    const HiveValue* device = ElementValue(*entry, kElementDevice);
    if (!device) continue;
    auto d = DecodeDevice(device->data);
    if (d && d->kind == Device::Kind::Partition) return guid;
  }
  return std::nullopt;
}

// Strings that are not GUIDs are left out, so the result can be shorter than the stored list, and
// a missing element gives an empty one.
std::vector<std::string> BcdStore::ObjectList(const HiveKey& object, uint32_t type) const {
  std::vector<std::string> out;
  if (const HiveValue* v = ElementValue(object, type)) {
    for (const std::string& s : FromMultiSz(v->data)) {
      if (auto g = NormalGuid(s)) out.push_back(*g);
    }
  }
  return out;
}

// The two aliases that depend on the store's content are tried first, then the fixed aliases, and
// last the text as a GUID. With mustExist false the result may name an object that is not there,
// which Create needs for a new well-known object and ElementData for references.
Result<std::string> BcdStore::Resolve(std::string_view id, bool mustExist) const {
  const std::string trimmed = Trim(id);
  std::optional<std::string> guid;
  if (EqualsNoCase(trimmed, "{default}")) {
    guid = DefaultGuid();
    if (!guid) return MakeError(kErrFileNotFound, "The store has no default entry.");
  } else if (EqualsNoCase(trimmed, "{current}")) {
    guid = CurrentGuid();
    if (!guid) return MakeError(kErrFileNotFound, "The store has no entry of an installed system ({current}).");
  } else if (auto known = GuidOfAlias(trimmed)) {
    guid = known;
  } else {
    guid = NormalGuid(trimmed);
    if (!guid) return MakeError(kErrInvalidParameter, "The identifier \"" + trimmed + "\" is not valid.");
  }
  if (mustExist && !Object(*guid)) return Missing(trimmed);
  return *guid;
}

Result<std::string> BcdStore::Create(const std::string& id, const std::optional<std::string>& description,
                                     const std::optional<std::string>& application, bool device) {
  // 0 stands for "kind not yet known" until one of the branches below sets it.
  uint32_t type = 0;
  std::string guid;
  if (!id.empty()) {
    auto g = Resolve(id, false);
    if (!g) return g.error();
    guid = *g;
    if (Object(guid)) return MakeError(kErrInvalidParameter, "An entry with the identifier " + id + " already exists.");
  } else {
    // Draws again in the unlikely case that the GUID is already taken.
    do guid = NewGuid(); while (Object(guid));
  }
  // The application type wins over the device flag, and the table of well-known objects is asked
  // only when neither is given. A freshly drawn GUID is not expected in that table, so a new entry
  // without a kind ends in the error below.
  if (application) {
    auto t = ApplicationType(*application);
    if (!t) {
      return MakeError(kErrInvalidParameter, "The application type \"" + *application +
                                                 "\" is not known (osloader, bootsector, bootapp, resume, startup).");
    }
    type = *t;
  } else if (device) {
    type = kTypeDeviceOptions;
  } else {
    for (const WellKnown& w : WellKnownObjects()) {
      if (w.guid == guid) type = w.type;
    }
    if (type == 0) {
      return MakeError(kErrInvalidParameter, "A new entry needs its kind: /application TYPE or /device.");
    }
  }
  // The first change to the tree; everything that can fail has to stay above it. The reference
  // stays valid below because the later calls add keys inside this object, not beside it.
  HiveKey& object = Objects().Ensure(guid);
  object.Ensure("Description").SetValue("Type", kRegDword, Dword(type));
  object.Ensure("Elements");
  if (description) PutElement(object, kElementDescription, kRegSz, Utf16Le(*description));
  return guid;
}

Result<std::string> BcdStore::Copy(const std::string& id, const std::string& description) {
  auto source = Resolve(id, true);
  if (!source) return source.error();
  std::string guid;
  do guid = NewGuid(); while (Object(guid));
  // A full copy by value, including the Description key with the type and all elements. It must be
  // complete before the push_back below, which may move the source object.
  HiveKey copy = *Object(*source);
  copy.name = guid;
  copy.writeTime = FileTimeNow();
  PutElement(copy, kElementDescription, kRegSz, Utf16Le(description));
  Objects().subkeys.push_back(std::move(copy));
  return guid;
}

Status BcdStore::Delete(const std::string& id) {
  auto guid = Resolve(id, true);
  if (!guid) return guid.error();
  // Resolving comes first because {default} and {current} are worked out from the lists that are
  // changed below. The boot manager is looked up again after the removal, as that can shift its
  // key, or remove it when it is the entry being deleted.
  Objects().Remove(*guid);
  // No list of the boot manager may name an entry that is gone, nor its default.
  if (HiveKey* bootmgr = Object(kBootMgrGuid)) {
    for (uint32_t list : {kElementDisplayOrder, kElementBootSequence, kElementToolsDisplayOrder}) {
      // A list the boot manager does not have is not created. One that loses its last entry stays
      // as an empty list.
      if (!ElementValue(*bootmgr, list)) continue;
      std::vector<std::string> items = ObjectList(*bootmgr, list);
      items.erase(std::remove(items.begin(), items.end(), *guid), items.end());
      PutElement(*bootmgr, list, kRegMultiSz, MultiSz(items));
    }
    // A default that matches was read from the Elements key, so that key exists and needs no test
    // here.
    if (DefaultGuid() == *guid) bootmgr->Find("Elements")->Remove(ElementKeyName(kElementDefault));
  }
  return Status::Ok();
}

Status BcdStore::SetDefault(const std::string& id) {
  // The resolved GUID is stored, not the alias, so giving {current} fixes the entry it means now
  // and does not follow later changes of the display order.
  auto guid = Resolve(id, true);
  if (!guid) return guid.error();
  HiveKey* bootmgr = Object(kBootMgrGuid);
  if (!bootmgr) return Missing("{bootmgr}");
  PutElement(*bootmgr, kElementDefault, kRegSz, Utf16Le(*guid));
  return Status::Ok();
}

Status BcdStore::AddToDisplayOrder(const std::string& id, bool first) {
  auto guid = Resolve(id, true);
  if (!guid) return guid.error();
  HiveKey* bootmgr = Object(kBootMgrGuid);
  if (!bootmgr) return Missing("{bootmgr}");
  std::vector<std::string> items = ObjectList(*bootmgr, kElementDisplayOrder);
  // Taking the entry out first makes this a move when it is already listed: with A B C, adding C
  // in front gives C A B, and no entry appears twice.
  items.erase(std::remove(items.begin(), items.end(), *guid), items.end());
  items.insert(first ? items.begin() : items.end(), *guid);
  PutElement(*bootmgr, kElementDisplayOrder, kRegMultiSz, MultiSz(items));
  return Status::Ok();
}

Status BcdStore::SetTimeout(const std::string& seconds) {
  HiveKey* bootmgr = Object(kBootMgrGuid);
  if (!bootmgr) return Missing("{bootmgr}");
  // The text is encoded before the tree is touched, so a bad number of seconds leaves the old
  // timeout in place.
  auto data = EncodeSimpleValue(kElementTimeout, seconds);
  if (!data) return data.error();
  PutElement(*bootmgr, kElementTimeout, kRegBinary, *data);
  return Status::Ok();
}

// Turns the words of a command into the bytes stored for the element type, without changing the
// tree. SetElement picks the matching registry type, so a format added here may need a case there
// too.
Result<std::string> BcdStore::ElementData(const HiveKey& object, uint32_t type,
                                          const std::vector<std::string>& values) const {
  (void)object;
  std::string joined;
  // A value given as several words becomes one text again with single blanks between them. Lists
  // do not use it and go through the words themselves.
  for (const std::string& v : values) joined += (joined.empty() ? "" : " ") + v;
  switch (FormatOf(type)) {
    case ElementFormat::Device: {
      auto device = ParseDeviceText(joined);
      if (!device) return device.error();
      if (device->kind == Device::Kind::Ramdisk) {
        // A ramdisk device refers to an options object. An alias is replaced by its GUID here,
        // since the encoded device is to hold the identifier itself.
        auto options = Resolve(device->options, false);
        if (!options) return options.error();
        device->options = *options;
      }
      return EncodeDevice(*device);
    }
    case ElementFormat::Object: {
      auto guid = Resolve(joined, false);
      if (!guid) return guid.error();
      return Utf16Le(*guid);
    }
    case ElementFormat::ObjectList: {
      std::vector<std::string> items;
      for (const std::string& v : values) {
        // Identifiers may come as separate words or as several in one word: "{a} {b}" and "{a}",
        // "{b}" give the same two parts. Doubled blanks yield empty parts, which are skipped. One
        // bad identifier fails the whole list.
        for (const std::string& part : Split(v, ' ')) {
          if (part.empty()) continue;
          auto guid = Resolve(part, false);
          if (!guid) return guid.error();
          items.push_back(*guid);
        }
      }
      return MultiSz(items);
    }
    default:
      return EncodeSimpleValue(type, joined);
  }
}

Status BcdStore::SetElement(const std::string& id, const std::string& element, const std::vector<std::string>& values) {
  auto guid = Resolve(id, true);
  if (!guid) return guid.error();
  HiveKey& object = *Object(*guid);
  // Names are looked up within the family of the object's type, so the entry has to be resolved
  // before its element name can be.
  auto type = ElementByName(element, FamilyOf(TypeOf(object)));
  if (!type) return MakeError(kErrInvalidParameter, "The element \"" + element + "\" is not known for this entry.");
  auto data = ElementData(object, *type, values);
  if (!data) return data.error();
  // Binary is the type for devices and for whatever the switch does not name; it has to agree with
  // the encoding ElementData chose.
  uint32_t valueType = kRegBinary;
  switch (FormatOf(*type)) {
    case ElementFormat::String:
    case ElementFormat::Object: valueType = kRegSz; break;
    case ElementFormat::ObjectList: valueType = kRegMultiSz; break;
    default: break;
  }
  PutElement(object, *type, valueType, std::move(*data));
  return Status::Ok();
}

Status BcdStore::DeleteElement(const std::string& id, const std::string& element) {
  auto guid = Resolve(id, true);
  if (!guid) return guid.error();
  HiveKey& object = *Object(*guid);
  auto type = ElementByName(element, FamilyOf(TypeOf(object)));
  if (!type) return MakeError(kErrInvalidParameter, "The element \"" + element + "\" is not known for this entry.");
  HiveKey* elements = object.Find("Elements");
  // A missing Elements key and a missing element are reported alike, as both mean there is nothing
  // to delete.
  if (!elements || !elements->Remove(ElementKeyName(*type))) {
    return MakeError(kErrFileNotFound, "The entry has no element \"" + element + "\".");
  }
  return Status::Ok();
}

// Works in two passes: it first collects the GUIDs to show in `order`, then prints each object
// with its elements. Active takes the two boot managers and the display order, All appends the
// remaining objects, and One takes just the entry `id` names.
Result<std::string> BcdStore::Enumerate(Listing which, const std::string& id, bool verbose) const {
  const std::optional<std::string> current = CurrentGuid();
  const std::optional<std::string> def = DefaultGuid();
  // How an identifier is shown: as itself with /v, otherwise by its well-known name, or as
  // {current} / {default} for those entries.
  auto show = [&](const std::string& guid) -> std::string {
    if (verbose) return guid;
    if (auto alias = AliasOfGuid(guid)) {
      // {legacy} is passed over so that such an entry can still show as {current} or {default}, or
      // else as its GUID.
      if (*alias != "{legacy}") return *alias;
    }
    if (current && guid == *current) return "{current}";
    if (def && guid == *def) return "{default}";
    return guid;
  };

  std::vector<std::string> order;
  auto add = [&](const std::string& guid) {
    // Skips identifiers without an object, which the printing loop relies on when it dereferences
    // the lookup, and those already listed, so an entry in the display order is not repeated among
    // the rest.
    if (Object(guid) && std::find(order.begin(), order.end(), guid) == order.end()) order.push_back(guid);
  };
  if (which == Listing::One) {
    auto guid = Resolve(id, true);
    if (!guid) return guid.error();
    add(*guid);
  } else {
    // Depends on {fwbootmgr} staying first in the table of well-known objects.
    add(WellKnownObjects()[0].guid);  // {fwbootmgr}
    add(kBootMgrGuid);
    if (const HiveKey* bootmgr = Object(kBootMgrGuid)) {
      for (const std::string& g : ObjectList(*bootmgr, kElementDisplayOrder)) add(g);
    }
    if (which == Listing::All) {
      // The rest in the registry's order of names, which is also the order of a written store.
      std::vector<const HiveKey*> rest;
      for (const HiveKey& k : Objects().subkeys) rest.push_back(&k);
      std::stable_sort(rest.begin(), rest.end(), [](const HiveKey* a, const HiveKey* b) {
        return NameOrderKey(a->name) < NameOrderKey(b->name);
      });
      for (const HiveKey* k : rest) {
        if (auto g = NormalGuid(k->name)) add(*g);
      }
    }
  }

  std::string out;
  for (const std::string& guid : order) {
    const HiveKey& object = *Object(guid);
    const uint32_t type = TypeOf(object);
    const ObjectFamily family = FamilyOf(type);
    const std::string title = ObjectTitle(type);
    out += "\n" + title + "\n" + std::string(title.size(), '-') + "\n";
    AddLine(out, "identifier", show(guid));
    std::vector<std::pair<uint32_t, const HiveKey*>> elements;
    if (const HiveKey* e = object.Find("Elements")) {
      for (const HiveKey& k : e->subkeys) {
        // Keys whose names are not eight hex digits are not elements and are left out of the
        // listing.
        if (auto t = ElementKeyType(k.name)) elements.push_back({*t, &k});
      }
    }
    // By type; keys that name the same type in another letter case in the registry's order.
    std::stable_sort(elements.begin(), elements.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      return NameOrderKey(a.second->name) < NameOrderKey(b.second->name);
    });
    for (const auto& [elementType, key] : elements) {
      const std::string name = ElementName(elementType, family);
      const HiveValue* v = key->Value("Element");
      if (!v) continue;
      std::vector<std::string> lines;
      switch (FormatOf(elementType)) {
        case ElementFormat::Device: {
          auto d = DecodeDevice(v->data);
          // A device that cannot be decoded prints as "unknown" instead of failing the listing, so
          // one damaged element does not hide the others.
          lines.push_back(d ? DeviceText(*d, d->options.empty() ? "" : show(d->options)) : "unknown");
          break;
        }
        case ElementFormat::Object: {
          const std::string text = FromUtf16Le(v->data);
          auto g = NormalGuid(text);
          lines.push_back(g ? show(*g) : text);
          break;
        }
        case ElementFormat::ObjectList:
          for (const std::string& s : FromMultiSz(v->data)) {
            auto g = NormalGuid(s);
            lines.push_back(g ? show(*g) : s);
          }
          break;
        default: {
          auto text = DecodeSimpleValue(elementType, v->data);
          lines.push_back(text ? *text : "(unreadable value)");
          break;
        }
      }
      // An empty list still prints its name, and lines[0] below needs at least one item.
      if (lines.empty()) lines.push_back("");
      AddLine(out, name, lines[0]);
      // Further items of a list go under the first one, indented to the value column.
      for (size_t i = 1; i < lines.size(); ++i) out += std::string(kValueColumn, ' ') + lines[i] + "\n";
    }
  }
  return out;
}

}  // namespace vk::bcd
