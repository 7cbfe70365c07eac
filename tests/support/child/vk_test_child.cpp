// A small program the process tests start. Arguments are executed in order:
//   print TEXT      write TEXT and a line break to standard output
//   eprint TEXT     write TEXT and a line break to standard error
//   bytes N         write N bytes ('x' with a line break every 64) to standard output
//   sleep MS        sleep
//   cwd             print the current folder
//   touch PATH      create the file PATH
//   pid PATH        write the program's process id to PATH (complete when the file exists)
//   spawn PATH MS   start a copy of this program that does "pid PATH sleep MS", without waiting
//   wait PATH       wait until the file PATH exists (at most 60 s)
//   input           copy standard input to standard output until the input ends
//   exit CODE       end with that exit code
// When the environment variable VK_TEST_CHILD_LOG names a file, the program first appends its
// working folder and its arguments to it, one per line, and a line "end": tests of programs that
// start other programs learn from it how the child was started.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "StartCopy.h"

int main(int argc, char** argv) {
  if (const char* log = std::getenv("VK_TEST_CHILD_LOG"); log && *log) {
    if (FILE* f = std::fopen(log, "ab")) {
      std::fprintf(f, "%s\n", std::filesystem::current_path().string().c_str());
      for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fprintf(f, "end\n");
      std::fclose(f);
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string op = argv[i];
    const char* arg = i + 1 < argc ? argv[i + 1] : "";
    if (op == "print") {
      std::printf("%s\n", arg);
      std::fflush(stdout);  // keep the order of the two streams in the shared pipe
      ++i;
    } else if (op == "eprint") {
      std::fprintf(stderr, "%s\n", arg);
      ++i;
    } else if (op == "bytes") {
      long n = std::atol(arg);
      for (long k = 0; k < n; ++k) std::fputc((k % 64 == 63) ? '\n' : 'x', stdout);
      ++i;
    } else if (op == "sleep") {
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(arg)));
      ++i;
    } else if (op == "touch") {
      if (FILE* f = std::fopen(arg, "wb")) std::fclose(f);
      ++i;
    } else if (op == "pid") {
      // Written under another name and renamed, so that a reader never sees half a number.
      const std::string partial = std::string(arg) + ".partial";
      if (FILE* f = std::fopen(partial.c_str(), "wb")) {
        std::fprintf(f, "%d", static_cast<int>(getpid()));
        std::fclose(f);
        std::rename(partial.c_str(), arg);
      }
      ++i;
    } else if (op == "spawn") {
      const char* ms = i + 2 < argc ? argv[i + 2] : "0";
      if (!StartCopyOfSelf({"pid", arg, "sleep", ms})) {
        std::fprintf(stderr, "cannot start a copy of the child\n");
        return 70;
      }
      i += 2;
    } else if (op == "wait") {
      for (int waited = 0; waited < 60000 && !std::filesystem::exists(arg); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ++i;
    } else if (op == "input") {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        std::fwrite(buffer, 1, n, stdout);
      std::fflush(stdout);
    } else if (op == "cwd") {
      std::printf("%s\n", std::filesystem::current_path().string().c_str());
    } else if (op == "exit") {
      std::fflush(stdout);
      return std::atoi(arg);
    }
  }
  std::fflush(stdout);
  return 0;
}
