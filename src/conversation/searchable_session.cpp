/*
 * Extracts the title, update time, message count and message texts from a session file, avoiding a
 * full JSON tree where it can. ReadSearchableSession tries the streaming scan first and runs the
 * full parse when the scan returns false. The scan may therefore refuse whatever it cannot settle,
 * but what it accepts should come out as the full parse would give it, so changes to one path need
 * matching changes in the other.
 */
#include "conversation/searchable_session.h"

#include <nlohmann/json.hpp>

#include "conversation/json_fields.h"
#include "util/json_parse.h"
#include "util/json_scan.h"

namespace ks {

namespace {

// One element of "messages" that is an object: its "text" when that is a string. A key
// named twice is left to the full parse, which keeps the last one.
bool ScanMessage(JsonScanner& s, std::string& text) {
  // The caller has already peeked at this brace, so the result needs no test.
  s.Consume('{');
  bool seenText = false;
  if (s.Consume('}')) return true;
  do {
    std::string key;
    if (!s.String(&key) || !s.Consume(':')) return false;
    bool ok;
    if (key == "text") {
      if (seenText) return false;
      seenText = true;
      // A "text" of another type is skipped and leaves the string empty, so the message still gets
      // an entry, as with the JsonString default in the full parse.
      ok = s.Peek() == '"' ? s.String(&text) : s.SkipValue();
    } else {
      ok = s.SkipValue();
    }
    if (!ok) return false;
  } while (s.Consume(','));
  return s.Consume('}');
}

// Counts each element but collects texts from objects only: [{"text":"a"}, 5] gives a count of 2
// and one text. Without withTexts the elements are just skipped and counted.
bool ScanMessages(JsonScanner& s, bool withTexts, SearchableSession& out) {
  s.Consume('[');
  if (s.Consume(']')) return true;
  do {
    ++out.messageCount;
    if (withTexts && s.Peek() == '{') {
      std::string text;
      if (!ScanMessage(s, text)) return false;
      out.texts.push_back(std::move(text));
    } else if (!s.SkipValue()) {
      return false;
    }
  } while (s.Consume(','));
  return s.Consume(']');
}

}  // namespace

bool ScanSearchableSession(std::string_view text, SearchableSession& out) {
  return ScanSessionFile(text, true, out);
}

bool ScanSessionFile(std::string_view text, bool withTexts, SearchableSession& out) {
  JsonScanner s(text);
  // The values skipped sit three levels deep inside a message read for its text, two inside
  // one only counted; the full parse refuses the document once its whole depth passes
  // kMaxJsonDepth.
  s.LimitNesting(kMaxJsonDepth - (withTexts ? 3 : 2));
  if (!s.Consume('{')) return false;
  // Messages may already be counted and collected when an error turns up further on; the local
  // object keeps such partial results out of `out`.
  SearchableSession session;
  bool seenTitle = false, seenUpdated = false, seenMessages = false;
  if (!s.Consume('}')) {
    do {
      std::string key;
      if (!s.String(&key) || !s.Consume(':')) return false;
      const char next = s.Peek();
      bool ok;
      if (key == "title") {
        if (seenTitle) return false;
        seenTitle = true;
        if (next == '"') {
          // The initial title is dropped only for a real string; a value of another type leaves it
          // in place, just as the full parse passes it as the default.
          session.title.clear();
          ok = s.String(&session.title);
        } else {
          ok = s.SkipValue();
        }
      } else if (key == "updated") {
        if (seenUpdated) return false;
        seenUpdated = true;
        // Only a minus sign or a digit can begin a JSON number; other values are skipped and leave
        // the initial time.
        ok = next == '-' || (next >= '0' && next <= '9') ? s.Number(&session.updated) : s.SkipValue();
      } else if (key == "messages") {
        if (seenMessages) return false;
        seenMessages = true;
        ok = next == '[' ? ScanMessages(s, withTexts, session) : s.SkipValue();
      } else {
        ok = s.SkipValue();
      }
      if (!ok) return false;
    } while (s.Consume(','));
    if (!s.Consume('}')) return false;
  }
  // Anything left after the closing brace makes the scan fail.
  if (!s.AtEnd()) return false;
  out = std::move(session);
  return true;
}

bool ParseSearchableSession(const std::string& text, SearchableSession& out) {
  const nlohmann::json doc = ParseJsonDocument(text);
  if (!doc.is_object()) return false;
  SearchableSession session;
  session.title = JsonString(doc, "title", session.title);
  session.updated = JsonDouble(doc, "updated", 0);
  const auto messages = doc.find("messages");
  if (messages != doc.end() && messages->is_array()) {
    // The array's full size, non-objects included, to agree with the count in ScanMessages.
    session.messageCount = static_cast<std::int64_t>(messages->size());
    for (const nlohmann::json& m : *messages) {
      if (m.is_object()) session.texts.push_back(JsonString(m, "text", ""));
    }
  }
  out = std::move(session);
  return true;
}

bool ReadSearchableSession(const std::string& text, SearchableSession& out) {
  // A failed scan has not touched `out`, so the full parse starts from the caller's state.
  return ScanSearchableSession(text, out) || ParseSearchableSession(text, out);
}

}  // namespace ks
