// The registry through the wide calls, with an explicit choice of the 32- or 64-bit view for a
// 32-bit process on 64-bit Windows.
#include <windows.h>

#include "platform/Registry.h"
#include "platform/win32/WinText.h"

namespace vk::platform {
namespace {

using win::Widen;
using win::Win32Error;

// The result is one of the system's predefined handles, which is why no KeyHandle wraps it and
// nothing here closes it.
HKEY RootKey(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegRoot::CurrentUser:
      return HKEY_CURRENT_USER;
    case RegRoot::LocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegRoot::Users:
      return HKEY_USERS;
  }
  return HKEY_CURRENT_USER;
}

// Serves only the error messages, while RootKey supplies the handle for the calls, so a root added
// to one switch needs a case in the other.
const char* RootName(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot:
      return "HKCR";
    case RegRoot::CurrentUser:
      return "HKCU";
    case RegRoot::LocalMachine:
      return "HKLM";
    case RegRoot::Users:
      return "HKU";
  }
  return "?";
}

// The result is OR-ed into the access mask of an open or create. Default adds no bit, which leaves
// the system to pick the view that matches the bitness of the process.
REGSAM ViewFlag(RegView view) {
  switch (view) {
    case RegView::Force64:
      return KEY_WOW64_64KEY;
    case RegView::Force32:
      return KEY_WOW64_32KEY;
    case RegView::Default:
      break;
  }
  return 0;
}

std::string KeyName(RegRoot root, const std::string& key) {
  return std::string(RootName(root)) + "\\" + key;
}

std::string ValueName(RegRoot root, const std::string& key, const std::string& name) {
  return KeyName(root, key) + " value \"" + name + "\"";
}

// Owns one opened key and closes it at the end of the scope, so the early error returns below need
// no cleanup. Copying is deleted because two owners would close the same key twice.
class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (key_) RegCloseKey(key_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HKEY get() const { return key_; }
  // For the output parameter of an open or create call. Use it once per object: a second call
  // would overwrite the held key without closing it.
  HKEY* receive() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

// Hands back the raw code rather than an Error, so that each caller can word its own message and
// RegKeyExists can tell a missing key from a real failure.
LSTATUS Open(RegRoot root, const std::string& key, REGSAM access, RegView view, KeyHandle& out) {
  return RegOpenKeyExW(RootKey(root), Widen(key).c_str(), 0, access | ViewFlag(view),
                       out.receive());
}

// Opens the key if it is there and otherwise creates it along with missing parent keys. The null
// last argument means callers don't learn which of the two happened. The handle carries only the
// right to set values.
LSTATUS Create(RegRoot root, const std::string& key, RegView view, KeyHandle& out) {
  return RegCreateKeyExW(RootKey(root), Widen(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_SET_VALUE | ViewFlag(view), nullptr, out.receive(), nullptr);
}

// Reads a value's raw data, growing the buffer while the value grows under us.
LSTATUS QueryRaw(HKEY key, const std::wstring& name, DWORD& type, std::string& data) {
  DWORD size = 256;
  for (;;) {
    data.assign(size, '\0');
    // The call takes the buffer size in bytes through this variable and overwrites it with the
    // value's size, so it is set afresh on each attempt.
    DWORD got = size;
    LSTATUS rc = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.data()), &got);
    if (rc == ERROR_MORE_DATA) {
      // A 600-byte value fails at 256 and is retried at the reported 600. If the reported size is
      // no larger than the buffer, doubling still makes the next attempt bigger, so the loop never
      // retries at the same size.
      size = got > size ? got : size * 2;
      continue;
    }
    // Cuts off the zero filling beyond the stored bytes; callers rely on data.size() being the
    // true length of the value.
    if (rc == ERROR_SUCCESS) data.resize(got);
    return rc;
  }
}

}  // namespace

// Only "not found" counts as false. Other failures, such as denied access, come back as errors,
// because the key may well exist then.
Result<bool> RegKeyExists(RegRoot root, const std::string& key, RegView view) {
  KeyHandle k;
  LSTATUS rc = Open(root, key, KEY_QUERY_VALUE, view, k);
  if (rc == ERROR_SUCCESS) return true;
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  return Win32Error(rc, "cannot open " + KeyName(root, key));
}

namespace {

struct RawValue {
  DWORD type = 0;
  std::string data;
};

// The type and bytes of one value; the error names the key or the value that failed.
Result<RawValue> ReadRaw(RegRoot root, const std::string& key, const std::string& name,
                         RegView view) {
  KeyHandle k;
  LSTATUS rc = Open(root, key, KEY_QUERY_VALUE, view, k);
  if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot open " + KeyName(root, key));
  RawValue v;
  rc = QueryRaw(k.get(), Widen(name), v.type, v.data);
  if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot read " + ValueName(root, key, name));
  return v;
}

}  // namespace

// REG_EXPAND_SZ text is returned as stored, with references such as %PATH% left unexpanded.
Result<std::string> RegReadString(RegRoot root, const std::string& key, const std::string& name,
                                  RegView view) {
  auto raw = ReadRaw(root, key, name, view);
  if (!raw) return raw.error();
  const DWORD type = raw->type;
  const std::string& data = raw->data;
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    return Error{kErrInvalidParameter, ValueName(root, key, name) + " is not a string"};
  }
  // The stored data need not end with a NUL, or may end with several.
  std::wstring_view text(reinterpret_cast<const wchar_t*>(data.data()),
                         data.size() / sizeof(wchar_t));
  // Keeps what precedes the first NUL: the eight bytes of "ab" plus two NULs form four characters,
  // and two remain. Text without a NUL is kept whole.
  size_t end = text.find(L'\0');
  if (end != std::wstring_view::npos) text = text.substr(0, end);
  return win::Narrow(text);
}

Result<uint32_t> RegReadDword(RegRoot root, const std::string& key, const std::string& name,
                              RegView view) {
  auto raw = ReadRaw(root, key, name, view);
  if (!raw) return raw.error();
  const DWORD type = raw->type;
  const std::string& data = raw->data;
  // The size is checked along with the type because the registry does not enforce that a REG_DWORD
  // holds four bytes, and the memcpy below reads exactly that many.
  if (type != REG_DWORD || data.size() != sizeof(DWORD)) {
    return Error{kErrInvalidParameter, ValueName(root, key, name) + " is not a DWORD"};
  }
  DWORD value = 0;
  memcpy(&value, data.data(), sizeof value);
  return static_cast<uint32_t>(value);
}

Status RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                      const std::string& value, RegView view) {
  KeyHandle k;
  LSTATUS rc = Create(root, key, view, k);
  if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot create " + KeyName(root, key));
  std::wstring wide = Widen(value);
  // The size is in bytes and must include the terminating NUL: "ab" is stored as (2 + 1) * 2 = 6
  // bytes.
  rc = RegSetValueExW(k.get(), Widen(name).c_str(), 0, REG_SZ,
                      reinterpret_cast<const BYTE*>(wide.c_str()),
                      static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot write " + ValueName(root, key, name));
  return Status::Ok();
}

Status RegWriteDword(RegRoot root, const std::string& key, const std::string& name, uint32_t value,
                     RegView view) {
  KeyHandle k;
  LSTATUS rc = Create(root, key, view, k);
  if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot create " + KeyName(root, key));
  DWORD data = value;
  rc = RegSetValueExW(k.get(), Widen(name).c_str(), 0, REG_DWORD,
                      reinterpret_cast<const BYTE*>(&data), sizeof data);
  if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot write " + ValueName(root, key, name));
  return Status::Ok();
}

// Uses Open, not Create, so a missing key is reported instead of being made. A missing value is an
// error too, and callers that don't mind its absence must allow for that.
Status RegRemoveValue(RegRoot root, const std::string& key, const std::string& name, RegView view) {
  KeyHandle k;
  LSTATUS rc = Open(root, key, KEY_SET_VALUE, view, k);
  if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot open " + KeyName(root, key));
  rc = RegDeleteValueW(k.get(), Widen(name).c_str());
  if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot delete " + ValueName(root, key, name));
  return Status::Ok();
}

// Works in two steps, emptying the key and then deleting it, because RegDeleteKeyExW refuses a key
// that still has sub-keys. It is not atomic: after an error the key may remain with part or all of
// its content gone.
Status RegRemoveTree(RegRoot root, const std::string& key, RegView view) {
  {
    // RegDeleteTreeW empties the key (values and sub-keys) but leaves the key itself.
    KeyHandle k;
    LSTATUS rc =
        Open(root, key, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, view, k);
    if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot open " + KeyName(root, key));
    rc = RegDeleteTreeW(k.get(), nullptr);
    if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot empty " + KeyName(root, key));
  }
  // The block above has closed its handle by now; a deleted key lingers until its last handle is
  // closed. The view must be the same as in Open, or the call would address the key of the other
  // view.
  LSTATUS rc = RegDeleteKeyExW(RootKey(root), Widen(key).c_str(), ViewFlag(view), 0);
  if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot delete " + KeyName(root, key));
  return Status::Ok();
}

// Returns the names of the direct children only, relative to the key; a key without sub-keys gives
// an empty list.
Result<std::vector<std::string>> RegSubKeys(RegRoot root, const std::string& key, RegView view) {
  KeyHandle k;
  LSTATUS rc = Open(root, key, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, view, k);
  if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot open " + KeyName(root, key));
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];  // key names are at most 255 characters
    // In characters: on input the room including the NUL, on output the name's length without it.
    // It has to be reset for each index, or a short name would shrink the room for the next.
    DWORD length = 256;
    rc = RegEnumKeyExW(k.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return Win32Error(rc, "cannot list " + KeyName(root, key));
    names.push_back(win::Narrow(std::wstring_view(name, length)));
  }
  return names;
}

}  // namespace vk::platform
