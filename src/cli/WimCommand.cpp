// velkaro wim info FILE [INDEX] [--check] / velkaro wim extract FILE INDEX DIR [--check] /
// velkaro wim mount FILE INDEX DIR / velkaro wim unmount DIR [--commit] / velkaro wim capture DIR
// FILE NAME [DESCRIPTION] [--compress none|xpress|lzx|lzms] [--append] [--check] / velkaro wim
// delete FILE INDEX / velkaro wim rename FILE INDEX NAME [DESCRIPTION] / velkaro wim optimize
// FILE / velkaro wim verify FILE: the project's own WIM library and the mount adapter from the
// command line. Damaged or foreign files end with exit code 1 and the reason; an extraction that
// fails leaves nothing behind, a capture or change that fails leaves no new file and the old file
// as it was. --check verifies the file's integrity table first (reading the whole file, which is
// why it is asked for, not implied); with capture it writes one.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "CliCommands.h"
#include "CliTaskRun.h"
#include "app/uAppConfig.h"
#include "imaging/ImageExtractor.h"
#include "imaging/WimArchive.h"
#include "imaging/WimCapture.h"
#include "imaging/WimEdit.h"
#include "imaging/WimVerify.h"
#include "imaging/WimMountApi.h"
#include "platform/FileSystem.h"
#include "platform/Clock.h"
#include "platform/Strings.h"

namespace vk::cli {

namespace {

constexpr const char* kWimUsage =
    "usage: velkaro wim info FILE [INDEX] [--check]\n"
    "       velkaro wim extract FILE INDEX DIR [--check]\n"
    "       velkaro wim mount FILE INDEX DIR\n"
    "       velkaro wim unmount DIR [--commit]\n"
    "       velkaro wim capture DIR FILE NAME [DESCRIPTION] [--compress none|xpress|lzx|lzms]\n"
    "                           [--append] [--check]\n"
    "       velkaro wim delete FILE INDEX\n"
    "       velkaro wim rename FILE INDEX NAME [DESCRIPTION]\n"
    "       velkaro wim optimize FILE\n"
    "       velkaro wim verify FILE\n";

// A 1-based image number filling the whole argument; false, with the complaint printed, for
// anything else.
bool ParseImageIndex(const std::string& text, uint32_t& index) {
  auto value = ParseInt(text);
  if (!value || *value < 1 || *value > UINT32_MAX) {
    std::fprintf(stderr, "velkaro wim: \"%s\" is not an image number\n", text.c_str());
    return false;
  }
  index = static_cast<uint32_t>(*value);
  return true;
}

// The WIM file named on the command line, opened; null, with the library's reason printed, when
// it cannot be read as one.
std::unique_ptr<imaging::WimArchive> OpenArchive(const std::string& path) {
  auto archive = imaging::WimArchive::Open(path);
  if (!archive) {
    std::fprintf(stderr, "velkaro wim: %s\n", archive.error().text.c_str());
    return nullptr;
  }
  return std::move(*archive);
}

std::string OrNone(const std::string& text) { return text.empty() ? "(none)" : text; }

void PrintImage(const imaging::WimImageInfo& image) {
  std::printf("\nIndex:             %u\n", image.index);
  std::printf("Name:              %s\n", OrNone(image.name).c_str());
  std::printf("Description:       %s\n", OrNone(image.description).c_str());
  if (!image.displayName.empty()) std::printf("Display name:      %s\n", image.displayName.c_str());
  std::printf("Directories:       %llu\n", static_cast<unsigned long long>(image.dirCount));
  std::printf("Files:             %llu\n", static_cast<unsigned long long>(image.fileCount));
  std::printf("Total bytes:       %llu\n", static_cast<unsigned long long>(image.totalBytes));
  std::printf("Hard link bytes:   %llu\n", static_cast<unsigned long long>(image.hardLinkBytes));
  std::printf("Modified:          %s\n",
              image.modificationTime ? imaging::FileTimeText(*image.modificationTime).c_str()
                                     : "(none)");
  std::printf("Architecture:      %s\n",
              image.arch ? imaging::ArchitectureName(*image.arch).c_str() : "(none)");
  std::string version = "(none)";
  if (image.major) {
    version = std::to_string(*image.major) + "." + std::to_string(image.minor.value_or(0)) + "." +
              std::to_string(image.build.value_or(0));
  }
  std::printf("Version:           %s\n", version.c_str());
  std::printf("Edition:           %s\n", OrNone(image.editionId).c_str());
  std::printf("Installation type: %s\n", OrNone(image.installationType).c_str());
  std::printf("Default language:  %s\n", OrNone(image.defaultLanguage).c_str());
}

// The progress callback of a step that counts bytes: the printer shows percent, speed and time
// left from the bytes done.
std::function<void(uint64_t, uint64_t)> ShowBytes(ProgressPrinter& printer, std::string step) {
  return [&printer, step = std::move(step)](uint64_t done, uint64_t total) {
    printer.Show(step, static_cast<int64_t>(done), static_cast<int64_t>(total),
                 platform::TickCount(), static_cast<int64_t>(done));
  };
}

// Verifies the integrity table when `check` is set and the file has one. Prints the reason and
// returns false when it does not match or cannot be read.
bool CheckIntegrityIfAsked(imaging::WimArchive& archive, bool check) {
  if (!check || !archive.HasIntegrityTable()) return true;
  ProgressPrinter printer(stdout);
  Status checked = archive.CheckIntegrity(ShowBytes(printer, "checking integrity"));
  if (!checked) {
    std::fprintf(stderr, "velkaro wim: %s\n", checked.error().text.c_str());
    return false;
  }
  return true;
}

// Removes "--check" from `args`; true when it was there.
bool TakeCheckOption(Args& args) {
  const auto it = std::find(args.begin(), args.end(), "--check");
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

int RunWimInfo(const Args& args, bool check) {
  uint32_t only = 0;
  if (args.size() == 3 && !ParseImageIndex(args[2], only)) return 2;
  auto archive = OpenArchive(args[1]);
  if (!archive) return 1;
  const imaging::WimHeader& h = archive->header();
  if (!CheckIntegrityIfAsked(*archive, check)) return 1;
  if (only > h.imageCount) {
    std::fprintf(stderr, "velkaro wim: %s has no image %u (it has %u)\n", args[1].c_str(), only,
                 h.imageCount);
    return 1;
  }
  std::printf("File:              %s\n", args[1].c_str());
  std::printf("Images:            %u\n", h.imageCount);
  std::printf("Compression:       %s\n", imaging::CompressionName(h.compression));
  if (h.compression != imaging::Compression::None) {
    std::printf("Chunk size:        %u\n", h.chunkSize);
  }
  std::printf("Part:              %u of %u\n", h.partNumber, h.totalParts);
  std::printf("Boot index:        %u\n", h.bootIndex);
  const char* integrity = "none";
  if (archive->HasIntegrityTable()) {
    integrity = check ? "present, verified" : "present (not checked; --check verifies it)";
  }
  std::printf("Integrity table:   %s\n", integrity);
  for (const imaging::WimImageInfo& image : archive->images()) {
    if (only == 0 || image.index == only) PrintImage(image);
  }
  return 0;
}

int RunWimExtract(const Args& args, bool check) {
  uint32_t index = 0;
  if (!ParseImageIndex(args[2], index)) return 2;
  auto archive = OpenArchive(args[1]);
  if (!archive) return 1;
  if (!CheckIntegrityIfAsked(*archive, check)) return 1;
  ProgressPrinter printer(stdout);
  const std::string step = "extracting image " + std::to_string(index);
  auto report = imaging::ExtractImage(*archive, index, args[3], ShowBytes(printer, step));
  if (!report) {
    std::fprintf(stderr, "velkaro wim: %s\n", report.error().text.c_str());
    return 1;
  }
  printer.Show(step, 1, 1, platform::TickCount(), static_cast<int64_t>(report->bytes));
  std::printf("extracted %llu folders, %llu files (%llu bytes), %llu further hard links, %llu "
              "symbolic links into %s\n",
              static_cast<unsigned long long>(report->folders),
              static_cast<unsigned long long>(report->files),
              static_cast<unsigned long long>(report->bytes),
              static_cast<unsigned long long>(report->hardLinks),
              static_cast<unsigned long long>(report->links), args[3].c_str());
  if (report->namedStreams || report->securityDescriptors || report->shortNames) {
    std::printf("with %llu alternate data streams, %llu security descriptors, %llu short names\n",
                static_cast<unsigned long long>(report->namedStreams),
                static_cast<unsigned long long>(report->securityDescriptors),
                static_cast<unsigned long long>(report->shortNames));
  }
  // What the image has and this extraction leaves out is said, never passed over.
  const std::string leftOut = report->LeftOutText();
  if (!leftOut.empty()) std::printf("not extracted as the image has it:\n%s", leftOut.c_str());
  return 0;
}

// The mount adapter of this build, with the tool folder of this program's configuration (where
// the Windows build keeps its imaging library). Prints the reason when it cannot be had.
std::unique_ptr<imaging::WimMountApi> LoadMountApi() {
  TAppConfig config(TAppEnvironment::OfProcess({}));
  auto api = imaging::WimMountApi::Load(config.BinDir);
  if (!api) {
    std::fprintf(stderr, "velkaro wim: %s\n", api.error().text.c_str());
    return nullptr;
  }
  return std::move(*api);
}

int RunWimMount(const Args& args) {
  uint32_t index = 0;
  if (!ParseImageIndex(args[2], index)) return 2;
  // The file and the index are checked here as well, so that a foreign file or a missing image
  // is refused with the library's reason before any tool or library is asked to mount it.
  auto archive = OpenArchive(args[1]);
  if (!archive) return 1;
  const uint32_t count = archive->header().imageCount;
  archive.reset();
  if (index > count) {
    std::fprintf(stderr, "velkaro wim: %s has no image %u (it holds %u)\n", args[1].c_str(),
                 index, count);
    return 1;
  }
  auto api = LoadMountApi();
  if (!api) return 1;
  if (Status mounted = api->Mount(args[1], index, args[3], platform::TempDirectory()); !mounted) {
    std::fprintf(stderr, "velkaro wim: %s\n", mounted.error().text.c_str());
    return 1;
  }
  std::printf("mounted image %u of %s at %s (%s)\n", index, args[1].c_str(), args[3].c_str(),
              api->Describe().c_str());
  return 0;
}

int RunWimUnmount(const Args& args) {
  const bool commit = args.size() == 3;
  if (commit && args[2] != "--commit") {
    std::fputs(kWimUsage, stderr);
    return 2;
  }
  if (!platform::DirExists(args[1])) {
    std::fprintf(stderr, "velkaro wim: the mount folder %s does not exist\n", args[1].c_str());
    return 1;
  }
  auto api = LoadMountApi();
  if (!api) return 1;
  // The file and index of the mount are known to the adapter by the folder; the command does not
  // ask for them again.
  if (Status unmounted = api->Unmount(args[1], "", 0, commit); !unmounted) {
    std::fprintf(stderr, "velkaro wim: %s\n", unmounted.error().text.c_str());
    return 1;
  }
  std::printf("unmounted %s%s\n", args[1].c_str(), commit ? " and committed the changes" : "");
  return 0;
}

// Removes "--append" from `args`; true when it was there.
bool TakeAppendOption(Args& args) {
  const auto it = std::find(args.begin(), args.end(), "--append");
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

// Removes "--compress X" or "--compress=X" from `args` into `value`; false, with the complaint
// printed, when the option has no value.
bool TakeCompressOption(Args& args, std::string& value, bool& given) {
  given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--compress=", 0) == 0) {
      value = args[i].substr(11);
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      given = true;
      return true;
    }
    if (args[i] == "--compress") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "velkaro wim: --compress needs none, xpress, lzx or lzms\n");
        return false;
      }
      value = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      given = true;
      return true;
    }
  }
  return true;
}

int RunWimCapture(Args args, bool check) {
  imaging::CaptureOptions options;
  options.append = TakeAppendOption(args);
  options.integrity = check;
  std::string compression = "lzx";
  if (!TakeCompressOption(args, compression, options.compressionGiven)) return 2;
  if (args.size() < 4 || args.size() > 5) {
    std::fputs(kWimUsage, stderr);
    return 2;
  }
  auto parsed = imaging::ParseCompressionName(compression);
  if (!parsed) {
    std::fprintf(stderr, "velkaro wim: %s\n", parsed.error().text.c_str());
    return 1;
  }
  options.compression = *parsed;
  options.name = args[3];
  if (args.size() == 5) options.description = args[4];
  ProgressPrinter printer(stdout);
  const std::string step = options.append ? "appending " + args[1] : "capturing " + args[1];
  auto report = imaging::CaptureImage(args[1], args[2], options, ShowBytes(printer, step));
  if (!report) {
    std::fprintf(stderr, "velkaro wim: %s\n", report.error().text.c_str());
    return 1;
  }
  printer.Show(step, 1, 1, platform::TickCount(), static_cast<int64_t>(report->bytes));
  std::printf("image %u of %s: %llu folders, %llu files (%llu bytes, %llu not stored before), "
              "%llu further hard links, %llu symbolic links; the file has %llu bytes\n",
              report->imageIndex, args[2].c_str(),
              static_cast<unsigned long long>(report->folders),
              static_cast<unsigned long long>(report->files),
              static_cast<unsigned long long>(report->bytes),
              static_cast<unsigned long long>(report->newBytes),
              static_cast<unsigned long long>(report->hardLinks),
              static_cast<unsigned long long>(report->links),
              static_cast<unsigned long long>(report->fileSizeAfter));
  // What the system has and the capture could not take is said, never passed over.
  const imaging::ScanShortfall& s = report->shortfall;
  if (s.securityDescriptors) {
    std::printf("not captured: %llu security descriptors (the system would not give them)\n",
                static_cast<unsigned long long>(s.securityDescriptors));
  }
  if (s.streams) {
    std::printf("not captured: the alternate data streams of %llu files (the system would not "
                "list them)\n",
                static_cast<unsigned long long>(s.streams));
  }
  if (s.reparsePoints) {
    std::printf("not captured: %llu reparse points' data (the system would not give it)\n",
                static_cast<unsigned long long>(s.reparsePoints));
  }
  if (s.specialFiles) {
    std::printf("not captured: %llu devices, pipes or sockets (an image has no place for them)\n",
                static_cast<unsigned long long>(s.specialFiles));
  }
  return 0;
}

int RunWimDelete(const Args& args) {
  uint32_t index = 0;
  if (!ParseImageIndex(args[2], index)) return 2;
  if (Status deleted = imaging::DeleteImage(args[1], index); !deleted) {
    std::fprintf(stderr, "velkaro wim: %s\n", deleted.error().text.c_str());
    return 1;
  }
  std::printf("deleted image %u of %s\n", index, args[1].c_str());
  return 0;
}

int RunWimRename(const Args& args) {
  uint32_t index = 0;
  if (!ParseImageIndex(args[2], index)) return 2;
  const std::string description = args.size() == 5 ? args[4] : std::string();
  if (Status set = imaging::SetImageInfo(args[1], index, args[3], description); !set) {
    std::fprintf(stderr, "velkaro wim: %s\n", set.error().text.c_str());
    return 1;
  }
  std::printf("image %u of %s is now \"%s\"\n", index, args[1].c_str(), args[3].c_str());
  return 0;
}

int RunWimOptimize(const Args& args) {
  ProgressPrinter printer(stdout);
  auto report = imaging::OptimizeWim(args[1], ShowBytes(printer, "optimizing " + args[1]));
  if (!report) {
    std::fprintf(stderr, "velkaro wim: %s\n", report.error().text.c_str());
    return 1;
  }
  std::printf("optimized %s: %llu bytes before, %llu after\n", args[1].c_str(),
              static_cast<unsigned long long>(report->sizeBefore),
              static_cast<unsigned long long>(report->sizeAfter));
  return 0;
}

int RunWimVerify(const Args& args) {
  ProgressPrinter printer(stdout);
  auto report = imaging::VerifyWim(args[1], [&](const char* step, uint64_t done, uint64_t total) {
    printer.Show(std::string(step[0] == 'i' ? "checking the integrity table of "
                                            : "checking the data of ") + args[1],
                 static_cast<int64_t>(done), static_cast<int64_t>(total), platform::TickCount(),
                 static_cast<int64_t>(done));
  });
  if (!report) {
    std::fprintf(stderr, "velkaro wim: %s\n", report.error().text.c_str());
    return 1;
  }
  std::printf("%s is sound: %u images, %llu blobs (%llu bytes) match their SHA-1, integrity "
              "table %s\n",
              args[1].c_str(), report->images, static_cast<unsigned long long>(report->blobs),
              static_cast<unsigned long long>(report->bytes),
              report->hadIntegrityTable ? "verified" : "absent");
  return 0;
}

}  // namespace

int RunWim(const Args& given) {
  Args args = given;
  const bool check = TakeCheckOption(args);
  if (!args.empty() && args[0] == "capture") return RunWimCapture(args, check);
  if (!check && args.size() == 3 && args[0] == "delete") return RunWimDelete(args);
  if (!check && args.size() >= 4 && args.size() <= 5 && args[0] == "rename") return RunWimRename(args);
  if (!check && args.size() == 2 && args[0] == "optimize") return RunWimOptimize(args);
  if (!check && args.size() == 2 && args[0] == "verify") return RunWimVerify(args);
  if (args.size() >= 2 && args.size() <= 3 && args[0] == "info") return RunWimInfo(args, check);
  if (args.size() == 4 && args[0] == "extract") return RunWimExtract(args, check);
  if (!check && args.size() == 4 && args[0] == "mount") return RunWimMount(args);
  if (!check && args.size() >= 2 && args.size() <= 3 && args[0] == "unmount")
    return RunWimUnmount(args);
  std::fputs(kWimUsage, stderr);
  return 2;
}

}  // namespace vk::cli
