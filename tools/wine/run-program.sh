#!/bin/sh
# Runs one Windows program under Wine's loader (the first argument) for CTest and, when the program
# ends with a failure, says so with its exit code on the error output. A program that Wine could
# not start at all ends without a word of its own (WINEDEBUG=-all keeps Wine quiet), and the code
# is then the only trace of what happened. Unix keeps the low eight bits of a Windows exit code:
# 0xC0000005 (an access violation) arrives as 5.
loader=$1
shift
"$loader" "$@"
code=$?
if [ "$code" -ne 0 ]; then
  echo "run-program.sh: $(basename "$1") ended with exit code $code under $(basename "$loader")" >&2
fi
exit "$code"
