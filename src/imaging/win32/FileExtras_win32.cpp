// Alternate data streams, hard links, short names and security descriptors on Windows. Each
// answer is the system's: a volume that does not say it keeps named streams gets none (Wine's
// volumes would otherwise take "file:stream" as a second file of that name), a short name goes
// through the call the system itself uses for it, and a security descriptor counts as kept only
// when the system reports it back as it was given (Wine accepts one and keeps only what its
// Unix permissions can hold). Descriptors are set and read through a handle of the entry itself,
// so that a link gets its own and never changes what it leads to.
#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <vector>

#include "imaging/FileExtras.h"
#include "platform/Privilege.h"
#include "platform/SystemErrorText.h"
#include "platform/Text.h"

namespace vk::imaging {

namespace {

std::wstring WideExtrasPath(const std::string& path) {
  return platform::FsPath(path).wstring();
}

Error ExtrasSystemRefused(DWORD code, const std::string& what) {
  return Error{code, what + ": " + platform::SystemErrorText(code)};
}

// Closes a file handle when it goes.
class OwnedFileHandle {
 public:
  explicit OwnedFileHandle(HANDLE h) : h_(h) {}
  ~OwnedFileHandle() {
    if (valid()) CloseHandle(h_);
  }
  OwnedFileHandle(const OwnedFileHandle&) = delete;
  OwnedFileHandle& operator=(const OwnedFileHandle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// The information class of NtSetInformationFile that sets a short name, and its record (the
// system's file-name information: the name's length in bytes, then the name).
constexpr int kFileShortNameInformation = 40;
struct ShortNameRecord {
  ULONG fileNameLength;
  WCHAR fileName[13];
};
using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

template <class F>
F ExtrasNtdllFunction(const char* name) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

class WindowsFileExtras final : public FileExtrasWriter {
 public:
  explicit WindowsFileExtras(const std::string& folder) {
    wchar_t root[MAX_PATH + 1] = {};
    if (GetVolumePathNameW(WideExtrasPath(folder).c_str(), root, MAX_PATH)) {
      volume_ = platform::PathText(root);
      wchar_t fileSystem[MAX_PATH + 1] = {};
      DWORD flags = 0;
      if (GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, fileSystem, MAX_PATH)) {
        flags_ = flags;
        fileSystem_ = platform::PathText(fileSystem);
        known_ = true;
      }
    }
    // Each privilege the process holds is enabled; one it does not hold fails here and the call
    // that needs it then fails with the system's reason.
    restorePrivilege_ = platform::AdjustPrivilege("SeRestorePrivilege", true).ok();
    securityPrivilege_ = platform::AdjustPrivilege("SeSecurityPrivilege", true).ok();
    IgnoreFailure(platform::AdjustPrivilege("SeCreateSymbolicLinkPrivilege", true),
                  "a link the process may not make fails with the system's reason when it is made");
  }

  Result<std::string> NamedStreamPath(const std::string& file,
                                      const std::string& stream) const override {
    if (!known_) {
      return MakeError(kErrNotSupported,
                       "the volume of the target does not say whether it "
                       "keeps alternate data streams");
    }
    if (!(flags_ & FILE_NAMED_STREAMS)) {
      return MakeError(kErrNotSupported, "the volume " + volume_ + " (" + fileSystem_ +
                                             ") keeps no alternate data streams");
    }
    return file + ":" + stream;
  }

  Status MakeHardLink(const std::string& existing, const std::string& path) override {
    if (!CreateHardLinkW(WideExtrasPath(path).c_str(), WideExtrasPath(existing).c_str(), nullptr)) {
      return ExtrasSystemRefused(GetLastError(), "cannot link " + path + " to " + existing);
    }
    return Status::Ok();
  }

  Status SetShortName(const std::string& path, const std::string& shortName) override {
    const std::wstring wanted = platform::FsPath(shortName).wstring();
    if (wanted.empty() || wanted.size() > 12) {
      return MakeError(kErrInvalidParameter, "\"" + shortName + "\" is no short name");
    }
    // The name the system already gave is kept when it is the image's.
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(WideExtrasPath(path).c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      FindClose(find);
      if (CompareStringOrdinal(found.cAlternateFileName, -1, wanted.c_str(), -1, TRUE) ==
          CSTR_EQUAL) {
        return Status::Ok();
      }
    }
    // SetFileShortNameW is a thin wrapper around this call; the call is made directly because
    // Wine's SetFileShortNameW ends the process, while its NtSetInformationFile answers that
    // the class is not implemented.
    auto setInformation = ExtrasNtdllFunction<NtSetInformationFileFn>("NtSetInformationFile");
    auto toDosError = ExtrasNtdllFunction<RtlNtStatusToDosErrorFn>("RtlNtStatusToDosError");
    if (!setInformation || !toDosError) {
      return MakeError(kErrNotSupported,
                       "this system cannot set short names (ntdll lacks the "
                       "file information call)");
    }
    OwnedFileHandle file(
        CreateFileW(WideExtrasPath(path).c_str(), GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return ExtrasSystemRefused(GetLastError(), "cannot open " + path);
    ShortNameRecord record{};
    record.fileNameLength = static_cast<ULONG>(wanted.size() * sizeof(WCHAR));
    std::memcpy(record.fileName, wanted.data(), record.fileNameLength);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        setInformation(file.get(), &io, &record, sizeof record, kFileShortNameInformation);
    if (status < 0) {
      const DWORD code = toDosError(status);
      std::string why = platform::SystemErrorText(code);
      if (!restorePrivilege_) why += " (the process lacks SeRestorePrivilege)";
      return Error{code, "cannot give " + path + " the short name " + shortName + ": " + why};
    }
    return Status::Ok();
  }

  Status SetSecurity(const std::string& path, const std::string& descriptor,
                     const SecurityDescriptorParts& parts) override {
    SECURITY_INFORMATION wanted = 0;
    if (!parts.owner.empty()) wanted |= OWNER_SECURITY_INFORMATION;
    if (!parts.group.empty()) wanted |= GROUP_SECURITY_INFORMATION;
    if (parts.daclPresent()) wanted |= DACL_SECURITY_INFORMATION;
    std::string partial;
    if (parts.saclPresent()) {
      if (securityPrivilege_) {
        wanted |= SACL_SECURITY_INFORMATION;
      } else {
        partial = "the system list needs SeSecurityPrivilege, which the process lacks";
      }
    }
    if (wanted == 0) return Status::Ok();
    // The system reads the descriptor in place; a copy gives it the alignment it expects.
    std::vector<uint64_t> aligned((descriptor.size() + 7) / 8);
    std::memcpy(aligned.data(), descriptor.data(), descriptor.size());
    SECURITY_INFORMATION set = wanted;
    DWORD code = SetThroughHandle(path, set, aligned.data());
    if (code != ERROR_SUCCESS) {
      // Another owner and a system list need privileges; the group and the access list need
      // only the right to change the file's permissions, so they are set alone.
      const SECURITY_INFORMATION lesser =
          set & ~(OWNER_SECURITY_INFORMATION | SACL_SECURITY_INFORMATION);
      if (lesser == set || lesser == 0 ||
          (code != ERROR_PRIVILEGE_NOT_HELD && code != ERROR_INVALID_OWNER &&
           code != ERROR_ACCESS_DENIED)) {
        return ExtrasSystemRefused(code, "the system refused the security descriptor of " + path);
      }
      if (DWORD again = SetThroughHandle(path, lesser, aligned.data()); again != ERROR_SUCCESS) {
        return ExtrasSystemRefused(again, "the system refused the security descriptor of " + path);
      }
      partial = "the owner and system list were refused (" + platform::SystemErrorText(code) +
                "); only the group and access list were set";
      set = lesser;
    }
    if (Status kept = CheckKept(path, set, parts); !kept) return kept;
    if (!partial.empty()) {
      return MakeError(kErrNotSupported, "security descriptor of " + path + ": " + partial);
    }
    return Status::Ok();
  }

 private:
  // The access a handle needs to set or read the parts `set`.
  static DWORD AccessFor(SECURITY_INFORMATION set, bool write) {
    DWORD access = READ_CONTROL;
    if (set & SACL_SECURITY_INFORMATION) access |= ACCESS_SYSTEM_SECURITY;
    if (write && (set & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION))) {
      access |= WRITE_OWNER;
    }
    if (write && (set & DACL_SECURITY_INFORMATION)) access |= WRITE_DAC;
    return access;
  }

  // The file or folder itself, never what a link at `path` leads to.
  static HANDLE OpenForSecurity(const std::string& path, DWORD access) {
    return CreateFileW(WideExtrasPath(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
  }

  // Sets the parts `set` of `descriptor`; the system's error code, ERROR_SUCCESS when it took them.
  static DWORD SetThroughHandle(const std::string& path, SECURITY_INFORMATION set,
                                void* descriptor) {
    OwnedFileHandle file(OpenForSecurity(path, AccessFor(set, true)));
    if (!file.valid()) return GetLastError();
    if (!SetKernelObjectSecurity(file.get(), set, descriptor)) return GetLastError();
    return ERROR_SUCCESS;
  }

  // Reads the parts `set` of the file's descriptor back and compares them with what was given.
  Status CheckKept(const std::string& path, SECURITY_INFORMATION set,
                   const SecurityDescriptorParts& given) {
    OwnedFileHandle file(OpenForSecurity(path, AccessFor(set, false)));
    if (!file.valid()) {
      return ExtrasSystemRefused(GetLastError(),
                                 "cannot read back the security descriptor of " + path);
    }
    DWORD needed = 0;
    std::vector<uint64_t> buffer(64);
    while (!GetKernelObjectSecurity(file.get(), set, buffer.data(),
                                    static_cast<DWORD>(buffer.size() * 8), &needed)) {
      const DWORD code = GetLastError();
      if (code != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size() * 8) {
        return ExtrasSystemRefused(code, "cannot read back the security descriptor of " + path);
      }
      buffer.resize((needed + 7) / 8);
    }
    const std::string bytes(reinterpret_cast<const char*>(buffer.data()),
                            GetSecurityDescriptorLength(buffer.data()));
    auto got = ParseSecurityDescriptor(bytes);
    if (!got) {
      return Error{kErrNotSupported, "the system reports an unreadable descriptor for " + path};
    }
    std::string differs;
    auto compare = [&](SECURITY_INFORMATION bit, const std::string& want, const std::string& have,
                       const char* name) {
      if ((set & bit) && want != have) differs += (differs.empty() ? "" : ", ") + std::string(name);
    };
    compare(OWNER_SECURITY_INFORMATION, given.owner, got->owner, "owner");
    compare(GROUP_SECURITY_INFORMATION, given.group, got->group, "group");
    compare(DACL_SECURITY_INFORMATION, given.dacl, got->dacl, "access list");
    compare(SACL_SECURITY_INFORMATION, given.sacl, got->sacl, "system list");
    if (!differs.empty()) {
      return MakeError(kErrNotSupported, "the system took the security descriptor of " + path +
                                             " but keeps another " + differs);
    }
    return Status::Ok();
  }

  std::string volume_;
  std::string fileSystem_;
  DWORD flags_ = 0;
  bool known_ = false;
  bool restorePrivilege_ = false;
  bool securityPrivilege_ = false;
};

}  // namespace

std::unique_ptr<FileExtrasWriter> FileExtrasWriter::ForFolder(const std::string& folder) {
  return std::make_unique<WindowsFileExtras>(folder);
}

}  // namespace vk::imaging
