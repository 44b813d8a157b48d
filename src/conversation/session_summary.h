#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ks {

// What the session listing takes from a session file: "title" (a string, else
// "未命名对话"), "updated" (a number, else 0) and the number of elements of "messages" (an
// array, else 0).
struct SessionSummary {
  std::string title = "未命名对话";
  double updated = 0;
  std::int64_t messageCount = 0;
};

// Reads the summary of a session file's text; false when the text is not a JSON object.
// Most files are read by ScanSessionSummary without building the document (a picture's
// Base64 alone can be hundreds of kilobytes); the rest by ParseSessionSummary.
bool ReadSessionSummary(const std::string& text, SessionSummary& out);

// The fast reading: false whenever it is not certain (malformed text, a member named
// twice, a number it cannot convert exactly as the full parse does). Where it returns true,
// ParseSessionSummary returns true with the same summary.
bool ScanSessionSummary(std::string_view text, SessionSummary& out);

// The full JSON parse (nesting limited to kMaxJsonDepth, as loading a session is).
bool ParseSessionSummary(const std::string& text, SessionSummary& out);

}  // namespace ks
