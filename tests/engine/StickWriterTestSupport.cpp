/*
 * Prepares everything a stick writer needs to run on its own: a program folder with its tools,
 * three image disks with the middle one partitioned as the stick, and a task that is never queued.
 * The constructor fixes the folders, installs the tools, registers the disks, partitions the stick
 * and only then makes the task, the parts and the writer, each built on the one before.
 * WriteComponents then fills the folders with the archives and images the writer takes its files
 * from. Afterwards Partition, OtherDiskDigests and IsoFile read the results straight from the
 * image files, without going through the program's own disk classes.
 */
#include "engine/StickWriterTestSupport.h"

#include <algorithm>

#include "app/uAppConfig.h"
#include "app/uDigestFunctions.h"
#include "bootmedia/uFbinstClass.h"
#include "bootmedia/uOscdimgClass.h"
#include "disk/uBooticeClass.h"
#include "disk/uDiskManager.h"
#include "disk/uGDiskClass.h"
#include "disk/uPartitionManager.h"
#include "engine/MakeIsoTestSupport.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskParams.h"
#include "fs/udarea/UdArea.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "support/media/CdImageReader.h"
#include "support/media/SevenZipTestSupport.h"
#include "support/media/UdTestSupport.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

// The UTF-8 byte order mark that opens both ini texts below. It must stay above them: constants of
// one source file are initialised in the order they are written, and the others are built from it.
const std::string kBom = "\xEF\xBB\xBF";

// The personalisation set: the wallpaper item is left out by the user's choices, the tools item
// is chosen.
const std::string kSetConfig = kBom + "[壁纸]\r\nimg=w1.jpg, w2.jpg\r\n[工具]\r\nimg=t1.jpg\r\n";
// The loader entry of the prepared stores, which only their descriptions tell apart.
const std::string kPrepared = "{5AFA5A10-0000-4000-8000-000000000001}";
// The keys are the section names of kSetConfig: the 0 switches off the item with w1.jpg and
// w2.jpg, the 1 keeps the one with t1.jpg.
const std::string kChoices = kBom + "[Velkaro]\r\n壁纸=0\r\n工具=1\r\n";

}  // namespace

StickWriterRig::StickWriterRig(const StickShape& shape) : shape_(shape), dir_(MakeTempFolder()) {
  TAppConfig& c = config();
  const char d = platform::PathDelim();
  // Every folder the writer fills or deletes lies inside the test's own folders.
  c.TempDir = program_.root() + "Temp" + d;
  // Lies inside TempDir, so whatever clears the temporary folder takes it along.
  c.OtherDir = c.TempDir + "Other" + d;
  c.PEDir = program_.root() + "Data" + d + "PE" + d;
  c.SoftDir = program_.root() + "Data" + d + "Soft" + d;
  c.InstalledEdition = false;
  c.BranchMode = false;
  for (const std::string* folder : {&c.TempDir, &c.PEDir, &c.SoftDir, &c.CustomDir})
    EXPECT_TRUE(platform::CreateDirs(*folder).ok()) << *folder;

  EXPECT_TRUE(InstallSevenZip(program_)) << kNoSevenZipForTests;
  program_.Record(c.BinDir + SevenZipProgramName());
  program_.Install(FbinstPath(), c.BinDir, ToolProgramName("fbinst"), true);
  // The UD tool's GRUB boot images beside it.
  const std::string udboot = c.BinDir + "udboot" + d;
  EXPECT_TRUE(platform::CreateDirs(udboot).ok());
  const std::string fbinstDir = FbinstPath().substr(0, FbinstPath().find_last_of("/\\") + 1);
  for (const char* name : {"boot.img", "core.img"})
    program_.Install(fbinstDir + "udboot" + d + name, udboot, name, false);
  program_.Install(ProgramDir() + "gdisk32" + d + ToolProgramName("GDisk32"), c.BinDir,
                   ToolProgramName("GDisk32"), true);
  program_.Install(ProgramDir() + "disktools" + d + ToolProgramName("BOOTICEx86"), c.BinDir,
                   ToolProgramName("BOOTICEx86"), true);
  program_.Install(ProgramDir() + "disktools" + d + "PACmd.7z", c.BinDir, "PACmd.7z", true);
  program_.Install(ProgramDir() + "localboot" + d + ToolProgramName("bcdedit"), c.BinDir,
                   ToolProgramName("bcdedit"), true);
  // The tests' child program takes the place of the Diy tool.
  program_.Install(ChildProgram(), c.BinDir, ToolProgramName("Diy"), true);
  const std::string oscdimg = c.BinDir + "Oscdimg" + d;
  EXPECT_TRUE(platform::CreateDirs(oscdimg).ok());
  program_.Install(ProjectOscdimgFolder() + OscdimgProgramName(), oscdimg, OscdimgProgramName(),
                   true);
  for (const char* name : {"etfsboot.com", "efisys.bin", "grldr"})
    program_.Install(ProjectOscdimgFolder() + name, oscdimg, name, true);

  // Three image disks; the middle one is the stick. The others carry bytes of their own, so that
  // a write that went astray changes their digests.
  const uint64_t sizes[] = {8 * kStickMiB, shape.diskMiB * kStickMiB, 8 * kStickMiB};
  std::string definition;
  const char* classes[] = {"removable|Acme Flash", "removable|Velkaro Stick", "fixed|Acme Disk"};
  for (int i = 0; i < 3; ++i) {
    images_.push_back(dir_ / ("disk" + std::to_string(i) + ".img"));
    MakeSparseImage(images_.back(), sizes[i]);
    // The number in the text matters as well: both disks have the same size, so with equal bytes
    // they would have equal digests and could not be told apart.
    if (i != kStick)
      WriteImage(images_.back(), 4096, "the disk of another program " + std::to_string(i));
    definition += images_.back() + "|" + classes[i] + ";";
  }
  // The variable has to be set before the Refresh below, which lists the disks.
  disks_ = std::make_unique<ScopedEnv>("VELKARO_DISKS", definition);

  auto made = platform::Dispatcher::Create();
  EXPECT_TRUE(made.ok());
  if (made.ok()) dispatcher_ = std::move(made.value());
  worker_ = std::make_unique<TWorkThread>(c, *dispatcher_);
  EXPECT_TRUE(worker_->DiskManager().Refresh());
  // The ASSERT macros only work in functions that return void, so the partitioning cannot stand in
  // the constructor itself. A failed one leaves that function alone: construction goes on and the
  // task and writer are still made.
  PartitionStick();

  task_ = std::make_unique<TTaskThread>(*worker_);
  task_->Kind = tkMakeStick;
  TMakeStickParams params;
  params.FileSystem = static_cast<uint8_t>(shape.fileSystem);
  // Taken from the same shape as the partitions, so the writer is never told of an EFI partition
  // that PartitionStick did not make.
  params.Efi = shape.efiMiB > 0;
  params.Verify = true;
  task_->Params = params;
  task_->Disk = worker_->DiskManager().Find(kStick);
  EXPECT_TRUE(task_->Disk != nullptr);
  TWorkThread& w = *worker_;
  // The branch sizes come from the shape rather than the settings, to match the partitions just
  // made. The two empty values at the end stand where StickTaskRig::Parts passes the question hook
  // and the channel, so no question callback is set here.
  parts_ =
      std::make_unique<TMakeStickParts>(TMakeStickParts{c,
                                                        w.DiskManager(),
                                                        w.PartitionManager(),
                                                        w.GDisk(),
                                                        w.Bootice(),
                                                        w.PartAssist(),
                                                        w.Fbinst(),
                                                        w.SevenZip(),
                                                        w.CustomDiy(),
                                                        w.Oscdimg(),
                                                        w.BCDEdit(),
                                                        TBranchSizes{shape.udMiB, shape.efiMiB},
                                                        {},
                                                        {}});
  writer_ = std::make_unique<TStickWriter>(*task_, *parts_);
}

// Taken down in the reverse order of making: the writer refers to the task and the parts, and the
// task to the worker.
StickWriterRig::~StickWriterRig() {
  writer_.reset();
  task_.reset();
  worker_.reset();
}

void StickWriterRig::PartitionStick() {
  // The disk tool's scheme: EFI partition at the end, room for the UD area, the data partition
  // made the first entry and active, then the UD area before it.
  TWorkThread& w = *worker_;
  const int mb = static_cast<int>(shape_.udMiB);
  ASSERT_TRUE(Succeeded(w.GDisk().WipeDisk(kStick)));
  if (shape_.efiMiB > 0) {
    ASSERT_TRUE(Succeeded(w.GDisk().CreateEfi(kStick, static_cast<int>(shape_.efiMiB))));
  }
  // This partition only holds the place of the UD area. Made before the data partition, it pushes
  // that one back by udMiB.
  ASSERT_TRUE(Succeeded(w.GDisk().CreatePartition(kStick, mb, 0)));
  ASSERT_TRUE(Succeeded(w.GDisk().CreatePartition(kStick, 0, 0)));
  ASSERT_TRUE(Succeeded(w.Bootice().SetFirstPartition(kStick, 2)));
  ASSERT_TRUE(Succeeded(w.Bootice().Activate(kStick)));
  // The placeholder has to go before the UD tool formats the space it kept free.
  ASSERT_TRUE(Succeeded(w.GDisk().DeletePartition(kStick, 0)));
  ASSERT_TRUE(Succeeded(w.Fbinst().Format(kStick, false, false, false, 0)));
  TPartitionManager& partitions = w.PartitionManager();
  // The external tools changed the table behind the partition manager's back, so it must read the
  // disk before Item can return the data partition.
  ASSERT_TRUE(partitions.ReadDisk(kStick)) << partitions.LastError();
  // With file system 0 the data partition stays unformatted. Otherwise the disk is read again
  // after formatting, so that the list describes the new volume.
  if (shape_.fileSystem != 0) {
    TPartitionInfo* data = partitions.Item(kStick, 0);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(partitions.FormatPartitionVolume(*data, shape_.fileSystem, ""))
        << partitions.LastError();
    ASSERT_TRUE(partitions.ReadDisk(kStick)) << partitions.LastError();
  }
}

// An older archive of that name is removed first, so the new one holds exactly `files`. The hash
// is recorded last because it has to match the finished archive; calling this again therefore
// replaces a component cleanly.
void StickWriterRig::WriteArchive(const std::string& name,
                                  const std::map<std::string, std::string>& files) {
  const std::string archive = config().FileDir + name;
  (void)platform::RemoveFile(archive);
  MakeArchive(archive, files, config().Settings().componentArchivePassword);
  program_.Record(archive);
}

void StickWriterRig::WriteData(const std::string& path, const std::string& bytes) {
  WriteFileOrFail(path, bytes);
  program_.Record(path);
}

// Makes a boot configuration store with the installed bcdedit tool and returns its bytes, so the
// tool must be in BinDir already. All loaders of one store get the same description. No loaders
// leaves a store with just the boot manager; a store that cannot be read gives an empty string.
std::string StickWriterRig::MakeStore(const std::vector<std::string>& loaders,
                                      const std::string& description) {
  const std::string tool = config().BinDir + ToolProgramName("bcdedit");
  auto folder = MakeTempFolder();
  const std::string store = folder / "store";
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), tool);
    // Every command but the creating one needs to be told which store to use: "/create {bootmgr}"
    // becomes "<tool> /store <path> /create {bootmgr}". The arguments are taken by value, so these
    // inserts stay local.
    if (args[1] != "/createstore") args.insert(args.begin() + 1, {"/store", store});
    ToolRun r = RunCommand(platform::JoinCommandLine(args));
    EXPECT_EQ(r.exitCode, 0u) << platform::JoinCommandLine(args) << ": " << r.output;
  };
  run({"/createstore", store});
  run({"/create", "{bootmgr}", "/d", "Windows Boot Manager"});
  for (const std::string& id : loaders) {
    run({"/create", id, "/d", description, "/application", "osloader"});
    // Follows the creation, since a value can only be set on an entry that exists.
    run({"/set", id, "locale", "en-US"});
  }
  return platform::ReadFileBytes(store).value_or("");
}

// Each call builds its six stores anew by running the tool, so it is slow compared with the other
// sets. The BIOS base store has one loader and the EFI base store two, one of them with the same
// identifier as the BIOS loader.
std::map<std::string, std::string> StickWriterRig::BootSet() {
  return {
      {"BIOS/NT6/bootmgr", "the NT6 boot manager"},
      {"BIOS/NT6/boot/BCD", MakeStore({"{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}"}, "BIOS base")},
      {"BIOS/NT5/NTDETECT.COM", "the NT5 detector"},
      {"BCD/UD_10PEx64", MakeStore({kPrepared}, "prepared UD 10PE x64")},
      {"BCD/UD_8PEx86", MakeStore({kPrepared}, "prepared UD 8PE x86")},
      {"BCD/EFI_10PEx64", MakeStore({kPrepared}, "prepared EFI 10PE x64")},
      {"BCD/EFI_8PEx86", MakeStore({kPrepared}, "prepared EFI 8PE x86")},
      {"UEFI/efi/boot/bootx64.efi", "the x64 UEFI loader"},
      {"UEFI/efi/boot/bootia32.efi", "the ia32 UEFI loader"},
      {"UEFI/efi/microsoft/boot/BCD", MakeStore({"{E2F00EF7-AF5F-48D4-99A2-7B1C6F57E63D}",
                                                 "{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}"},
                                                "EFI base x64")},
      {"UEFI/boot/Boot.sdi", "the ramdisk's system device image"},
  };
}

std::map<std::string, std::string> StickWriterRig::OtherSet() {
  return {
      {"EFI/tools/shellx64.efi", "the UEFI shell of the other set"},
      {"VKR.ico", "the VKR folder's icon"},
      {"我的工具.ico", "the tools folder's icon"},
      {"Icon.ini", "[.ShellClassInfo]\r\nIconResource=Icon.ico,0\r\n"},
      {"VKR.txt", "the VKR folder's note"},
      {"我的工具.txt", "the tools folder's note"},
  };
}

// Res.7z is an archive within the archive: it is packed in a temporary folder with the
// personalisation password, then its bytes become an ordinary file of the UD set, which
// WriteArchive packs with the component password. The pictures under IMGS carry the names that
// Config.ini lists.
std::map<std::string, std::string> StickWriterRig::UdSet() {
  auto setFolder = MakeTempFolder();
  const std::string set = setFolder / "Res.7z";
  MakeArchive(set, {{"Config.ini", kSetConfig}}, config().Settings().personalisationSetPassword);
  return {
      {"Fbinst.menu", "menu of the UD area\n"},
      {"MYSET", kChoices},
      {"Res.7z", platform::ReadFileBytes(set).value_or("")},
      {"Back.jpg", "the menu's background"},
      {"IVKR/GRLDR", "the loader"},
      {"IVKR/IVKR/Desk.jpg", "the archive's desktop picture"},
      {"IVKR/IVKR/GRUB/MENU.LST", "title the archive's menu"},
      {"IVKR/IVKR/GRUB/MESSAGE", "the archive's message"},
      {"IVKR/IVKR/IMGS/w1.jpg", "wallpaper one"},
      {"IVKR/IVKR/IMGS/w2.jpg", "wallpaper two"},
      {"IVKR/IVKR/IMGS/t1.jpg", "tools picture"},
  };
}

// `peImages` are file names relative to PEDir. The constructor must have run to its end, because
// BootSet needs the installed tool and the folders must exist.
void StickWriterRig::WriteComponents(const std::vector<std::string>& peImages) {
  WriteArchive("UD.7z", UdSet());
  WriteArchive("Boot.7z", BootSet());
  WriteArchive("Other.7z", OtherSet());
  // Two of these files share their names with pictures of the UD set, w1.jpg and t1.jpg, but lie
  // in folders of their own.
  WriteArchive("Driver.7z", {{"net/net.inf", "a network driver"},
                             {"wall/w1.jpg", "a wallpaper among the drivers"},
                             {"disk/t1.jpg", "a tools picture among the drivers"}});
  WriteData(config().ExToolsWim, "the extra tools image");
  for (const std::string& pe : peImages) WriteData(config().PEDir + pe, "the PE image " + pe);
  // The user's own files are written without a hash record, unlike the components above.
  WriteFileOrFail(config().CustomDir + "Desk.jpg", "the user's desktop picture");
  WriteFileOrFail(config().SoftDir + "tool.exe", "the user's program");
  WriteFileOrFail(config().SoftDir + "notes.txt", "not a program");
}

// `index` counts partitions by their place on the disk, not by table slot, because PartitionStick
// changes the slot order. It must not be negative; one past the last partition gives a default
// Extent.
StickWriterRig::Extent StickWriterRig::Partition(int index) {
  const std::string mbr = ReadImage(image(), 0, 512);
  std::vector<Extent> extents;
  for (int slot = 0; slot < 4; ++slot) {
    const auto* e = reinterpret_cast<const uint8_t*>(mbr.data() + 446 + 16 * slot);
    // The lower bytes are promoted to int, which is enough for them. The top byte is made unsigned
    // first, since a value of 0x80 or more shifted by 24 would not fit a signed int.
    const uint32_t start = e[8] | e[9] << 8 | e[10] << 16 | uint32_t(e[11]) << 24;
    const uint32_t count = e[12] | e[13] << 8 | e[14] << 16 | uint32_t(e[15]) << 24;
    // Empty slots are left out. The widening comes before the multiplication: 8388608 sectors are
    // 4294967296 bytes, one more than 32 bits can hold.
    if (e[4] != 0 && count != 0) extents.push_back({uint64_t(start) * 512, uint64_t(count) * 512});
  }
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.start < b.start; });
  return index < static_cast<int>(extents.size()) ? extents[index] : Extent{};
}

// Taken before and after a run, equal lists show that nothing was written to the disks on either
// side of the stick.
std::vector<std::string> StickWriterRig::OtherDiskDigests() {
  return {SHA1OfFile(images_[0]), SHA1OfFile(images_[2])};
}

// Loads the whole image into memory. An unreadable image and a path that is not in it both give a
// default ReadFile; a file that is found but empty still comes back with true.
ReadFile IsoFile(const std::string& iso, const std::string& path) {
  auto image = platform::ReadFileBytes(iso);
  if (!image) return {};
  auto bytes = ReadCdImageFile(*image, path);
  if (!bytes) return {};
  return {true, *bytes};
}

}  // namespace vk::test
