// TWinImagingClass: what the program asks about a WIM file (.wim, .esd, the first .swm of a
// split set) — is it one, how many images, and what each image is — read from the file's header
// and XML data without any imaging library, and the mount and unmount of one image through the
// mount adapter (WimMountApi.h).
//
// One instance is shared by the worker and the window thread, so its state is reached under a
// lock, and Get hands out copies that stay valid whatever the next LoadImageInfo does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imaging/uWIMContainer.h"
#include "platform/Result.h"
#include "platform/Sync.h"

namespace vk {

namespace imaging {
class WimMountApi;
}

// One image of a WIM file, as its XML data describes it.
struct TWimImageInfo {
  uint32_t Index = 0;          // 1-based; 32 bits, so that no image count wraps
  std::string Name;            // DISPLAYNAME, else NAME, else "Image Index n"; trimmed
  std::string Description;     // DISPLAYDESCRIPTION, else DESCRIPTION; trimmed
  int64_t TotalBytes = 0;
  int64_t HardLinkBytes = 0;
  uint8_t MajorVersion = 0;
  uint8_t MinorVersion = 0;
  bool IsServer = false;       // INSTALLATIONTYPE is "Server"
  bool Is64Bit = false;        // ARCH is x86_64, IA-64 or ARM64
  std::string DefaultLanguage;
  std::string SystemRoot;
  std::string EditionId;
  bool NotClient = true;       // INSTALLATIONTYPE (trimmed) is not "Client", or no WINDOWS
  int64_t DirCount = 0;
  int64_t FileCount = 0;
  double LastModified = 0;     // local date-time, days since 1899-12-30; 0 when unknown
};

// The architectures whose Windows is 64-bit: IA-64 (6), x86_64 (9) and ARM64 (12). ARM (5) is a
// 32-bit architecture.
bool IsArch64Bit(uint32_t arch);

class TWinImagingClass {
 public:
  // `binDir` is the program's tool folder (ending with the delimiter), where the mount adapter
  // finds the imaging library on Windows.
  explicit TWinImagingClass(std::string binDir);

  // True when `path` can be opened, is at least 248 bytes long and begins with the WIM
  // signature. Never fails otherwise.
  static bool IsWimFile(const std::string& path);

  // Reads the header and XML data of `path` and replaces the image list with one record per
  // image. The XML resource and the image count are checked against the file before anything is
  // sized by them (a resource outside the file, an XML larger than the file, or more images than
  // the file's blob table has room for are refused). Returns false, with LastError saying why,
  // for a file that is not a WIM, cannot be read, fails those checks or whose XML is empty or
  // does not parse; the list is then empty and ImageCount is 0.
  bool LoadImageInfo(const std::string& path);

  // The image count of the last LoadImageInfo.
  uint32_t ImageCount() const;
  // A copy of the record at list position `position` (0-based, so image position + 1); nothing
  // when the position is not below the list's size.
  std::optional<TWimImageInfo> Get(size_t position) const;
  // Every record of the last load, copied.
  std::vector<TWimImageInfo> Images() const;
  // The text of the last failure, "" after a success.
  std::string LastError() const;

  // Mounts image `index` of `wimPath` at `mountFolder`, which must lie inside the temporary
  // folder and be new or an empty folder: nothing that is there is ever removed. Returns false,
  // with LastError, for a file that is not a WIM, an index outside its images, another folder,
  // or a failure of the imaging library or tool.
  bool MountWimImage(const std::string& wimPath, uint32_t index, const std::string& mountFolder);
  // Unmounts the image at `mountFolder`, writing changes back when `commit` is set. Returns
  // false, with LastError, when the file is not a WIM, the folder does not exist, the index is
  // outside the file's images or the library or tool fails (a commit that cannot be made yet
  // says so).
  bool UnmountWimImage(const std::string& wimPath, uint32_t index, bool commit,
                       const std::string& mountFolder);

  // The imaging library's messages for the instance's container (its OnWimMessage):
  // kWimMsgProgress keeps the message and its percent and milliseconds left (LastProgress) and
  // fires OnProgress; kWimMsgError sets LastError to "ERROR: <the system's text for the code>
  // \r\n\r\n<path> [err = <code>]"; the text, retry, file, information and warning messages
  // become the debug line (LastDebugLine). Every message gets the instance's abort flag.
  void HandleWimMessage(TWIMContainer& sender, uint32_t messageId, uintptr_t wParam,
                        intptr_t lParam, bool& abort);
  // The container the instance owns, with HandleWimMessage as its OnWimMessage.
  TWIMContainer& Container() { return container_; }
  // Called with (the instance, message id) for each progress message, outside the lock.
  std::function<void(TWinImagingClass&, uint32_t)> OnProgress;
  // Asks a running operation of the imaging library to stop at its next message.
  void SetAbort(bool abort) { abort_ = abort; }
  struct WimMessage {
    uint32_t id = 0;
    uintptr_t wParam = 0;  // percent done
    intptr_t lParam = 0;   // milliseconds left
  };
  WimMessage LastProgress() const;
  std::string LastDebugLine() const;

  // Loads the imaging library once for the process (WimMountApi::LoadProcessLibrary); false,
  // with nothing loaded, where it cannot be loaded (always on Linux).
  static bool LoadWimApi(const std::string& libraryPath);
  static bool WimApiLoaded();

  // The imaging library's path: the tool folder followed by "wimgapi.dll".
  std::string WimApiPath() const { return binDir_ + "wimgapi.dll"; }

 private:
  bool Fail(const std::string& text);
  // Opens the file through the mount adapter as a container opens it (with the instance's
  // container as the receiver of the library's messages) and checks `index` against its image
  // count.
  Status CheckIndex(imaging::WimMountApi& api, const std::string& wimPath, uint32_t index);

  struct State {
    std::vector<TWimImageInfo> images;
    uint32_t imageCount = 0;
    std::string lastError;
    WimMessage progress;
    std::string debugLine;
  };
  std::string binDir_;
  std::atomic<bool> abort_{false};
  TWIMContainer container_;
  platform::MutexProtected<State> state_;
};

}  // namespace vk
