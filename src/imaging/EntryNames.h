// Names from an image are untrusted: before anything is written, each is checked for what could
// place a file outside the target folder or somewhere else than the name says on either system.
#pragma once

#include <string>

namespace vk::imaging {

// Why `name` (one path component, UTF-8) may not be written, or "" when it may: empty, "." or
// "..", a component of only dots and spaces (Windows shortens "..." and ".. " to ".."), a folder
// separator ('/' or '\'), a ':' (drive letters and alternate streams), a control character, or a
// Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, also with an
// extension and in any case).
std::string UnsafeNameReason(const std::string& name);

}  // namespace vk::imaging
