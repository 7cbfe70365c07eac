// TWIMContainer, TWIMImage and TWIMImageList: one WIM file opened for its image list (count,
// the XML image information, the names in index order), and CaptureExclusions, the paths a
// capture of a system drive leaves out. The container reads through the project's own imaging
// library on both builds; mounting goes through WimMountApi.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/WimImageInfo.h"
#include "platform/Result.h"

namespace vk {

namespace imaging {
class WimArchive;
}

// The paths, relative to the root of the drive being captured, that a capture leaves out.
inline constexpr std::array<const char*, 11> CaptureExclusions = {
    "$windows.~bt", "$windows.~ls", "winpepge.sys", "Windows\\CSC", "Recycled", "Recycler",
    "$Recycle.Bin", "System Volume Information", "swapfile.sys", "pagefile.sys", "hiberfil.sys"};

// True when `path` (a full path such as "C:\pagefile.sys", with '\' or '/') is one of
// CaptureExclusions below its own drive's root, or lies inside one. Whole path components are
// compared, without regard to case: "C:\pagefile.sys.old" and "C:\Users\hiberfil.sys" are kept.
bool IsCaptureExcluded(const std::string& path);

class TWIMContainer;

// The imaging library's messages (WIM_MSG, 38006, plus an offset) and a callback's answers.
inline constexpr uint32_t kWimMsgText = 38007;
inline constexpr uint32_t kWimMsgProgress = 38008;  // percent done, milliseconds left
inline constexpr uint32_t kWimMsgProcess = 38009;   // path, pointer to a BOOL "process it"
inline constexpr uint32_t kWimMsgError = 38015;     // path, error code
inline constexpr uint32_t kWimMsgRetry = 38017;
inline constexpr uint32_t kWimMsgFileInfo = 38019;
inline constexpr uint32_t kWimMsgInfo = 38020;
inline constexpr uint32_t kWimMsgWarning = 38021;
inline constexpr uint32_t kWimMsgSuccess = 0;
inline constexpr uint32_t kWimMsgAbortImage = 0xFFFFFFFFu;

// A message of the imaging library as the container hands it on: sender, message id, its two
// parameters, and an abort flag that starts false; setting it stops the library's operation.
using WimMessageEvent = std::function<void(TWIMContainer& sender, uint32_t messageId,
                                           uintptr_t wParam, intptr_t lParam, bool& abort)>;

// The record whose address the imaging library gets as a callback's user data.
struct WimCallbackRecord {
  TWIMContainer* sender = nullptr;
  const WimMessageEvent* event = nullptr;
};

// The message callback registered with the imaging library. Without user data it answers
// kWimMsgSuccess. For kWimMsgProcess, `wParam` is the UTF-16 path of a file a capture is about
// to read and `lParam` the address of a 32-bit BOOL, which receives FALSE for a path
// IsCaptureExcluded names and TRUE otherwise. Then the container's OnWimMessage is called;
// kWimMsgAbortImage is returned when it set the abort flag, kWimMsgSuccess otherwise.
uint32_t WimMessageCallback(uint32_t messageId, uintptr_t wParam, intptr_t lParam,
                            void* userData);

// The UTF-8 text of a message parameter that is the address of a UTF-16 string ("" for 0).
std::string WimMessageText(uintptr_t parameter);

// One image of an open container: its index and what the XML says of it.
class TWIMImage {
 public:
  TWIMImage(const TWIMContainer& owner, uint32_t index, imaging::WimImageInfo info)
      : owner_(&owner), index_(index), info_(std::move(info)) {}
  uint32_t Index() const { return index_; }
  const std::string& Name() const { return info_.name; }
  const std::string& Description() const { return info_.description; }
  const imaging::WimImageInfo& Info() const { return info_; }
  const TWIMContainer& Owner() const { return *owner_; }

 private:
  const TWIMContainer* owner_;
  uint32_t index_;
  imaging::WimImageInfo info_;
};

class TWIMImageList {
 public:
  size_t Count() const { return images_.size(); }
  // The image at list position `position` (0-based); nullptr past the end. The pointer lives
  // as long as the list is not changed.
  const TWIMImage* Get(size_t position) const;
  // Replaces the image at `position`; fails for a position past the end.
  Status Put(size_t position, std::unique_ptr<TWIMImage> image);
  void Add(std::unique_ptr<TWIMImage> image) { images_.push_back(std::move(image)); }
  void Clear() { images_.clear(); }

 private:
  std::vector<std::unique_ptr<TWIMImage>> images_;
};

class TWIMContainer {
 public:
  // The access rights and creation dispositions as the imaging library numbers them.
  static constexpr uint32_t kGenericRead = 0x80000000u;
  static constexpr uint32_t kGenericWrite = 0x40000000u;
  static constexpr uint32_t kWimMountAccess = 0x20000000u;
  static constexpr uint32_t kCreateNew = 1, kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4;

  TWIMContainer();  // no file yet; open-existing
  // The file at `path`: open-always when it exists, create-always when not; write access.
  explicit TWIMContainer(std::string path);
  ~TWIMContainer();
  TWIMContainer(const TWIMContainer&) = delete;
  TWIMContainer& operator=(const TWIMContainer&) = delete;

  // Keeps `access` when it has the read, write or mount right; otherwise read access.
  void SetDesiredAccess(uint32_t access);
  uint32_t DesiredAccess() const { return access_; }
  uint32_t CreationDisposition() const { return disposition_; }

  // Opens the file and reads its image list. True when it is open (also when it already was).
  // Returns false, with LastError naming the file and the fault, for a file that is not a WIM or
  // that the library refuses, and for a disposition that would create the file, which needs the
  // library's writing side.
  bool OpenContainer();
  // Forgets the image list and closes the file.
  void CloseContainer();

  bool Opened() const { return archive_ != nullptr; }
  const std::string& Path() const { return path_; }
  uint32_t ImageCount() const { return imageCount_; }
  const TWIMImageList& ImageList() const { return images_; }
  const std::vector<std::string>& Names() const { return names_; }
  const std::string& LastError() const { return lastError_; }

  // Called for every message of the imaging library for this container (WimMessageCallback).
  WimMessageEvent OnWimMessage;
  // The user data to register with WimMessageCallback: this container and its OnWimMessage.
  WimCallbackRecord* CallbackData() {
    callback_ = {this, &OnWimMessage};
    return &callback_;
  }

 private:
  WimCallbackRecord callback_;
  std::string path_;
  uint32_t access_ = kGenericWrite;
  uint32_t disposition_ = kOpenExisting;
  std::unique_ptr<imaging::WimArchive> archive_;
  uint32_t imageCount_ = 0;
  TWIMImageList images_;
  std::vector<std::string> names_;
  std::string lastError_;
};

}  // namespace vk
