# Sourced: the environment in which the Windows test programs run under Wine.
# Usage: source tools/wine/env.sh PREFIX_DIR
export WINEPREFIX="${1:?prefix folder}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installers (they would prompt or try to download); a crashing program exits
# instead of waiting in the debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# The 64-bit loader is called directly: the "wine" front script prefers the 32-bit loader when it
# is installed, and some kernels (virtual machines without IA-32 emulation) cannot run it.
VK_WINE=/usr/lib/wine/wine64
[ -x "$VK_WINE" ] || VK_WINE=$(command -v wine64 || command -v wine)
export VK_WINE WINELOADER="$VK_WINE"
unset DISPLAY
