/*
 * Pins the JSON form in which messages are stored, in both directions. Writing is compared with
 * literal JSON and reading is checked field by field. Several tests chain the two through dump and
 * parse, as a save and a load would, and some then write again and expect the same JSON. Reading
 * appends to the vector it is given, and a value of the wrong type costs only its own key, not the
 * message. Optional figures keep an absent value apart from a stored 0.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "conversation/message_json.h"
#include "message_builders.h"

namespace ks {
namespace {

using nlohmann::json;

// The keys differ in what counts as present: an image without a path loses that key, while its
// empty b64 and a file's empty path are written as empty strings. Pixel sizes are left out even
// when known, like the 640x480 here.
TEST(MessagesToJson, WritesOptionalKeysOnlyWhenPresent) {
  ChatMessage plain = test::User("hi");
  ChatMessage rich = test::User("看图");
  rich.images.push_back(test::Image("a.png", "QUJD", "", 640, 480));
  rich.images.push_back(test::Image("b.png", "", "/home/u/图/b.png"));
  rich.files.push_back(test::File("n.txt", "", 12));

  const json out = MessagesToJson({plain, rich, test::Assistant("ok")});
  const json expected = json::parse(R"([
    {"text": "hi", "user": true},
    {"text": "看图", "user": true,
     "images": [{"b64": "QUJD", "name": "a.png"},
                {"b64": "", "name": "b.png", "path": "/home/u/图/b.png"}],
     "files": [{"name": "n.txt", "path": "", "size": 12}]},
    {"text": "ok", "user": false}
  ])");
  EXPECT_EQ(out, expected);
  EXPECT_EQ(MessagesToJson({}), json::array());
}

TEST(MessagesJson, RoundTripKeepsEverythingButPixelSizes) {
  ChatMessage m = test::User("line1\nline2 😀");
  m.images.push_back(test::Image("p.jpg", "/9j/4AAQ", "/tmp/p.jpg", 10, 20));
  // Larger than 4294967295, so a size squeezed through 32 bits would not come back equal.
  m.files.push_back(test::File("big.bin", "/data/big.bin", 5000000000ull));
  std::vector<ChatMessage> back;
  MessagesFromJson(json::parse(MessagesToJson({m, test::Assistant("reply")}).dump()), back);

  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0].user);
  EXPECT_EQ(back[0].text, m.text);
  ASSERT_EQ(back[0].images.size(), 1u);
  EXPECT_EQ(back[0].images[0].name, "p.jpg");
  EXPECT_EQ(back[0].images[0].b64, "/9j/4AAQ");
  EXPECT_EQ(back[0].images[0].path, L"/tmp/p.jpg");
  // Width and height went in as 10 and 20; the JSON has no keys for them, so the loaded image has
  // zeros.
  EXPECT_EQ(back[0].images[0].width, 0);
  EXPECT_EQ(back[0].images[0].height, 0);
  ASSERT_EQ(back[0].files.size(), 1u);
  EXPECT_EQ(back[0].files[0].size, 5000000000ull);
  EXPECT_EQ(back[0].files[0].path, L"/data/big.bin");
  EXPECT_FALSE(back[1].user);
  EXPECT_EQ(back[1].text, "reply");
}

TEST(MessagesJson, AReplyThatEndedInAnErrorKeepsWhereItsNoteBegins) {
  // The mark is a byte offset into the text. FailedReply sets it to the length of what the model
  // wrote, so an empty start gives 0 and "part" gives 4.
  const std::vector<ChatMessage> messages = {
      test::User("q"), test::FailedReply("", "请求失败：HTTP 500：boom"),
      test::FailedReply("part", "\n\n> 回复不完整"), test::Assistant("whole")};
  const json out = MessagesToJson(messages);
  // The 0 has to be written: it says that the whole text is the note, while a missing key means
  // that there is no note.
  EXPECT_EQ(out[1]["error_at"], 0);
  EXPECT_EQ(out[2]["error_at"], 4);
  EXPECT_FALSE(out[0].contains("error_at"));
  EXPECT_FALSE(out[3].contains("error_at")) << "a whole reply carries no mark";

  std::vector<ChatMessage> back;
  MessagesFromJson(json::parse(out.dump()), back);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[1].errorAt, std::optional<std::uint64_t>(0));
  EXPECT_EQ(back[2].errorAt, std::optional<std::uint64_t>(4));
  EXPECT_FALSE(back[3].errorAt);
  EXPECT_EQ(MessagesToJson(back), out) << "a re-save loses nothing";

  // Files written before the mark existed, and marks no program could have written.
  std::vector<ChatMessage> odd;
  // The negative number and the string are ignored, while 1.0 is accepted because it is a whole
  // number in floating form.
  MessagesFromJson(json::parse(R"([{"text": "old"}, {"text": "x", "error_at": -1},
                                   {"text": "y", "error_at": "0"}, {"text": "z", "error_at": 1.0}])"),
                   odd);
  ASSERT_EQ(odd.size(), 4u);
  EXPECT_FALSE(odd[0].errorAt);
  EXPECT_FALSE(odd[1].errorAt);
  EXPECT_FALSE(odd[2].errorAt);
  EXPECT_EQ(odd[3].errorAt, std::optional<std::uint64_t>(1));
}

// A thinking model's reply keeps its thinking, how long it took and its figures apart from
// the answer, through a save and a load and another save.
TEST(MessagesJson, AReplyKeepsItsThinkingAndUsage) {
  ChatMessage reply = test::Assistant("答案");
  reply.thinking = "想一想\n再想";
  reply.thinkingMs = 5300;
  reply.usage.promptTokens = 12;
  reply.usage.completionTokens = 40;
  reply.usage.totalTokens = 52;
  reply.usage.reasoningTokens = 30;
  reply.usage.firstTokenMs = 420;
  reply.usage.totalMs = 9000;
  // One figure alone is enough to produce a usage object, which then holds just that key.
  ChatMessage timesOnly = test::Assistant("b");
  timesOnly.usage.totalMs = 80;

  const json out = MessagesToJson({test::User("q"), reply, timesOnly});
  EXPECT_EQ(out[1], json::parse(R"({"text": "答案", "user": false, "thinking": "想一想\n再想",
      "thinking_ms": 5300, "usage": {"prompt_tokens": 12, "completion_tokens": 40, "total_tokens": 52,
      "reasoning_tokens": 30, "first_token_ms": 420, "total_ms": 9000}})"));
  EXPECT_EQ(out[2], json::parse(R"({"text": "b", "user": false, "usage": {"total_ms": 80}})"))
      << "only what is known is written";
  EXPECT_EQ(out[0], json::parse(R"({"text": "q", "user": true})"))
      << "nothing new without thinking or figures";

  std::vector<ChatMessage> back;
  MessagesFromJson(json::parse(out.dump()), back);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].text, "答案");
  EXPECT_EQ(back[1].thinking, reply.thinking);
  EXPECT_EQ(back[1].thinkingMs, std::optional<std::uint64_t>(5300));
  EXPECT_EQ(back[1].usage.reasoningTokens, std::optional<std::uint64_t>(30));
  EXPECT_EQ(back[1].usage.firstTokenMs, std::optional<std::uint64_t>(420));
  EXPECT_FALSE(back[2].usage.promptTokens);
  EXPECT_EQ(MessagesToJson(back), out) << "a re-save loses nothing";

  // A file written before these keys existed reads and re-saves exactly as it was.
  const json old =
      json::parse(R"([{"text": "q", "user": true}, {"text": "<think>x</think>a", "user": false}])");
  std::vector<ChatMessage> loaded;
  MessagesFromJson(old, loaded);
  EXPECT_EQ(loaded[1].text, "<think>x</think>a") << "a stored answer is not rewritten";
  EXPECT_EQ(MessagesToJson(loaded), old);

  // Hand-edited values of the wrong kind count as absent.
  std::vector<ChatMessage> odd;
  // Keys inside usage are judged one at a time: total_ms given as a string is dropped while its
  // neighbour prompt_tokens survives. A usage that is an array leaves the figures unset.
  MessagesFromJson(
      json::parse(R"([{"thinking": 5, "thinking_ms": -3, "usage": {"total_ms": "1", "prompt_tokens": 4}},
                                   {"usage": [1]}])"),
      odd);
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[0].thinking, "");
  EXPECT_FALSE(odd[0].thinkingMs);
  EXPECT_FALSE(odd[0].usage.totalMs);
  EXPECT_EQ(odd[0].usage.promptTokens, std::optional<std::uint64_t>(4));
  EXPECT_TRUE(odd[1].usage.Empty());
}

TEST(MessagesFromJson, SkipsNonObjectsAndAppliesDefaults) {
  std::vector<ChatMessage> out = {test::User("kept")};
  // The bare 5 is skipped and the two objects are added to the one message already there, which
  // makes three.
  MessagesFromJson(json::parse(R"([{"text": "hi"}, 5, {"user": true, "images": [{}]}])"), out);
  ASSERT_EQ(out.size(), 3u);  // appended after what was there
  EXPECT_EQ(out[1].text, "hi");
  EXPECT_FALSE(out[1].user);
  EXPECT_TRUE(out[2].user);
  EXPECT_EQ(out[2].text, "");
  // An empty object still counts as an image and receives the default name.
  ASSERT_EQ(out[2].images.size(), 1u);
  EXPECT_EQ(out[2].images[0].name, "图片");
  EXPECT_EQ(out[2].images[0].b64, "");
  EXPECT_TRUE(out[2].images[0].path.empty());

  for (const char* notArray : {R"({"text": "x"})", "null", "\"text\"", "7"}) {
    // A fresh vector for each pass, since loading appends and would carry earlier results along.
    std::vector<ChatMessage> none;
    MessagesFromJson(json::parse(notArray), none);
    EXPECT_TRUE(none.empty()) << notArray;
  }
}

// A hand-edited file: every key holds the wrong type. Each falls back to its default and
// the rest of the message survives.
TEST(MessagesFromJson, WrongTypesFallBackToDefaults) {
  // Entries that are not objects vanish from their list, here the string among the images and the
  // 7 among the files, whereas objects with bad fields stay. A list key that holds an object or a
  // string yields an empty list.
  const json hostile = json::parse(R"([
    {"user": "yes", "text": 5,
     "images": ["not an object", {"name": 1, "b64": ["x"], "path": false}],
     "files": [{"name": null, "path": 3, "size": "big"}, {"name": "neg", "size": -4},
               {"name": "float", "size": 12.7}, {"name": "huge", "size": 1e300}, 7]},
    {"user": true, "text": "fine", "images": {"name": "obj"}, "files": "x.txt"}
  ])");
  std::vector<ChatMessage> out;
  MessagesFromJson(hostile, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FALSE(out[0].user);
  EXPECT_EQ(out[0].text, "");
  ASSERT_EQ(out[0].images.size(), 1u);
  EXPECT_EQ(out[0].images[0].name, "图片");
  EXPECT_EQ(out[0].images[0].b64, "");
  EXPECT_TRUE(out[0].images[0].path.empty());
  ASSERT_EQ(out[0].files.size(), 4u);
  EXPECT_EQ(out[0].files[0].name, "文件");
  EXPECT_TRUE(out[0].files[0].path.empty());
  // Sizes end up as whole, non-negative numbers: a string and -4 give 0, 12.7 is truncated to 12,
  // and 1e300 gives 0 because it does not fit in 64 bits, where a bare conversion would be
  // undefined behaviour.
  EXPECT_EQ(out[0].files[0].size, 0u);
  EXPECT_EQ(out[0].files[1].size, 0u);
  EXPECT_EQ(out[0].files[2].size, 12u);
  EXPECT_EQ(out[0].files[3].size, 0u);
  EXPECT_TRUE(out[1].user);
  EXPECT_EQ(out[1].text, "fine");
  EXPECT_TRUE(out[1].images.empty());
  EXPECT_TRUE(out[1].files.empty());
}

}  // namespace
}  // namespace ks
