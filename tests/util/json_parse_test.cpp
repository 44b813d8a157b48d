/*
 * Runs ParseJsonDocument over a table of texts and compares each accepted one with what
 * nlohmann::json itself reads. Rejected texts must come back as a discarded value, without an
 * exception.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "util/json_parse.h"

namespace ks {
namespace {

// Nested(2, "7") gives [[7]], so `levels` is the depth reached.
std::string Nested(int levels, const std::string& inner = "") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(ParseJsonDocument, ReadsWhatTheLibraryReadsUpToTheDepthLimit) {
  // Objects count as levels just like arrays. In the one-branch case the outer array and the
  // object add two to kMaxJsonDepth - 1, which is one too many.
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } cases[] = {
      {"object", R"({"a":[1,2.5,"x",null,true],"b":{"c":-3}})", true},
      {"at the limit", Nested(kMaxJsonDepth, "7"), true},
      {"objects at the limit",
       std::string(kMaxJsonDepth - 1, '[') + "{}" + std::string(kMaxJsonDepth - 1, ']'), true},
      {"one past the limit", Nested(kMaxJsonDepth + 1), false},
      {"empty object past the limit",
       std::string(kMaxJsonDepth, '[') + "{}" + std::string(kMaxJsonDepth, ']'), false},
      {"past the limit and never closed", std::string(1 << 20, '['), false},
      {"deep in one branch only", "[1,{\"a\":" + Nested(kMaxJsonDepth - 1) + "},2]", false},
      {"comment", "// mine\n{}", false},
      {"stray comma", R"({"a":1,})", false},
      {"invalid UTF-8", "{\"a\":\"\xff\"}", false},
      {"trailing text", "{} x", false},
      {"cut short", R"({"a":[1,2)", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const nlohmann::json got = ParseJsonDocument(c.text);
    EXPECT_EQ(!got.is_discarded(), c.accepted);
    if (c.accepted) {
      // Comparing whole values would reveal a number or key lost while the depth was being
      // watched.
      EXPECT_EQ(got, nlohmann::json::parse(c.text));
    }
  }
}

}  // namespace
}  // namespace ks
