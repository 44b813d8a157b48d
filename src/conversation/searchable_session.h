#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

// What the search looks through in a session file: the title and the message texts, as
// loading the session would give them — never the attachments, whose pictures are mostly
// Base64. `texts[i]` is the text of message i of the loaded conversation (only object
// elements of "messages" are messages; a missing or mistyped "text" reads as "").
// `messageCount` counts every element, as the listing does.
struct SearchableSession {
  std::string title = "未命名对话";
  double updated = 0;
  std::int64_t messageCount = 0;
  std::vector<std::string> texts;
};

// False when the text is not a JSON object. Most files are read by a scan that skips
// attachment data without building it; the rest by the full parse.
bool ReadSearchableSession(const std::string& text, SearchableSession& out);

// The two readings, for tests: the scan gives up (false) wherever it is not certain to agree
// with the full parse.
bool ScanSearchableSession(std::string_view text, SearchableSession& out);
bool ParseSearchableSession(const std::string& text, SearchableSession& out);

// The scan behind ScanSearchableSession and the listing's ScanSessionSummary: with
// `withTexts` false the messages are only counted and `texts` stays empty.
bool ScanSessionFile(std::string_view text, bool withTexts, SearchableSession& out);

}  // namespace ks
