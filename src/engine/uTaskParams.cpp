/*
 * Ties each task kind to the alternative of TTaskParams it takes. The switch in ParamsForKind is
 * the single source of that pairing, and ParamsFitKind asks it again. A new kind with its own
 * record needs a case there, or it falls to TNoParams and its proper record is refused.
 */
#include "engine/uTaskParams.h"

#include "engine/uTaskKinds.h"

namespace vk {

TTaskParams ParamsForKind(uint8_t kind) {
  switch (kind) {
    case tkScanDisks: return TScanDisksParams{};
    case tkMakeStick: return TMakeStickParams{};
    case tkUpgradeStick: return TUpgradeStickParams{};
    case tkConfirmUpgrade: return TConfirmUpgradeParams{};
    case tkSimulatedBoot: return TSimulatedBootParams{};
    case tkInstallLocalPE: return TInstallLocalPEParams{};
    case tkRemoveLocalPE: return TRemoveLocalPEParams{};
    case tkCheckUpdate:
    case tkUpdateComponents: return TUpdateParams{};
    case tkReinstallDataBackup:
    case tkBackupFiles:
    case tkRestoreFiles: return TFileBackupParams{};
    case tkBackupSystem: return TBackupSystemParams{};
    case tkRestoreSystem: return TRestoreSystemParams{};
    case tkDeleteSystemBackup: return TDeleteSystemBackupParams{};
    case tkEditBackupNote: return TEditBackupNoteParams{};
    case tkSearchImages: return TSearchImagesParams{};
    case tkListIsoImages: return TListIsoImagesParams{};
    case tkMakeIso: return TMakeIsoParams{};
    default: return TNoParams{};
  }
}

// Compares only which alternative is held, never the field values. Kinds 8 and 24 share a record,
// so either one accepts the other's.
bool ParamsFitKind(uint8_t kind, const TTaskParams& params) {
  return ParamsForKind(kind).index() == params.index();
}

// Goes by the record held, not by a kind. An empty result differs from 0, which is a real caller
// value.
std::optional<uint8_t> SubKindOfParams(const TTaskParams& params) {
  if (const auto* install = std::get_if<TInstallLocalPEParams>(&params)) return install->Caller;
  if (const auto* remove = std::get_if<TRemoveLocalPEParams>(&params)) return remove->Caller;
  if (const auto* files = std::get_if<TFileBackupParams>(&params)) return files->Mode;
  return std::nullopt;
}

std::vector<std::string> ExtensionsOf(const std::vector<std::string>& names) {
  std::vector<std::string> extensions;
  for (const std::string& name : names) {
    // The extension belongs to the last path element: a dot in a folder name is not one.
    const size_t separator = name.find_last_of("\\/:");
    // In "C:\a.b\boot" the last dot is at 4 and the last separator at 6, so the name is skipped.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) continue;
    // A trailing dot leaves no text to add. Duplicates and letter case pass through unchanged.
    if (dot + 1 == name.size()) continue;
    extensions.push_back(name.substr(dot + 1));
  }
  return extensions;
}

}  // namespace vk
