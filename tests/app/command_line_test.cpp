/*
 * Feeds ReadCommandLine a table of argument lists and checks whether the program would start, its
 * exit code and what goes to each output stream. Every row of kCases becomes a test of its own
 * through the parameterised fixture, and Read supplies the program name that the rows leave out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace ks {
namespace {

CommandLineOutcome Read(std::vector<const char*> args) {
  // The parser expects the program name in first place, so {"-v"} arrives as two arguments.
  args.insert(args.begin(), "kestrane");
  return ReadCommandLine(static_cast<int>(args.size()), args.data());
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Case {
  const char* name;
  std::vector<const char*> args;
  bool start;
  int exitCode;
  const char* outHas;  // "" when standard output stays empty
  const char* errHas;  // "" when standard error stays empty
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, AnswersOrStarts) {
  const Case& c = GetParam();
  const CommandLineOutcome got = Read(c.args);
  EXPECT_EQ(got.start, c.start);
  EXPECT_EQ(got.exitCode, c.exitCode);
  // A non-empty expectation needs to be only a part of the output, while an empty one demands that
  // the stream stays silent.
  if (*c.outHas) EXPECT_TRUE(Contains(got.out, c.outHas)) << got.out;
  else EXPECT_EQ(got.out, "");
  if (*c.errHas) EXPECT_TRUE(Contains(got.err, c.errHas)) << got.err;
  else EXPECT_EQ(got.err, "");
}

// KS_VERSION has to be a string literal, since it is joined to its neighbours at compile time. The
// rows with two options fix the precedence: help beats version, and an unknown option beats
// version with nothing on standard output.
const Case kCases[] = {
    {"NoArguments", {}, true, 0, "", ""},
    {"Version", {"--version"}, false, 0, "Kestrane " KS_VERSION "\n", ""},
    {"ShortVersion", {"-v"}, false, 0, "Kestrane " KS_VERSION, ""},
    {"Help", {"--help"}, false, 0, "--version", ""},
    {"ShortHelp", {"-h"}, false, 0, "用法：kestrane", ""},
    {"HelpWinsOverVersion", {"--version", "--help"}, false, 0, "--help", ""},
    // Qt's own options reach the application object; they are no error here.
    {"ToolkitOptionWithValue", {"-platform", "offscreen"}, true, 0, "", ""},
    {"ToolkitOptionJoined", {"-style=fusion", "-reverse"}, true, 0, "", ""},
    {"Positional", {"notes.txt"}, true, 0, "", ""},
    {"UnknownLong", {"--colour"}, false, kBadCommandLineExit, "", "不认识的选项「--colour」"},
    {"UnknownShort", {"-x"}, false, kBadCommandLineExit, "", "「-x」"},
    {"UnknownWithValue", {"--colour=red"}, false, kBadCommandLineExit, "", "「--colour」"},
    {"UnknownBesideVersion", {"--version", "--bogus"}, false, kBadCommandLineExit, "", "--help"},
    {"ToolkitOptionWithoutValue", {"-platform"}, false, kBadCommandLineExit, "", "「-platform」后面缺少取值"},
};

// The row's name becomes the test's name, so it must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Flags, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ks
