// A session file of any content: the listing's fast summary and the search's fast reading
// must agree with the full parse, a file that opens must be one the listing counts and the
// search reads with the same message texts, and what opens must survive being written and
// read again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversation/chat_message.h"
#include "conversation/json_fields.h"
#include "conversation/message_json.h"
#include "conversation/searchable_session.h"
#include "conversation/session_store.h"
#include "conversation/session_summary.h"
#include "fuzz_support.h"
#include "util/text.h"

namespace {

bool SameSummary(const ks::SessionSummary& a, const ks::SessionSummary& b) {
  return a.title == b.title && a.updated == b.updated && a.messageCount == b.messageCount;
}

bool SameSearchable(const ks::SearchableSession& a, const ks::SearchableSession& b) {
  return a.title == b.title && a.updated == b.updated && a.messageCount == b.messageCount &&
         a.texts == b.texts;
}

// Compares sizes before elements, so one index serves both sides. Only the fields named here are
// compared; a field added to a message, image or file needs a line here before the round trip
// covers it.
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

// A text shorter than three bytes compares unequal and comes back whole. Only one leading mark is
// dropped; a second one stays in the text.
std::string WithoutByteOrderMark(const std::string& text) {
  return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

}  // namespace

// libFuzzer calls this once before the first input, so the environment is already fixed when any
// loader runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ks::fuzz::IsolateEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  ks::SessionSummary scanned;
  // The fast scan may decline, and then nothing is claimed about the text. Once it accepts, the
  // full parser must accept as well and give the same title, time and count.
  if (ks::ScanSessionSummary(text, scanned)) {
    ks::SessionSummary parsed;
    KS_FUZZ_CHECK(ks::ParseSessionSummary(text, parsed), "summary scanned from text the parser refuses");
    KS_FUZZ_CHECK(SameSummary(scanned, parsed), "scanned and parsed summaries differ");
  }

  ks::SearchableSession searchScanned;
  // The same one-way rule holds for the search: a declined scan is no failure, while an accepted
  // one must match the parser down to each message text.
  if (ks::ScanSearchableSession(text, searchScanned)) {
    ks::SearchableSession searchParsed;
    KS_FUZZ_CHECK(ks::ParseSearchableSession(text, searchParsed),
                  "search text scanned from text the parser refuses");
    KS_FUZZ_CHECK(SameSearchable(searchScanned, searchParsed), "scanned and parsed search texts differ");
  }

  // Every input reuses this path; WriteFileOrDie truncates the file, so nothing of a longer
  // earlier input remains.
  const std::string path = ks::fuzz::ScratchDir() + "/session.json";
  ks::fuzz::WriteFileOrDie(path, data, size);
  ks::ChatSession session;
  session.path = path;
  // One marker message stands in for a conversation already on screen, which makes any change by a
  // failed load visible.
  std::vector<ks::ChatMessage> messages(1);
  messages[0].text = "untouched";
  if (!ks::LoadSessionMessages(session, messages)) {
    // The size is tested first, so messages[0] is not read from a vector that the load emptied.
    KS_FUZZ_CHECK(messages.size() == 1 && messages[0].text == "untouched",
                  "a session that failed to load changed the messages");
    return 0;
  }

  // The listing reads the file's text as the store does (a byte-order mark dropped).
  ks::SessionSummary listed;
  // The load above read the raw bytes from disk, whereas this call gets the text in memory, so the
  // mark has to be removed by hand.
  KS_FUZZ_CHECK(ks::ReadSessionSummary(WithoutByteOrderMark(text), listed),
                "a session that opens is left out of the listing");
  // The bound is one-sided: the listing may count more messages than open, but not fewer. The cast
  // avoids comparing signed with unsigned.
  KS_FUZZ_CHECK(static_cast<std::int64_t>(messages.size()) <= listed.messageCount,
                "more messages open than the listing counts");

  ks::SearchableSession searched;
  KS_FUZZ_CHECK(ks::ReadSearchableSession(WithoutByteOrderMark(text), searched),
                "a session that opens cannot be searched");
  // Starts as the size comparison and doubles as the loop's condition, so with unequal sizes no
  // element is read, and the first differing text ends the loop.
  bool sameTexts = searched.texts.size() == messages.size();
  for (std::size_t i = 0; sameTexts && i < messages.size(); ++i)
    sameTexts = searched.texts[i] == messages[i].text;
  KS_FUZZ_CHECK(sameTexts, "the search's message texts are not those that open");

  const std::string stored = ks::JsonText(ks::MessagesToJson(messages));
  // With exceptions off, broken text gives a discarded value, which is not an array, so the next
  // check catches that too.
  const nlohmann::json reread = nlohmann::json::parse(stored, nullptr, /*allow_exceptions=*/false);
  KS_FUZZ_CHECK(reread.is_array(), "stored messages are not a JSON array");
  std::vector<ks::ChatMessage> again;
  ks::MessagesFromJson(reread, again);
  // The comparison is between two in-memory lists, so it tests that storing loses nothing from
  // what was loaded, not that the stored text equals the original file.
  KS_FUZZ_CHECK(SameMessages(messages, again), "messages change when written and read again");
  return 0;
}
