# Sourced: the environment in which the Windows test programs run under Wine.
# Usage: source tools/wine/env.sh PREFIX_DIR
export WINEPREFIX="${1:?prefix folder}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installers (they would prompt or try to download); a crashing program exits
# instead of waiting in the debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY
