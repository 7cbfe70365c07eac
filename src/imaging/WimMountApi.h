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

  // How this adapter mounts, for messages: the library's path, or the tool and its way.
  virtual std::string Describe() const = 0;
};

}  // namespace vk::imaging
