/*
 * Turns the header and XML data of a WIM file into one plain record per image, and mounts or
 * unmounts a single image through the mount adapter. A load runs from the signature test through
 * the bounded header and XML reads to the conversion of each parsed image, and only the finished
 * result is stored. Mounting and unmounting check the folder first, then load the adapter, then
 * check the index, and only then act. While the adapter works, its library's messages come back
 * through the owned container into the same locked state that the getters copy from. The abort
 * flag is atomic and stands outside that lock.
 */
#include "imaging/uWinImagingClass.h"

#include <chrono>

#include "imaging/WimHeader.h"
#include "imaging/WimImageInfo.h"
#include "imaging/WimMountApi.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "platform/SystemErrorText.h"

namespace vk {

namespace {

// The program reads this many bytes of header; a shorter file is not taken for a WIM.
constexpr size_t kHeaderBlock = 248;
// The three zero bytes belong to the signature and are compared too, so the array is used by its
// size of 8 and never as a C string.
constexpr char kSignature[8] = {'M', 'S', 'W', 'I', 'M', 0, 0, 0};
// Every image has a metadata entry in the blob table, and an entry takes this many bytes.
constexpr uint64_t kBlobEntrySize = 50;
// FILETIME of 1899-12-30 00:00 (the date-time epoch), and a day in FILETIME steps.
constexpr uint64_t kFileTimeOfDateTimeEpoch = 94353120000000000ull;
constexpr double kFileTimeDay = 864000000000.0;
// 1970-01-01 in FILETIME steps.
constexpr uint64_t kFileTimeOfUnixEpoch = 116444736000000000ull;

// Days from 1970-01-01 to a Gregorian date, negative before it. The year is counted from March,
// which puts the leap day at its end, and eras of 400 years have a fixed 146097 days. For
// 1970-01-01 the year becomes 1969, so era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
// 719468 = 0. For 1899-12-30 the result is -25569.
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A FILETIME (UTC) as a local date-time: days since 1899-12-30 with the time as the fraction.
double LocalDateTimeOf(uint64_t fileTime) {
  if (fileTime < kFileTimeOfUnixEpoch) {
    // Before 1970 the system clock's local-time conversion is not dependable; such times are
    // shown in UTC.
    if (fileTime < kFileTimeOfDateTimeEpoch) return 0;
    // The subtraction is unsigned, so the test above must come first: an earlier time would wrap
    // to a huge value instead of going below zero.
    return static_cast<double>(fileTime - kFileTimeOfDateTimeEpoch) / kFileTimeDay;
  }
  // A FILETIME step is 100 nanoseconds, so ten of them make a microsecond; the rest of the
  // division is dropped.
  const auto since = std::chrono::microseconds((fileTime - kFileTimeOfUnixEpoch) / 10);
  const platform::LocalDateTime t =
      platform::ToLocal(std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(since)));
  // Both dates are counted from 1970, so their difference is the day number from 1899-12-30. Local
  // noon on 1970-01-01 gives 0 - (-25569) = 25569 days and 43200 seconds, hence 25569.5.
  const int64_t days = DaysFromCivil(t.year, t.month, t.day) - DaysFromCivil(1899, 12, 30);
  const double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
  return static_cast<double>(days) + seconds / 86400.0;
}

// A missing value becomes 0, and one above 255 stays at 255: a plain cast would turn 300 into 44.
uint8_t Byte(const std::optional<uint32_t>& value) {
  return static_cast<uint8_t>(value.value_or(0) > 255 ? 255 : value.value_or(0));
}

// Values above INT64_MAX stop there, since a plain cast would make a huge size or count negative.
int64_t Signed(uint64_t value) {
  return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

// Each text falls back only after trimming, so a display name of nothing but blanks gives way to
// the plain name, and an image 3 without either is called "Image Index 3". A missing description
// has no such substitute and stays empty.
TWimImageInfo RecordOf(const imaging::WimImageInfo& image) {
  TWimImageInfo r;
  r.Index = image.index;
  std::string name = Trim(image.displayName);
  if (name.empty()) name = Trim(image.name);
  r.Name = name.empty() ? "Image Index " + std::to_string(image.index) : name;
  std::string description = Trim(image.displayDescription);
  r.Description = description.empty() ? Trim(image.description) : description;
  r.TotalBytes = Signed(image.totalBytes);
  r.HardLinkBytes = Signed(image.hardLinkBytes);
  r.MajorVersion = Byte(image.major);
  r.MinorVersion = Byte(image.minor);
  r.IsServer = ToLowerAscii(image.installationType) == "server";
  r.Is64Bit = image.arch && IsArch64Bit(*image.arch);
  r.DefaultLanguage = image.defaultLanguage;
  r.SystemRoot = image.systemRoot;
  r.EditionId = image.editionId;
  // This is not the same as IsServer: an image without Windows data, or of a type that is neither
  // client nor server, also counts as not being a client.
  r.NotClient = !image.hasWindows ||
                ToLowerAscii(Trim(image.installationType)) != "client";
  r.DirCount = Signed(image.dirCount);
  r.FileCount = Signed(image.fileCount);
  if (image.modificationTime) r.LastModified = LocalDateTimeOf(*image.modificationTime);
  return r;
}

// The header and XML data of `path`, checked against the file: the records of its images.
Result<std::vector<TWimImageInfo>> ReadImageInfo(const std::string& path, uint32_t& imageCount) {
  // `imageCount` is written only after the last check has passed, so on any error the caller's
  // value is untouched.
  auto file = platform::RawFile::Open(path, platform::RawFile::Mode::Read);
  if (!file) return file.error();
  auto size = (*file)->Size();
  if (!size) return size.error();
  if (*size < kHeaderBlock) return MakeError(path + " is not a WIM file: it is too short");
  std::string block(kHeaderBlock, '\0');
  if (Status read = (*file)->ReadAt(0, block.data(), block.size()); !read) return read.error();
  // The library's header check bounds the XML resource by the file and the count by its limit.
  auto header = imaging::ParseWimHeader(block, *size);
  if (!header) return MakeError(path + ": " + header.error().text);
  const imaging::ResourceHeader& xml = header->xmlData;
  if (xml.flags & imaging::kResCompressed) {
    return MakeError(path + ": the XML data is compressed, which WIM files never do");
  }
  // The XML is UTF-16, two bytes to a code unit, so an odd size cannot be whole text.
  if (xml.sizeInWim == 0 || xml.sizeInWim % 2 != 0) {
    return MakeError(path + ": the XML data has an impossible size of " +
                     std::to_string(xml.sizeInWim) + " bytes");
  }
  // The count is bounded by what the file can hold: each image needs its own blob table entry.
  if (header->imageCount > header->blobTable.sizeInWim / kBlobEntrySize) {
    // The division rounds down: a blob table of 520 bytes has room for 10 entries, so a header
    // claiming 11 images is refused here.
    return MakeError(path + ": the header claims " + std::to_string(header->imageCount) +
                     " images, more than the file's blob table has room for");
  }
  // The buffer is sized by a number from the file, so this must stay below the header and size
  // checks.
  std::string utf16(static_cast<size_t>(xml.sizeInWim), '\0');
  if (Status read = (*file)->ReadAt(xml.offset, utf16.data(), utf16.size()); !read)
    return read.error();
  auto images = imaging::ParseWimXml(utf16, header->imageCount);
  if (!images) return MakeError(path + ": " + images.error().text);
  imageCount = header->imageCount;
  std::vector<TWimImageInfo> records;
  records.reserve(images->size());
  for (const imaging::WimImageInfo& image : *images) records.push_back(RecordOf(image));
  return records;
}

}  // namespace

bool IsArch64Bit(uint32_t arch) { return arch == 6 || arch == 9 || arch == 12; }

TWinImagingClass::TWinImagingClass(std::string binDir) : binDir_(std::move(binDir)) {
  // The handler keeps `this`, so the instance has to stay at its address; its atomic member
  // already rules out copying and moving.
  container_.OnWimMessage = [this](TWIMContainer& sender, uint32_t id, uintptr_t w, intptr_t l,
                                   bool& abort) { HandleWimMessage(sender, id, w, l, abort); };
}

void TWinImagingClass::HandleWimMessage(TWIMContainer&, uint32_t messageId, uintptr_t wParam,
                                        intptr_t lParam, bool& abort) {
  bool progress = false;
  switch (messageId) {
    case kWimMsgProgress:
      // The id and both parameters are stored together under one lock, before OnProgress fires, so
      // a handler that calls LastProgress never gets a mix of two messages.
      state_.With([&](State& s) { s.progress = {messageId, wParam, lParam}; });
      progress = true;
      break;
    case kWimMsgError: {
      // The error code is the low 32 bits of the pointer-sized parameter.
      const uint32_t code = static_cast<uint32_t>(lParam);
      const std::string text = "ERROR: " + platform::SystemErrorText(code) + "\r\n\r\n" +
                               WimMessageText(wParam) + " [err = " + std::to_string(code) + "]";
      state_.With([&](State& s) { s.lastError = text; });
      break;
    }
    case kWimMsgText:
    case kWimMsgFileInfo: {
      const std::string line = (messageId == kWimMsgText ? "TEXT: " : "FILEINFO: ") +
                               WimMessageText(wParam);
      state_.With([&](State& s) { s.debugLine = line; });
      break;
    }
    case kWimMsgRetry:
    case kWimMsgInfo:
    case kWimMsgWarning: {
      const char* kind = messageId == kWimMsgRetry  ? "RETRY: "
                         : messageId == kWimMsgInfo ? "INFO: "
                                                    : "WARNING: ";
      const std::string line = kind + WimMessageText(wParam) + " [err = " +
                               std::to_string(static_cast<uint32_t>(lParam)) + "]";
      state_.With([&](State& s) { s.debugLine = line; });
      break;
    }
    default:
      break;
  }
  // The event runs outside the lock, so that its handler may ask the instance anything.
  if (progress && OnProgress) OnProgress(*this, messageId);
  // Answered for every message, also the kinds ignored above. Nothing here resets the flag, so
  // after SetAbort(true) later operations get the abort as well until SetAbort(false) is called.
  abort = abort_;
}

// Only success or failure is passed on; being static, this has no instance whose LastError could
// hold the reason.
bool TWinImagingClass::LoadWimApi(const std::string& libraryPath) {
  return imaging::WimMountApi::LoadProcessLibrary(libraryPath).ok();
}

bool TWinImagingClass::WimApiLoaded() { return imaging::WimMountApi::ProcessLibraryLoaded(); }

TWinImagingClass::WimMessage TWinImagingClass::LastProgress() const {
  return state_.With([](const State& s) { return s.progress; });
}

std::string TWinImagingClass::LastDebugLine() const {
  return state_.With([](const State& s) { return s.debugLine; });
}

// A file that cannot be opened, measured or read also answers false, so callers cannot tell it
// from a file of another format.
bool TWinImagingClass::IsWimFile(const std::string& path) {
  auto file = platform::RawFile::Open(path, platform::RawFile::Mode::Read);
  if (!file) return false;
  auto size = (*file)->Size();
  if (!size || *size < kHeaderBlock) return false;
  char head[sizeof(kSignature)];
  if (!(*file)->ReadAt(0, head, sizeof(head))) return false;
  return std::equal(head, head + sizeof(head), kSignature);
}

// Takes the state lock itself and returns false, so a caller can store the text and leave in one
// statement.
bool TWinImagingClass::Fail(const std::string& text) {
  state_.With([&](State& s) { s.lastError = text; });
  return false;
}

bool TWinImagingClass::LoadImageInfo(const std::string& path) {
  // The file is read outside the lock, so that a slow disk does not hold up the other thread;
  // the list is swapped in whole.
  uint32_t count = 0;
  // ReadImageInfo opens the file anew and measures it again, so its checks do not rely on what
  // IsWimFile saw.
  Result<std::vector<TWimImageInfo>> images =
      IsWimFile(path) ? ReadImageInfo(path, count)
                      : Result<std::vector<TWimImageInfo>>(
                            MakeError(path + " is not a WIM file"));
  // List, count and error text change under one lock, and a failed load also drops the records of
  // the previous file.
  return state_.With([&](State& s) {
    if (!images) {
      s.images.clear();
      s.imageCount = 0;
      s.lastError = images.error().text;
      return false;
    }
    s.images = std::move(*images);
    s.imageCount = count;
    s.lastError.clear();
    return true;
  });
}

uint32_t TWinImagingClass::ImageCount() const {
  return state_.With([](const State& s) { return s.imageCount; });
}

std::optional<TWimImageInfo> TWinImagingClass::Get(size_t position) const {
  return state_.With([&](const State& s) -> std::optional<TWimImageInfo> {
    // The list may have been replaced by a shorter one since the caller asked for ImageCount, so a
    // position that was valid then can yield nothing now.
    if (position >= s.images.size()) return std::nullopt;
    return s.images[position];
  });
}

std::vector<TWimImageInfo> TWinImagingClass::Images() const {
  return state_.With([](const State& s) { return s.images; });
}

std::string TWinImagingClass::LastError() const {
  return state_.With([](const State& s) { return s.lastError; });
}

Status TWinImagingClass::CheckIndex(imaging::WimMountApi& api, const std::string& wimPath,
                                    uint32_t index) {
  // The signature is tested before the adapter is asked to open the file. Indexes start at 1: with
  // three images, 1 to 3 pass, while 0 and 4 are refused.
  if (!IsWimFile(wimPath)) return MakeError(wimPath + " is not a WIM file");
  auto count = api.ImageCount(wimPath, platform::TempDirectory(), container_.CallbackData());
  if (!count) return count.error();
  if (index < 1 || index > *count) {
    return MakeError(kErrInvalidParameter, wimPath + " has no image " + std::to_string(index) +
                                               " (it holds " + std::to_string(*count) + ")");
  }
  return Status::Ok();
}

bool TWinImagingClass::MountWimImage(const std::string& wimPath, uint32_t index,
                                     const std::string& mountFolder) {
  // Only a folder inside the temporary folder is mounted on: the program's own mounts go there,
  // and nothing outside it can be taken by mistake.
  const std::string temp = platform::TempDirectory();
  // Trailing separators are skipped before the last one is sought, so both "C:\Temp\m1" and
  // "C:\Temp\m1\" give "C:\Temp". The parent is resolved because the mount folder itself may not
  // exist yet.
  const std::string parent = platform::ResolvedPath(
      mountFolder.substr(0, mountFolder.find_last_of("/\\", mountFolder.find_last_not_of("/\\"))));
  const std::string tempResolved = platform::ResolvedPath(temp);
  // The delimiter on both sides makes the prefix end at a whole component: "C:\Temp2\" does not
  // begin with "C:\Temp\", while the temporary folder itself still matches as parent.
  if (parent.empty() || tempResolved.empty() ||
      (parent + platform::PathDelim()).rfind(tempResolved + platform::PathDelim(), 0) != 0) {
    return Fail("the mount folder " + mountFolder + " is not inside the temporary folder " + temp);
  }
  auto api = imaging::WimMountApi::Load(binDir_);
  if (!api) return Fail(api.error().text);
  if (Status checked = CheckIndex(**api, wimPath, index); !checked) {
    return Fail(checked.error().text);
  }
  if (Status mounted = (*api)->Mount(wimPath, index, mountFolder, temp); !mounted)
    return Fail(mounted.error().text);
  // An error message from the library during the operation may have set the text through
  // HandleWimMessage; success clears it, and a failure above replaces it.
  state_.With([](State& s) { s.lastError.clear(); });
  return true;
}

bool TWinImagingClass::UnmountWimImage(const std::string& wimPath, uint32_t index, bool commit,
                                       const std::string& mountFolder) {
  if (!platform::DirExists(mountFolder))
    return Fail("the mount folder " + mountFolder + " does not exist");
  auto api = imaging::WimMountApi::Load(binDir_);
  if (!api) return Fail(api.error().text);
  // The WIM file must still be readable and hold the index even when changes are discarded;
  // otherwise the unmount is not attempted.
  if (Status checked = CheckIndex(**api, wimPath, index); !checked) {
    return Fail(checked.error().text);
  }
  if (Status unmounted = (*api)->Unmount(mountFolder, wimPath, index, commit); !unmounted)
    return Fail(unmounted.error().text);
  state_.With([](State& s) { s.lastError.clear(); });
  return true;
}

}  // namespace vk
