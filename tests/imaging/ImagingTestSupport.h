// Helpers of the imaging tests: a folder's tree read back as a map (for comparing an extraction
// with its source) and the fixture tree the committed WIM files were made from
// (make-fixtures.sh writes the same contents).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "platform/FileSystem.h"

namespace vk::test::wimtest {

struct TreeItem {
  bool isDir = false;
  std::string bytes;  // a file's content
  int64_t writeTime100ns = 0;  // the time in the WIM format's 100 ns steps

  bool operator==(const TreeItem& o) const {
    return isDir == o.isDir && bytes == o.bytes && writeTime100ns == o.writeTime100ns;
  }
};
using Tree = std::map<std::string, TreeItem>;  // path with '/' → item

inline int64_t Steps100ns(std::chrono::system_clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return ns >= 0 ? ns / 100 : (ns - 99) / 100;
}

// Every file and folder below `root` (not the root itself); `withTimes` false leaves the times 0.
inline void ReadTreeInto(const std::string& root, const std::string& rel, Tree& tree,
                         bool withTimes) {
  auto entries = platform::ListDir(root + (rel.empty() ? "" : platform::PathDelim() + rel));
  ASSERT_TRUE(entries) << entries.error().text;
  for (const platform::DirEntry& e : *entries) {
    const std::string childRel = rel.empty() ? e.name : rel + platform::PathDelim() + e.name;
    const std::string path = root + platform::PathDelim() + childRel;
    TreeItem item;
    item.isDir = e.isDir;
    if (withTimes) {
      auto time = platform::FileWriteTime(path);
      ASSERT_TRUE(time) << time.error().text;
      item.writeTime100ns = Steps100ns(*time);
    }
    if (e.isDir) {
      ReadTreeInto(root, childRel, tree, withTimes);
    } else {
      auto bytes = platform::ReadFileBytes(path);
      ASSERT_TRUE(bytes) << bytes.error().text;
      item.bytes = std::move(*bytes);
    }
    std::string key = childRel;
    for (char& c : key) {
      if (c == '\\') c = '/';
    }
    tree[key] = std::move(item);
  }
}

inline Tree ReadTree(const std::string& root, bool withTimes = true) {
  Tree tree;
  std::string trimmed = root;
  while (trimmed.size() > 1 && platform::IsPathDelim(trimmed.back())) trimmed.pop_back();
  ReadTreeInto(trimmed, "", tree, withTimes);
  return tree;
}

// The tree make-fixtures.sh captured into tests/fixtures/imaging/{none,xpress,lzx}.wim.
inline Tree FixtureTree() {
  std::string csv;
  for (int i = 0; i < 3000; ++i) csv += std::to_string(i) + "," + std::to_string(i * i) + "\n";
  uint32_t state = 2463534242u;
  std::string noise;
  for (int i = 0; i < 3000; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    noise += static_cast<char>(state & 0xFF);
  }
  auto file = [](std::string bytes, int64_t ns) {
    return TreeItem{false, std::move(bytes), ns / 100};
  };
  auto folder = [] { return TreeItem{true, {}, 1600000000'000000000LL / 100}; };
  Tree tree;
  tree["readme.txt"] = file("velkaro fixture\n", 1700000000'123456700LL);
  tree["数据"] = folder();
  tree["数据/表格.csv"] = file(csv, 1700000100'000000000LL);
  tree["数据/copy.csv"] = file(csv, 1700000200'000000000LL);
  tree["empty.dat"] = file("", 1700000300'000000000LL);
  tree["deep"] = folder();
  tree["deep/a"] = folder();
  tree["deep/a/b"] = folder();
  tree["deep/a/b/c"] = folder();
  tree["deep/a/b/c/leaf.txt"] = file("leaf\n", 1700000400'000000000LL);
  tree["noise.bin"] = file(noise, 1700000500'000000000LL);
  return tree;
}

// A readable list of where two trees differ (empty when they are the same).
inline std::string TreeDifference(const Tree& want, const Tree& got) {
  std::string text;
  for (const auto& [path, item] : want) {
    auto it = got.find(path);
    if (it == got.end()) {
      text += "missing: " + path + "\n";
    } else if (!(it->second == item)) {
      text += "differs: " + path + " (size " + std::to_string(item.bytes.size()) + " vs " +
              std::to_string(it->second.bytes.size()) + ", time " +
              std::to_string(item.writeTime100ns) + " vs " +
              std::to_string(it->second.writeTime100ns) + ")\n";
    }
  }
  for (const auto& [path, item] : got) {
    if (want.count(path) == 0) text += "extra: " + path + "\n";
  }
  return text;
}

}  // namespace vk::test::wimtest
