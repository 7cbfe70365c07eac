/*
 * Builds bcdedit command lines for a BCD store, runs them and turns the printed text into results.
 * The constructor settles which executable is used; every run then passes PrepareAndRun, which
 * checks the tool and the store before the runner starts anything. Edits go through RunCommand,
 * which accepts only a one-line output, while listings go through RunListing, which accepts
 * whatever was printed. The queries take a fresh listing on each call and search it with the
 * parsing functions, so they see the effect of earlier edits.
 */
#include "localboot/uBCDEditClass.h"

#include <cstring>

#include "app/uAppConfig.h"
#include "localboot/uBCDEditOutput.h"
#include "platform/FileSystem.h"
#include "platform/Privilege.h"
#include "platform/RawFile.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"
#include "tooling/uToolPrograms.h"

namespace vk {

namespace {

constexpr const char* kSystemToolName = "bcdedit.exe";
// A store listing is longer than the usual tool output; the whole of it is read.
constexpr size_t kListingLimit = 1 << 20;

// Copies the system's tool from `systemDir` into a private folder below the temporary folder;
// the folder is the copy's owner. Nothing when the system folder has no tool or the copy fails.
std::optional<platform::TempFolder> CopySystemTool(const std::string& systemDir) {
  // The name is appended directly, so `systemDir` must end with a path delimiter. An empty folder
  // is refused first, as the bare name would otherwise be looked up in the current folder.
  if (systemDir.empty() || !platform::FileExists(systemDir + kSystemToolName)) return std::nullopt;
  auto folder = platform::TempFolder::Create("velkaro-bcdedit");
  if (!folder) return std::nullopt;
  if (!platform::CopyOneFile(systemDir + kSystemToolName, *folder / kSystemToolName, true))
    return std::nullopt;
  // Moving hands the ownership of the folder to the caller, so the copy outlives this function.
  return std::move(*folder);
}

// The one-line rule of every command.
Status OneLine(const ToolOutcome& o) {
  std::string reason;
  if (BCDOutputSucceeded(o.output, reason)) return Status::Ok();
  if (reason.empty()) return MakeError("bcdedit printed nothing (exit code " +
                                       std::to_string(o.exitCode) + ")");
  return MakeError(reason);
}

}  // namespace

Status CheckBCDStoreFile(const std::string& store) {
  if (store.empty()) return Status::Ok();
  auto file = platform::RawFile::Open(store, platform::RawFile::Mode::Read);
  if (!file) {
    return MakeError(file.error().code,
                     "the BCD store " + store + " cannot be opened: " + file.error().text);
  }
  char magic[4] = {};
  auto size = (*file)->Size();
  // The size is tested before the read, so a file of 3 bytes is refused without reading past its
  // end. `magic` has no terminating zero, hence the comparison by length.
  if (!size || *size < sizeof magic || !(*file)->ReadAt(0, magic, sizeof magic) ||
      std::memcmp(magic, "regf", sizeof magic) != 0) {
    return MakeError(kErrInvalidParameter,
                     "the BCD store " + store + " is not a registry hive (no \"regf\" signature)");
  }
  return Status::Ok();
}

TBCDEditClass::TBCDEditClass(const TAppConfig& config, TDiskManager& disks,
                             TPartitionManager& partitions)
    : config_(config), disks_(disks), partitions_(partitions), runner_(config) {
  const platform::SystemFacts facts = platform::CurrentSystemFacts();
  // The system's tool as this process sees the system folder; a 32-bit process on 64-bit
  // Windows sees the 32-bit folder, which has no bcdedit, and must look past the redirection.
  tempCopyFolder_ = CopySystemTool(facts.systemDir);
  if (!tempCopyFolder_ && facts.wow64) {
    // The guard has to live through both the existence test and the copying inside CopySystemTool.
    // The copy lies outside the system folder, so running it later needs no guard.
    platform::Wow64RedirectionGuard real;
    tempCopyFolder_ = CopySystemTool(facts.systemDir);
  }
  // Without a copy this stays empty, which makes TempCopy false below and leaves the tool in
  // BinDir subject to the hash check in CheckTool.
  const std::string copy = tempCopyFolder_ ? *tempCopyFolder_ / kSystemToolName : std::string();
  BcdeditPath = tempCopyFolder_ ? copy : config.BinDir + ToolProgramName("bcdedit");
  TempCopy = !copy.empty() && EqualsNoCase(BcdeditPath, copy);
  Detected = false;
}

// The temporary folder goes with its copy of the tool.
TBCDEditClass::~TBCDEditClass() = default;

// Called before every run. For the tool in BinDir the file is verified each time, not once at
// construction; for the temporary copy the test stops at TempCopy.
Status TBCDEditClass::CheckTool() {
  if (TempCopy || config_.VerifyFile(BcdeditPath)) return Status::Ok();
  return Status(ToolVerifyError());
}

ToolCommand TBCDEditClass::Command(const std::string& store,
                                   std::vector<std::string> arguments) const {
  ToolCommand c;
  c.tool = BcdeditPath;
  // The store argument has to come before the command itself: store "D:\BCD" with {"/timeout",
  // "5"} gives /store D:\BCD /timeout 5. This assignment replaces the whole list, so it must
  // precede the loop that appends.
  if (!store.empty()) c.arguments = {"/store", store};
  for (std::string& a : arguments) c.arguments.push_back(std::move(a));
  // CheckTool has decided already: the system's copy is exempt from the hash list.
  c.verify = ToolVerify::None;
  c.capture = ToolCapture::AnsiText;
  c.captureLimit = kListingLimit;
  c.failureText = "bcdedit cannot run";
  return c;
}

// The common path of edits and listings. Both checks come before the command is built, so a failed
// one returns its error with nothing started.
Result<std::string> TBCDEditClass::PrepareAndRun(const std::string& store,
                                                 std::vector<std::string> arguments) {
  if (Status tool = CheckTool(); !tool) return tool.error();
  if (Status hive = CheckBCDStoreFile(store); !hive) return hive.error();
  ToolCommand c = Command(store, std::move(arguments));
  // The exit code is not judged here, so the tool's own text survives a failed command: RunCommand
  // takes its error message from it, and RunListing passes it on.
  c.judge = AcceptAnyExit();
  auto run = runner_.Run(c);
  if (!run) return run.error();
  return std::move(run->output);
}

Result<std::string> TBCDEditClass::RunCommand(const std::string& store,
                                              std::vector<std::string> arguments) {
  auto output = PrepareAndRun(store, std::move(arguments));
  // A failed check or start is returned as it is; only text from a tool that really ran is put to
  // the one-line rule.
  if (!output) return output;
  ToolOutcome outcome;
  outcome.output = *output;
  if (Status judged = OneLine(outcome); !judged) return judged.error();
  return output;
}

Result<std::string> TBCDEditClass::RunListing(const std::string& store,
                                              std::vector<std::string> arguments) {
  // A listing normally has many lines, so the one-line rule would reject it. The price is that the
  // error text of a failed tool reaches the parser as if it were a listing.
  return PrepareAndRun(store, std::move(arguments));
}

// Takes the whole Result so that a failed run passes through with its own error. A run that
// succeeded but printed no braced identifier becomes an error too, so callers never get an empty
// identifier as a success.
Result<std::string> TBCDEditClass::NewIdentifier(Result<std::string> output) {
  if (!output) return output.error();
  std::string id = BCDNewIdentifier(*output);
  if (id.empty()) {
    return MakeError("bcdedit reported no identifier: " + Trim(*output));
  }
  return id;
}

Result<std::string> TBCDEditClass::CopyEntry(const std::string& store, const std::string& sourceId,
                                             const std::string& description) {
  return NewIdentifier(RunCommand(store, {"/copy", sourceId, "/d", description}));
}

Result<std::string> TBCDEditClass::CreateEntry(const std::string& store, const std::string& id,
                                               const std::string& application,
                                               const std::string& description) {
  // The identifier must directly follow /create. With kRamdiskOptionsId, a description and no
  // application the list becomes /create, the identifier, /d, the description, /device. An alias
  // such as {ramdiskoptions} has no dash and so gets no /device.
  std::vector<std::string> args{"/create"};
  if (!id.empty()) args.push_back(id);
  if (!description.empty()) args.insert(args.end(), {"/d", description});
  if (!application.empty()) args.insert(args.end(), {"/application", application});
  // A fixed identifier without an application type is a device options entry (the ramdisk
  // options of the PE entry).
  if (id.find('-') != std::string::npos && application.empty()) args.push_back("/device");
  return NewIdentifier(RunCommand(store, std::move(args)));
}

Status TBCDEditClass::SetDefault(const std::string& store, const std::string& id) {
  return StatusOf(RunCommand(store, {"/default", id}));
}

Status TBCDEditClass::DeleteEntry(const std::string& store, const std::string& id) {
  return StatusOf(RunCommand(store, {"/delete", id}));
}

Status TBCDEditClass::DeleteValue(const std::string& store, const std::string& id,
                                  const std::string& element) {
  return StatusOf(RunCommand(store, {"/deletevalue", id, element}));
}

Status TBCDEditClass::SetValue(const std::string& store, const std::string& id,
                               const std::string& element, const std::string& value) {
  return StatusOf(RunCommand(store, {"/set", id, element, value}));
}

Status TBCDEditClass::AddToDisplayOrder(const std::string& store, const std::string& id) {
  // /addlast appends the entry to the existing order; without it bcdedit replaces the whole
  // display order with this one entry.
  return StatusOf(RunCommand(store, {"/displayorder", id, "/addlast"}));
}

Status TBCDEditClass::SetTimeout(const std::string& store, int seconds) {
  return StatusOf(RunCommand(store, {"/timeout", std::to_string(seconds)}));
}

Status TBCDEditClass::ExportStore(const std::string& file) {
  // The empty store path passes the hive check and adds no /store argument, so the system store is
  // the source.
  return StatusOf(RunCommand({}, {"/export", file}));
}

Result<std::string> TBCDEditClass::Enumerate(const std::string& store, bool all, bool verbose) {
  std::vector<std::string> args;
  // Without `all` no /enum is passed, and bcdedit then lists the active entries by default. Both
  // flags together give /enum all /v.
  if (all) args.insert(args.end(), {"/enum", "all"});
  if (verbose) args.push_back("/v");
  return RunListing(store, std::move(args));
}

Result<bool> TBCDEditClass::EntryExists(const std::string& store, const std::string& id) {
  // Identifiers are compared as text, and the verbose listing shows real GUIDs where the plain one
  // shows aliases. `id` must therefore be a GUID in braces; "{current}" would not be found.
  auto listing = Enumerate(store, true, true);
  if (!listing) return listing.error();
  return BCDHasIdentifier(ParseBCDEnumeration(*listing), id);
}

Result<std::string> TBCDEditClass::FindByDescription(const std::string& store,
                                                     const std::string& description) {
  // The plain listing is used, so the answer may be an alias such as {current} instead of a GUID.
  auto listing = Enumerate(store, true, false);
  if (!listing) return listing.error();
  return BCDFindByDescription(ParseBCDEnumeration(*listing), description);
}

Result<std::string> TBCDEditClass::GetElement(const std::string& store, const std::string& id,
                                              const std::string& element, bool verbose) {
  // `verbose` decides which form `id` must have: ReadBootDisk asks for "{bootmgr}" with false,
  // because the verbose listing shows that entry by its GUID.
  auto listing = Enumerate(store, true, verbose);
  if (!listing) return listing.error();
  const std::string value = BCDEntryElement(ParseBCDEnumeration(*listing), id, element);
  return value.empty() ? value : BCDElementTarget(value);
}

Result<std::string> TBCDEditClass::GetDevice(const std::string& store, const std::string& id,
                                             bool verbose) {
  return GetElement(store, id, "device", verbose);
}

Result<std::string> TBCDEditClass::GetPath(const std::string& store, const std::string& id,
                                           bool verbose) {
  return GetElement(store, id, "path", verbose);
}

Status TBCDEditClass::DeleteAllByDescription(const std::string& store,
                                             const std::string& description) {
  std::string deleted;
  for (;;) {
    // The listing is taken anew in each round, since a delete changes it. With two entries A and B
    // of the same description, round one deletes A, round two finds and deletes B, and round three
    // finds nothing and succeeds.
    auto listing = Enumerate(store, true, false);
    if (!listing) return listing.error();
    const std::string id = BCDFindByDescription(ParseBCDEnumeration(*listing), description);
    if (id.empty()) return Status::Ok();
    // A tool that reports success but keeps the entry would make this loop run for ever.
    if (EqualsNoCase(id, deleted)) {
      return MakeError("the entry " + id + " (" + description +
                       ") is still there after it was deleted");
    }
    if (Status done = DeleteEntry(store, id); !done) return done;
    deleted = id;
  }
}

std::string TBCDEditClass::PETaskFile() const {
  if (config_.BackupDir.empty()) return {};
  const char d = platform::PathDelim();
  // BackupDir must end with a delimiter, as "System" is appended directly.
  return config_.BackupDir + "System" + d + "Config.ini";
}

}  // namespace vk
