// The one source of the program's built-in settings: addresses and the password of the component
// archives. Every module takes them from here, so a deployment can override them in one place
// and no secret is scattered through the code. Nothing in this struct is ever logged or printed.
#pragma once

#include <cstdint>
#include <string>

namespace vk {

struct TAppSettings {
  // The password the maker's component archives are protected with. It is a shared constant of
  // the component format, not a secret of the user; it is still kept out of logs and output.
  std::string componentArchivePassword = "Qm7#tRw2Lp!k9ZdV";
  // The password of the personalisation set ("Res.7z" inside "UD.7z"), a constant of the same
  // component format, kept and handled like the one above.
  std::string personalisationSetPassword = "E3F0A9C51B6D";
  // The maker's web site for the uninstall entry; empty writes no such value.
  std::string aboutUrl;
  // The address the connectivity check probes when the system cannot tell whether the internet
  // is reachable; any page that answers 200 while the internet is up will do.
  std::string probeUrl = "http://www.msftconnecttest.com/connecttest.txt";
  // The sizes of a stick's UD area (its extended store) and EFI partition in MiB, used until the
  // update manifest brings the branch list with the sizes of the branch in force.
  uint64_t stickUdSizeMiB = 1024;
  uint64_t stickEfiSizeMiB = 300;
};

// The defaults above, overridden by the environment variables VK_COMPONENT_PASSWORD,
// VK_ABOUT_URL, VELKARO_PROBE_URL, VELKARO_UD_SIZE and VELKARO_EFI_SIZE (the two sizes in MiB) when
// they are set (deployments and tests use them instead of rebuilding). A size that is not a
// positive whole number is ignored and the default stays.
TAppSettings LoadAppSettings();

}  // namespace vk
