#include "conversation/session_summary.h"

#include <nlohmann/json.hpp>

#include "conversation/json_fields.h"
#include "util/json_parse.h"
#include "util/json_scan.h"

namespace ks {

bool ScanSessionSummary(std::string_view text, SessionSummary& out) {
  JsonScanner s(text);
  // Values sit one level (the document) or two (a message) deep; the reference parse
  // refuses the document once the whole depth passes kMaxJsonDepth.
  s.LimitNesting(kMaxJsonDepth - 2);
  if (!s.Consume('{')) return false;
  SessionSummary summary;
  bool seenTitle = false, seenUpdated = false, seenMessages = false;
  if (!s.Consume('}')) {
    do {
      std::string key;
      if (!s.String(&key) || !s.Consume(':')) return false;
      const char next = s.Peek();
      bool ok = true;
      if (key == "title") {
        if (seenTitle) return false;  // the full parse keeps the last one; leave that to it
        seenTitle = true;
        if (next == '"') {
          summary.title.clear();
          ok = s.String(&summary.title);
        } else {
          ok = s.SkipValue();
        }
      } else if (key == "updated") {
        if (seenUpdated) return false;
        seenUpdated = true;
        ok = next == '-' || (next >= '0' && next <= '9') ? s.Number(&summary.updated) : s.SkipValue();
      } else if (key == "messages") {
        if (seenMessages) return false;
        seenMessages = true;
        if (next == '[') {
          s.Consume('[');
          if (!s.Consume(']')) {
            do {
              if (!s.SkipValue()) return false;
              ++summary.messageCount;
            } while (s.Consume(','));
            ok = s.Consume(']');
          }
        } else {
          ok = s.SkipValue();
        }
      } else {
        ok = s.SkipValue();
      }
      if (!ok) return false;
    } while (s.Consume(','));
    if (!s.Consume('}')) return false;
  }
  if (!s.AtEnd()) return false;
  out = std::move(summary);
  return true;
}

bool ParseSessionSummary(const std::string& text, SessionSummary& out) {
  const nlohmann::json doc = ParseJsonDocument(text);
  if (!doc.is_object()) return false;
  SessionSummary summary;
  summary.title = JsonString(doc, "title", summary.title);
  summary.updated = JsonDouble(doc, "updated", 0);
  const auto messages = doc.find("messages");
  if (messages != doc.end() && messages->is_array()) {
    summary.messageCount = static_cast<std::int64_t>(messages->size());
  }
  out = std::move(summary);
  return true;
}

bool ReadSessionSummary(const std::string& text, SessionSummary& out) {
  return ScanSessionSummary(text, out) || ParseSessionSummary(text, out);
}

}  // namespace ks
