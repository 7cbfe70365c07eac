// The mount adapter: shows one image of a WIM file as a folder and takes it away again. The
// Windows build goes through the imaging library wimgapi.dll in the program's Bin folder (the
// project ships its own, tools/wimgapi); the Linux build mounts through wimlib-imagex and FUSE
// where the system allows it, and by extracting the image where it does not. CMake picks the
// implementation (linux/, win32/).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Result.h"

namespace vk::imaging {

// The flag that lets the imaging library open LZMS-compressed files (.esd and solid resources).
inline constexpr uint32_t kWimFlagAllowLzms = 0x20000000;
// The open flags of a first attempt on `path`: kWimFlagAllowLzms for a name ending in ".esd"
// (in any case) or for `compression` 3 (LZMS), else 0.
uint32_t FirstOpenFlags(const std::string& path, uint32_t compression);

class WimMountApi {
 public:
  // Makes the adapter. `binDir` is the program's tool folder (ending with the delimiter), where
  // the Windows build finds wimgapi.dll. Fails when the library cannot be loaded or lacks the
  // mount entry points (Windows), with a text naming the file and the reason.
  static Result<std::unique_ptr<WimMountApi>> Load(const std::string& binDir);
  virtual ~WimMountApi() = default;

  // Loads the imaging library at `libraryPath` once for the whole process and resolves its
  // entry points by name (a missing one stays empty; WIMMountImage and WIMUnmountImage must be
  // there). Once it is loaded a further call does nothing and succeeds, whatever path it names;
  // the library stays loaded until the process ends. Fails, with the file and the reason, when
  // it cannot be loaded or lacks the mount entry points; on Linux, which has no such library,
  // always (mounting goes through wimlib-imagex there).
  static Status LoadProcessLibrary(const std::string& libraryPath);
  // True once LoadProcessLibrary succeeded in this process.
  static bool ProcessLibraryLoaded();

  // Mounts image `index` (1-based) of `wimPath` at `folder`, which must be new or empty (see
  // CheckFreshMountFolder); `tempDir` is the scratch folder the library may use. Fails with the
  // reason the library or tool gives; the folder is then left as it was found.
  virtual Status Mount(const std::string& wimPath, uint32_t index, const std::string& folder,
                       const std::string& tempDir) = 0;

  // Unmounts the image at `folder`, writing its changes back into `wimPath` when `commit` is
  // set. Fails with the reason the library or tool gives (a commit the system cannot make yet
  // says so); a failed unmount leaves the mount in place.
  virtual Status Unmount(const std::string& folder, const std::string& wimPath, uint32_t index,
                         bool commit) = 0;

  // Opens `wimPath` as a container of the imaging library opens it and answers its image count.
  // Windows: WIMCreateFile for reading with the flag that admits LZMS files
  // (kWimFlagAllowLzms) from the first attempt when FirstOpenFlags asks for it, and one retry
  // with it after ERROR_BAD_FORMAT; WimMessageCallback is registered with `messageData` as its
  // user data while the file is open (nullptr: none), the temporary folder `tempDir` is set and
  // the handle closed again. Linux: the project's library reads the header. Fails with the
  // library's reason (an encrypted file says so).
  virtual Result<uint32_t> ImageCount(const std::string& wimPath, const std::string& tempDir,
                                      void* messageData) = 0;

  // How this adapter mounts, for messages: the library's path, or the tool and its way.
  virtual std::string Describe() const = 0;
};

}  // namespace vk::imaging
