#include "imaging/uWIMContainer.h"

#include "imaging/Utf16.h"
#include "imaging/WimArchive.h"
#include "imaging/uWinImagingClass.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"

namespace vk {

namespace {

std::string Normalised(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return ToLowerAscii(path);
}

// The length of the drive's root at the start of `path`: "C:\" on Windows paths, "\" for a path
// from the root of this system's single tree; 0 when the path is relative.
size_t RootLength(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') return 3;
  if (!path.empty() && path[0] == '\\') return 1;
  return 0;
}

}  // namespace

bool IsCaptureExcluded(const std::string& path) {
  const std::string p = Normalised(path);
  const std::string rel = p.substr(RootLength(p));
  for (const char* exclusion : CaptureExclusions) {
    const std::string e = Normalised(exclusion);
    // The entry must be the whole relative path or end at a component boundary of it.
    if (rel == e || (rel.size() > e.size() && rel.compare(0, e.size(), e) == 0 &&
                     rel[e.size()] == '\\')) {
      return true;
    }
  }
  return false;
}

std::string WimMessageText(uintptr_t parameter) {
  if (parameter == 0) return {};
  const auto* units = reinterpret_cast<const uint16_t*>(parameter);
  std::string bytes;
  // The library's paths are bounded by its own limit; the bound keeps a missing terminator
  // from running on.
  for (size_t i = 0; i < 32768 && units[i] != 0; ++i) {
    bytes += static_cast<char>(units[i] & 0xFF);
    bytes += static_cast<char>(units[i] >> 8);
  }
  return imaging::Utf16LeToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false)
      .value_or(std::string());
}

uint32_t WimMessageCallback(uint32_t messageId, uintptr_t wParam, intptr_t lParam,
                            void* userData) {
  auto* record = static_cast<WimCallbackRecord*>(userData);
  if (record == nullptr || record->sender == nullptr) return kWimMsgSuccess;
  if (messageId == kWimMsgProcess && lParam != 0) {
    *reinterpret_cast<int32_t*>(lParam) = IsCaptureExcluded(WimMessageText(wParam)) ? 0 : 1;
  }
  bool abort = false;
  if (record->event != nullptr && *record->event) {
    (*record->event)(*record->sender, messageId, wParam, lParam, abort);
  }
  return abort ? kWimMsgAbortImage : kWimMsgSuccess;
}

const TWIMImage* TWIMImageList::Get(size_t position) const {
  return position < images_.size() ? images_[position].get() : nullptr;
}

Status TWIMImageList::Put(size_t position, std::unique_ptr<TWIMImage> image) {
  if (position >= images_.size()) {
    return MakeError(kErrInvalidParameter, "the image list has no position " +
                                               std::to_string(position));
  }
  images_[position] = std::move(image);
  return Status::Ok();
}

TWIMContainer::TWIMContainer() = default;
TWIMContainer::TWIMContainer(std::string path)
    : path_(std::move(path)),
      disposition_(platform::FileExists(path_) ? kOpenAlways : kCreateAlways) {}

void TWIMContainer::SetDesiredAccess(uint32_t access) {
  access_ = (access & (kGenericRead | kGenericWrite | kWimMountAccess)) ? access : kGenericRead;
}
TWIMContainer::~TWIMContainer() { CloseContainer(); }

bool TWIMContainer::OpenContainer() {
  if (archive_) return true;
  if (disposition_ == kCreateNew || disposition_ == kCreateAlways) {
    lastError_ = "In Open method, failed to create file with error: creating a WIM file needs "
                 "the writing side of the imaging library, which does not exist yet";
    return false;
  }
  if (!TWinImagingClass::IsWimFile(path_)) {
    lastError_ = "In Open method, failed to open the WIM file: " + path_ + " is not a WIM file";
    return false;
  }
  auto archive = imaging::WimArchive::Open(path_);
  if (!archive) {
    lastError_ = "In Open method, failed to open the WIM file: " + archive.error().text;
    return false;
  }
  archive_ = std::move(*archive);
  imageCount_ = archive_->header().imageCount;
  names_.clear();
  images_.Clear();
  for (const imaging::WimImageInfo& info : archive_->images()) {
    // An image the XML does not describe has no name to list, as the library reports it.
    if (info.described) names_.push_back(info.name);
    images_.Add(std::make_unique<TWIMImage>(*this, info.index, info));
  }
  lastError_.clear();
  return true;
}

void TWIMContainer::CloseContainer() {
  names_.clear();
  images_.Clear();
  imageCount_ = 0;
  archive_.reset();
}

}  // namespace vk
