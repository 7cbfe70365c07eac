// The environment the program runs in: WinPE, UEFI, exFAT support, system names, privileges.
#pragma once

#include <string>

#include "platform/Result.h"

namespace vk {

bool IsWinPE();
bool IsUefiBoot();
// Whether exFAT can be used here; when not, `message` says why (shown to the user).
bool ExFatSupported(std::string& message);
// Enables or removes a token privilege; the error carries the system's message.
Status SetPrivilege(const std::string& name, bool enable);
bool DisableWow64Redirection();
bool RevertWow64Redirection();
std::string OSName();
std::string OSShortName();

extern const char* const kMsgExFatUnsupported;
extern const char* const kMsgExFatNeedsPatch;
extern const char* const kMsgExFatNoTool;

}  // namespace vk
