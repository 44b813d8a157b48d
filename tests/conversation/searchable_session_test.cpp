// The search's reading of a session file must give exactly the message texts that loading
// the session gives, or a hit would point at the wrong message.
#include "conversation/searchable_session.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "conversation/message_json.h"
#include "util/json_parse.h"

namespace ks {
namespace {

// What loading the session gives: the texts of MessagesFromJson.
std::vector<std::string> LoadedTexts(const std::string& text) {
  const nlohmann::json doc = ParseJsonDocument(text);
  std::vector<ChatMessage> messages;
  const auto it = doc.find("messages");
  if (it != doc.end()) MessagesFromJson(*it, messages);
  std::vector<std::string> texts;
  for (const ChatMessage& m : messages) texts.push_back(m.text);
  return texts;
}

// Adds depth levels of arrays. In the tests below they sit inside three more levels, the document,
// the messages list and the message, so 61 makes 64 in all and 62 makes 65.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Three readers get the same text: the fast scan, the full parse and ReadSearchableSession, whose
// texts are also held against those of a real load.
TEST(SearchableSession, ReadsTitleTimeAndTextsAsLoadingDoes) {
  const struct {
    const char* what;
    std::string text;
    // False means that the scan must decline, as with a key named twice. Its output is then not
    // looked at, while the other two readers still have to give the last value.
    bool scanned;  // the fast reading is certain of this one
    std::string title;
    std::vector<std::string> texts;
    // Counts the elements of the list whether or not they are objects, so it can exceed the number
    // of texts: the row with 1, "x", an object and null expects 4 with a single text.
    std::int64_t count;
  } cases[] = {
      {"plain",
       R"({"title":"T","updated":5,"messages":[{"user":true,"text":"q"},{"text":"a"}]})",
       true,
       "T",
       {"q", "a"},
       2},
      {"picture data skipped, not read as text",
       R"({"messages":[{"images":[{"name":"p.png","b64":"QUJD"}],"text":"看图","files":[{"name":"f","size":3}]}]})",
       true,
       "未命名对话",
       {"看图"},
       1},
      {"non-object elements count but are no messages",
       R"({"messages":[1,"x",{"text":"only"},null]})",
       true,
       "未命名对话",
       {"only"},
       4},
      {"a text of another type reads as empty",
       R"({"messages":[{"text":5},{}]})",
       true,
       "未命名对话",
       {"", ""},
       2},
      {"escapes decoded",
       R"({"title":"a\"b","messages":[{"text":"line\nnext \u4e2d"}]})",
       true,
       "a\"b",
       {"line\nnext 中"},
       1},
      {"a text named twice keeps the last",
       R"({"messages":[{"text":"first","text":"last"}]})",
       false,
       "未命名对话",
       {"last"},
       1},
      {"a title of another type", R"({"title":7,"messages":[]})", true, "未命名对话", {}, 0},
      {"messages that are no list", R"({"title":"x","messages":{"text":"no"}})", true, "x", {}, 0},
      {"the deepest nesting a session may have",
       R"({"messages":[{"text":"deep","x":)" + Nested(61) + "}]}",
       true,
       "未命名对话",
       {"deep"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SearchableSession scanned, parsed, read;
    EXPECT_EQ(ScanSearchableSession(c.text, scanned), c.scanned);
    ASSERT_TRUE(ParseSearchableSession(c.text, parsed));
    ASSERT_TRUE(ReadSearchableSession(c.text, read));
    for (const SearchableSession* s : {&parsed, &read}) {
      EXPECT_EQ(s->title, c.title);
      EXPECT_EQ(s->texts, c.texts);
      EXPECT_EQ(s->messageCount, c.count);
    }
    EXPECT_EQ(read.texts, LoadedTexts(c.text));
    if (c.scanned) {
      EXPECT_EQ(scanned.title, c.title);
      EXPECT_EQ(scanned.texts, c.texts);
      EXPECT_EQ(scanned.messageCount, c.count);
    }
  }
}

TEST(SearchableSession, RefusesWhatIsNoSession) {
  // In turn: nothing, valid JSON that is no object, a document broken off, no JSON at all, and one
  // level of nesting more than the deepest accepted, 65 instead of 64.
  const std::vector<std::string> texts = {"", "[]", "{\"messages\":[", "not json",
                                          R"({"messages":[{"text":"too deep","x":)" + Nested(62) + "}]}"};
  for (const std::string& text : texts) {
    // The nested text is well over 100 characters long, so the trace shows just its beginning.
    SCOPED_TRACE(text.substr(0, 40));
    SearchableSession s;
    EXPECT_FALSE(ReadSearchableSession(text, s));
  }
}

}  // namespace
}  // namespace ks
