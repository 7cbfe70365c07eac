// The tool's command line and the edit each command makes on a store in memory. Reading and
// writing the store file is main.cpp's; this module never touches a file, so that every command
// can be checked (and fuzzed) on bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "BcdStore.h"
#include "platform/Result.h"

namespace vk::bcd {

struct Command {
  enum class Kind { Enumerate, CreateStore, Create, Copy, Default, Delete, DeleteValue, Set, DisplayOrder, Timeout, Export };
  Kind kind = Kind::Enumerate;
  std::optional<std::string> store;  // /store FILE
  bool verbose = false;               // /v
  std::string id;                     // the entry the command acts on ("" when none)
  std::string file;                   // /createstore, /export
  std::string element;                // /set, /deletevalue
  std::vector<std::string> values;    // /set
  std::optional<std::string> description;  // /d
  std::optional<std::string> application;  // /application
  bool device = false;                // /device
  bool addFirst = false;              // /displayorder /addfirst
  BcdStore::Listing listing = BcdStore::Listing::Active;
  std::string timeout;

  // True when the command changes the store (the caller then writes it back).
  bool Writes() const;
  // The first line of the command's error text: what was being attempted.
  std::string Attempt() const;
};

// Parses the arguments after the program name. Fails with the reason for an unknown command or
// switch, or a missing or surplus argument.
Result<Command> ParseCommand(const std::vector<std::string>& args);

// Runs a command other than CreateStore and Export on `store`. Returns the success output (one
// line, or the listing of Enumerate). On failure the store may be partly changed and must not be
// written.
Result<std::string> RunCommand(const Command& command, BcdStore& store);

}  // namespace vk::bcd
