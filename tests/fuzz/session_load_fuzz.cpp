// A session file of any content: the listing's fast summary must agree with the full parse,
// a file that opens must be one the listing counts, and what opens must survive being
// written and read again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversation/chat_message.h"
#include "conversation/json_fields.h"
#include "conversation/message_json.h"
#include "conversation/session_store.h"
#include "conversation/session_summary.h"
#include "fuzz_support.h"
#include "util/text.h"

namespace {

bool SameSummary(const ks::SessionSummary& a, const ks::SessionSummary& b) {
  return a.title == b.title && a.updated == b.updated && a.messageCount == b.messageCount;
}

bool SameMessages(const std::vector<ks::ChatMessage>& a, const std::vector<ks::ChatMessage>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const ks::ChatMessage& x = a[i];
    const ks::ChatMessage& y = b[i];
    if (x.user != y.user || x.text != y.text || x.images.size() != y.images.size() ||
        x.files.size() != y.files.size()) {
      return false;
    }
    for (std::size_t k = 0; k < x.images.size(); ++k) {
      if (x.images[k].name != y.images[k].name || x.images[k].b64 != y.images[k].b64 ||
          x.images[k].path != y.images[k].path) {
        return false;
      }
    }
    for (std::size_t k = 0; k < x.files.size(); ++k) {
      if (x.files[k].name != y.files[k].name || x.files[k].path != y.files[k].path ||
          x.files[k].size != y.files[k].size) {
        return false;
      }
    }
  }
  return true;
}

std::string WithoutByteOrderMark(const std::string& text) {
  return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ks::fuzz::IsolateEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  ks::SessionSummary scanned;
  if (ks::ScanSessionSummary(text, scanned)) {
    ks::SessionSummary parsed;
    KS_FUZZ_CHECK(ks::ParseSessionSummary(text, parsed), "summary scanned from text the parser refuses");
    KS_FUZZ_CHECK(SameSummary(scanned, parsed), "scanned and parsed summaries differ");
  }

  const std::string path = ks::fuzz::ScratchDir() + "/session.json";
  ks::fuzz::WriteFileOrDie(path, data, size);
  ks::ChatSession session;
  session.path = ks::Utf8ToWide(path);
  std::vector<ks::ChatMessage> messages(1);
  messages[0].text = "untouched";
  if (!ks::LoadSessionMessages(session, messages)) {
    KS_FUZZ_CHECK(messages.size() == 1 && messages[0].text == "untouched",
                  "a session that failed to load changed the messages");
    return 0;
  }

  // The listing reads the file's text as the store does (a byte-order mark dropped).
  ks::SessionSummary listed;
  KS_FUZZ_CHECK(ks::ReadSessionSummary(WithoutByteOrderMark(text), listed),
                "a session that opens is left out of the listing");
  KS_FUZZ_CHECK(static_cast<std::int64_t>(messages.size()) <= listed.messageCount,
                "more messages open than the listing counts");

  const std::string stored = ks::JsonText(ks::MessagesToJson(messages));
  const nlohmann::json reread = nlohmann::json::parse(stored, nullptr, /*allow_exceptions=*/false);
  KS_FUZZ_CHECK(reread.is_array(), "stored messages are not a JSON array");
  std::vector<ks::ChatMessage> again;
  ks::MessagesFromJson(reread, again);
  KS_FUZZ_CHECK(SameMessages(messages, again), "messages change when written and read again");
  return 0;
}
