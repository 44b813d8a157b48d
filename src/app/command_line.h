#pragma once

#include <string>

namespace ks {

// What the command line asks for before anything else happens: start the program, or
// print a text and end with an exit code.
struct CommandLineOutcome {
  bool start = true;
  int exitCode = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// Exit code of a command line the program does not understand.
inline constexpr int kBadCommandLineExit = 2;

// Reads "--version", "--help" (and their short forms) with Qt's parser. Qt's own toolkit
// options ("-platform offscreen", "-style", "-display :1" ...) are let through to the
// application object; any other option ends the start with a message and exit code 2.
// Needs no application object and no display, and touches no file.
CommandLineOutcome ReadCommandLine(int argc, const char* const* argv);

}  // namespace ks
