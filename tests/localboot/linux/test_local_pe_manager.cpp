// TLocalPEManagerClass: the keys of the backup task file (section Velkaro: Default, Install,
// Branch; section Task: the pending PE task) and the answers that depend on the PE entry's state.
#include <gtest/gtest.h>

#include "app/uIniAccess.h"
#include "localboot/LocalPETestSupport.h"
#include "platform/FileSystem.h"

namespace vk::test {

namespace {

std::string Text(const std::string& file, const char* section, const char* key) {
  return ReadIniValue(file, section, key, IniValue::String("<none>")).text;
}

}  // namespace

TEST(LocalPEManager, TaskFileKeys) {
  LocalPEMachine m(SystemDisk::MbrBcd);
  TLocalPEManagerClass& pe = *m.manager;
  ASSERT_FALSE(pe.TaskFile.empty());
  EXPECT_EQ(pe.TaskFile, m.program.config().BackupDir + "System" + platform::PathDelim() +
                             "Config.ini");

  // Nothing recorded yet: the defaults.
  EXPECT_EQ(pe.PreviousDefault(), "");
  EXPECT_FALSE(pe.Installed());
  EXPECT_EQ(pe.BranchNumber(), 0);
  EXPECT_EQ(pe.TaskKind(), 0);

  ASSERT_TRUE(pe.SetPreviousDefault("{11111111-2222-3333-4444-555555555555}"));
  ASSERT_TRUE(pe.SetInstalled(true));
  EXPECT_EQ(pe.PreviousDefault(), "{11111111-2222-3333-4444-555555555555}");
  EXPECT_TRUE(pe.Installed());
  EXPECT_EQ(Text(pe.TaskFile, "Velkaro", "Install"), "1");
  ASSERT_TRUE(WriteIniValue(pe.TaskFile, "Velkaro", "Branch", IniValue::Integer(2)));
  EXPECT_EQ(pe.BranchNumber(), 2);

  // A value that does not change leaves the file as it is (written only when different).
  const std::string before = platform::ReadFileBytes(pe.TaskFile).value_or("");
  ASSERT_TRUE(platform::WriteFileBytes(pe.TaskFile, before + "; kept\r\n"));
  ASSERT_TRUE(pe.SetInstalled(true));
  ASSERT_TRUE(pe.SetPreviousDefault("{11111111-2222-3333-4444-555555555555}"));
  EXPECT_EQ(platform::ReadFileBytes(pe.TaskFile).value_or(""), before + "; kept\r\n");

  // The pending task counts only while the PE entry is the default (outside WinPE).
  ASSERT_TRUE(WriteIniValue(pe.TaskFile, "Task", "Task", IniValue::Integer(1)));
  ASSERT_TRUE(WriteIniValue(pe.TaskFile, "Task", "File", IniValue::String("D:\\Backup\\a.wim")));
  EXPECT_EQ(pe.TaskKind(), 1);
  EXPECT_FALSE(pe.HasPendingTask()) << "the PE entry is not even there";
  EXPECT_FALSE(pe.IsPendingTaskFile("d:\\backup\\A.WIM"));
  pe.State = lpsDefault;
  pe.StateKnown = true;
  EXPECT_TRUE(pe.HasPendingTask());
  EXPECT_TRUE(pe.IsPendingTaskFile("d:\\backup\\A.WIM"));
  EXPECT_FALSE(pe.IsPendingTaskFile("D:\\Backup\\b.wim"));
  EXPECT_TRUE(pe.ClearTask());
  EXPECT_FALSE(pe.HasPendingTask());
  EXPECT_EQ(pe.TaskKind(), 0);
  EXPECT_TRUE(pe.Installed()) << "the section Velkaro went with the task";

  // The image disks have no drive letters: the partitions of the Windows drive and of the image
  // are not found, and nothing is written.
  EXPECT_FALSE(pe.WriteBackupTask(0, "D:\\Backup\\a.wim", true, 1, "remark"));
  EXPECT_FALSE(pe.WriteRestoreTask(0, "D:\\Backup\\a.wim", false, true, 1));
  EXPECT_EQ(Text(pe.TaskFile, "Task", "Task"), "<none>");
}

// The partition names of the entries and their way back to the partition.
TEST(LocalPEManager, PartitionNamesResolveToTheirPartitions) {
  LocalPEMachine m(SystemDisk::MbrBcd);
  const TPartitionInfo* data = m.partitions->Item(1, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(PEDeviceName(*data), "\\Device\\Harddisk1\\Partition1");
  TPartitionInfo lettered = *data;
  lettered.DriveLetter = "d:";
  EXPECT_EQ(PEDeviceName(lettered), "D:");

  std::string rest;
  auto p = ResolvePEDevice(*m.partitions, "\\Device\\Harddisk0\\Partition2\\IVKR\\x.wim", &rest);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->DiskNumber, 0);
  EXPECT_EQ(p->Index, 1);
  EXPECT_EQ(rest, "\\IVKR\\x.wim");
  for (const char* bad : {"\\Device\\Harddisk0\\Partition9\\x", "\\Device\\HarddiskVolume1\\x",
                          "\\Device\\Harddisk7\\Partition1", "boot", "", "Q:\\IVKR"}) {
    EXPECT_FALSE(ResolvePEDevice(*m.partitions, bad, nullptr)) << bad;
  }
}

}  // namespace vk::test
