/*
 * Runs outside tools on a disk image and turns their output into values or test failures. A caller
 * usually reads the table first, then passes one of its partitions, with offsets already in bytes,
 * to be copied out, and hands the copy to the FAT check. Paths are quoted before they enter a
 * shell command.
 */
#include "e2e/linux/StickImage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "support/CliProgram.h"

namespace vk::test {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::vector<Partition> ReadTable(const std::string& image) {
  std::vector<Partition> parts;
  // With exceptions off, output that is not JSON gives a discarded value, which the next check
  // turns into a test failure and an empty list.
  auto json = nlohmann::json::parse(RunTool("sfdisk --json " + ShellQuote(image)), nullptr, false);
  if (json.is_discarded() || !json.contains("partitiontable")) {
    ADD_FAILURE() << "sfdisk cannot read the table of " << image;
    return parts;
  }
  const auto& table = json["partitiontable"];
  EXPECT_EQ(table.value("label", ""), "dos");
  for (const auto& p : table.value("partitions", nlohmann::json::array())) {
    Partition part;
    // Sectors become bytes here: start 2048 gives 1,048,576.
    part.start = p.value("start", uint64_t{0}) * 512;
    part.size = p.value("size", uint64_t{0}) * 512;
    part.type = p.value("type", "");
    part.bootable = p.value("bootable", false);
    parts.push_back(part);
  }
  return parts;
}

std::string ExtractPartition(const std::string& image, const Partition& part,
                             const std::string& target) {
  // The iflag makes skip and count byte values, so a partition need not begin or end on a 1 MiB
  // boundary although the copy uses blocks of that size.
  RunTool("dd if=" + ShellQuote(image) + " of=" + ShellQuote(target) +
          " bs=1M iflag=skip_bytes,count_bytes skip=" + std::to_string(part.start) +
          " count=" + std::to_string(part.size) + " conv=sparse status=none");
  return target;
}

void ExpectCleanFat(const std::string& partition) {
  auto run = platform::RunAndCapture(
      platform::ShellCommandLine("fsck.fat -n " + ShellQuote(partition) + " 2>&1"), "", 1 << 20);
  ASSERT_TRUE(run.ok()) << run.error().text;
  for (const std::string& line : OutputLines(run->bytes)) {
    // The verdict comes from the text, not the exit code: a line outside this list is a failure,
    // shown with the whole output.
    const bool expected =
        line.empty() || line.rfind("fsck.fat ", 0) == 0 ||
        line.find(" files, ") != std::string::npos || line == "Leaving filesystem unchanged." ||
        (line.rfind("Volume label '", 0) == 0 &&
         line.find("' stored in root directory is not valid.") != std::string::npos) ||
        line == "  Auto-removing label.";
    EXPECT_TRUE(expected) << "fsck.fat: " << line << "\n" << run->bytes;
  }
}

}  // namespace vk::test
