// A small reader of the Joliet tree of an image, so that the builder's output can be checked on
// both systems (under Wine no ISO reader of the system is at hand): every folder and file by
// its path with "/" between the names, folders mapping to "/", files to their contents.
#pragma once

#include <map>
#include <string>

namespace vk::test {

// Adds a test failure and returns what it read so far when the image is not what it expects.
std::map<std::string, std::string> ReadJolietTree(const std::string& image);

// The same map for a folder of the file system.
std::map<std::string, std::string> ReadFolderTree(const std::string& root);

}  // namespace vk::test
