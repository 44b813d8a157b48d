/*
 * Gets a session file's title, time and message count, first by a scan and, where that gives up,
 * by the full parse. Both fill a local and touch `out` only on success, so a failed scan leaves no
 * partial values behind.
 */
#include "conversation/session_summary.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "conversation/json_fields.h"
#include "conversation/searchable_session.h"
#include "util/json_parse.h"

namespace ks {

bool ScanSessionSummary(std::string_view text, SessionSummary& out) {
  SearchableSession scanned;
  if (!ScanSessionFile(text, false, scanned)) return false;
  out.title = std::move(scanned.title);
  out.updated = scanned.updated;
  out.messageCount = scanned.messageCount;
  return true;
}

bool ParseSessionSummary(const std::string& text, SessionSummary& out) {
  const nlohmann::json doc = ParseJsonDocument(text);
  if (!doc.is_object()) return false;
  // Its defaults stand in for missing fields, so old values in `out` never show through.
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
