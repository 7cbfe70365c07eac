// A boot configuration store: the hive's Objects\{GUID}\Description and Elements keys seen as
// objects with named elements (docs/bcd-store.md). Every operation works on the tree in memory;
// the caller writes it back with Save() only when the whole command succeeded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BcdHive.h"
#include "platform/Result.h"

namespace vk::bcd {

class BcdStore {
 public:
  // Reads a store file's bytes. Fails when they are not a hive, or a hive without the store's
  // Objects key.
  static Result<BcdStore> Load(std::string_view bytes);
  // An empty store: the root with Description (KeyName "BCD00000000") and an empty Objects key.
  static BcdStore CreateEmpty();
  Result<std::string> Save() const;

  // Each operation fails with the reason as its text and leaves the store unchanged then.
  // `id` is a GUID text or an alias ({bootmgr}, {current}, {default}, ...), any case.

  // A new object: an application (`application`: osloader, bootsector, ...), a device options
  // object (`device`), or a well-known object by its identifier. Returns its GUID text.
  Result<std::string> Create(const std::string& id, const std::optional<std::string>& description,
                             const std::optional<std::string>& application, bool device);
  // A copy of `id` with a new GUID and `description`. Returns the new GUID text.
  Result<std::string> Copy(const std::string& id, const std::string& description);
  Status Delete(const std::string& id);
  Status SetDefault(const std::string& id);
  Status AddToDisplayOrder(const std::string& id, bool first);
  Status SetTimeout(const std::string& seconds);
  Status SetElement(const std::string& id, const std::string& element, const std::vector<std::string>& values);
  Status DeleteElement(const std::string& id, const std::string& element);

  enum class Listing { Active, All, One };
  Result<std::string> Enumerate(Listing which, const std::string& id, bool verbose) const;

 private:
  explicit BcdStore(HiveKey root) : root_(std::move(root)) {}

  HiveKey& Objects() { return *root_.Find("Objects"); }
  const HiveKey& Objects() const { return *root_.Find("Objects"); }
  HiveKey* Object(const std::string& guid);
  const HiveKey* Object(const std::string& guid) const;
  static uint32_t TypeOf(const HiveKey& object);
  static const HiveValue* ElementValue(const HiveKey& object, uint32_t type);
  static void PutElement(HiveKey& object, uint32_t type, uint32_t valueType, std::string data);

  // GUID text of an identifier; with `mustExist` the object must be in the store.
  Result<std::string> Resolve(std::string_view id, bool mustExist) const;
  std::optional<std::string> DefaultGuid() const;
  std::optional<std::string> CurrentGuid() const;
  std::vector<std::string> ObjectList(const HiveKey& object, uint32_t type) const;
  Result<std::string> ElementData(const HiveKey& object, uint32_t type, const std::vector<std::string>& values) const;

  HiveKey root_;
};

}  // namespace vk::bcd
