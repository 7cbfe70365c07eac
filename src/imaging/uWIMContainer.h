// TWIMContainer, TWIMImage and TWIMImageList: one WIM file opened for its image list (count,
// the XML image information, the names in index order), and CaptureExclusions, the paths a
// capture of a system drive leaves out. The container reads through the project's own imaging
// library on both builds; mounting goes through WimMountApi.h.
#pragma once

#include <array>
#include <cstdint>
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

 private:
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
