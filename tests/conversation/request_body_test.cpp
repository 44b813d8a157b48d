/*
 * Pins the JSON body of a chat request and the text that a user message turns into on the way. The
 * first tests look at the body: which messages of the history go in, what is stripped from
 * replies, and the settings around them. The AttachmentNotes fixture then writes files and checks
 * the note composed for each, which depends on its name, its recorded size and what is on disk.
 * InlinedTextIsCut, which foretells a cut, is held against the text actually composed. Limits and
 * rounding are tested right at their edges.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "conversation/file_size_text.h"
#include "conversation/request_body.h"
#include "message_builders.h"
#include "test_env.h"

namespace ks {
namespace {

using nlohmann::json;
using test::Assistant;
using test::User;

// Message i has the text "m" plus i, so a test can tell from the contents which indexes were sent.
// The comparison gives even indexes to the user when userFirst is true and to the assistant
// otherwise.
std::vector<ChatMessage> Alternating(int count, bool userFirst) {
  std::vector<ChatMessage> messages;
  for (int i = 0; i < count; ++i) {
    const std::string text = "m" + std::to_string(i);
    messages.push_back((i % 2 == 0) == userFirst ? User(text) : Assistant(text));
  }
  return messages;
}

// The contents of the conversation entries (after the system message) of a body.
std::vector<std::string> Contents(const std::string& body) {
  const json doc = json::parse(body);
  std::vector<std::string> out;
  const json& messages = doc.at("messages");
  EXPECT_EQ(messages.at(0).at("role"), "system");
  // Works for text-only messages: one with pictures has an array as its content, and the
  // conversion to a string would throw.
  for (std::size_t i = 1; i < messages.size(); ++i) out.push_back(messages[i].at("content"));
  return out;
}

std::vector<std::string> Range(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i) out.push_back("m" + std::to_string(i));
  return out;
}

// The window covers the 60 messages up to and including lastIndex, and an assistant message at its
// start is dropped. For lastIndex 60 it would begin at 60 - 59 = 1, which is the assistant's when
// the user speaks first, so m2 opens it.
TEST(BuildChatRequestBody, HistoryWindowStartsOnAUserMessage) {
  const struct {
    const char* label;
    bool userFirst;
    // May lie past the end, and the window is counted from it as given: 150 - 59 = 91 is the
    // assistant's, so the range runs from 92 to the last message, 99. Clamping the index first
    // would give 40 to 99.
    int lastIndex;
    int first, last;
  } cases[] = {
      {"last 60 of 100", true, 99, 40, 99},
      {"assistant at the window start is skipped", false, 99, 41, 99},
      {"60 messages fit", true, 59, 0, 59},
      {"61st message moves the start", true, 60, 2, 60},
      {"61st message, user at 1", false, 60, 1, 60},
      {"index past the end", true, 150, 92, 99},
      {"only the first message", true, 0, 0, 0},
  };
  const std::vector<ChatMessage> userFirst = Alternating(100, true);
  const std::vector<ChatMessage> assistantFirst = Alternating(100, false);
  for (const auto& c : cases) {
    const auto& messages = c.userFirst ? userFirst : assistantFirst;
    EXPECT_EQ(Contents(BuildChatRequestBody(messages, c.lastIndex, "m", 1, "")), Range(c.first, c.last))
        << c.label;
  }
  // Neither a negative index nor an empty history is an error; the body then holds the system
  // message alone, which Contents leaves out.
  EXPECT_TRUE(Contents(BuildChatRequestBody(userFirst, -1, "m", 1, "")).empty());
  EXPECT_TRUE(Contents(BuildChatRequestBody({}, 0, "m", 1, "")).empty());
  // A lone assistant message stays: the window only skips it while a later message exists.
  EXPECT_EQ(Contents(BuildChatRequestBody({Assistant("a")}, 0, "m", 1, "")), std::vector<std::string>{"a"});
}

TEST(BuildChatRequestBody, LeavesOutEmptyMessages) {
  const std::vector<ChatMessage> messages = {User("q1"), Assistant(""), User(""), User("q2"),
                                             Assistant("a2")};
  EXPECT_EQ(Contents(BuildChatRequestBody(messages, 4, "m", 1, "")),
            (std::vector<std::string>{"q1", "q2", "a2"}));
}

// What the program wrote about a failed request is for the user: the model gets back only
// the words it wrote itself.
TEST(BuildChatRequestBody, RepliesThatEndedInAnErrorGoBackWithoutTheirNote) {
  // A mark of 99 in a text of two bytes cuts nothing, so "ab" goes out whole.
  ChatMessage markBeyondText = test::FailedReply("ab", "");
  markBeyondText.errorAt = 99;
  const std::vector<ChatMessage> messages = {
      User("q1"), test::FailedReply("", "请求失败：请求发送失败（检查网络或代理设置）"),
      User("q2"), test::FailedReply("", "请求失败：HTTP 502：<html><body>Bad gateway</body></html>"),
      User("q3"), test::FailedReply("部分回答", "\n\n> 回复不完整：连接在回复结束前断开了"),
      User("q4"), markBeyondText,
      User("q5")};
  // The first two failed replies have their mark at 0; without the note they are empty and are
  // left out altogether.
  EXPECT_EQ(Contents(BuildChatRequestBody(messages, 8, "m", 1, "")),
            (std::vector<std::string>{"q1", "q2", "q3", "部分回答", "q4", "ab", "q5"}));
}

TEST(BuildChatRequestBody, ExactBodyOfASmallConversation) {
  ChatMessage withImage = User("看\"这\"个");
  withImage.images.push_back(test::Image("p.png", "QUJD", "/tmp/p.png", 2, 3));
  const std::vector<ChatMessage> messages = {User("你好"), Assistant("hi"), withImage, Assistant("")};
  // Compared as text, so key order counts: nlohmann's default object type keeps its keys sorted.
  // The message at index 3 lies beyond lastIndex 2 and is not sent, and the picture's name, path
  // and size are appended to the text of the question.
  EXPECT_EQ(
      BuildChatRequestBody(messages, 2, "m-1", 0.7, "你是助手"),
      R"({"messages":[{"content":"你是助手","role":"system"},)"
      R"({"content":"你好","role":"user"},{"content":"hi","role":"assistant"},)"
      R"({"content":[{"text":"看\"这\"个\n\n【图片】p.png\n路径：/tmp/p.png\n尺寸：2x3","type":"text"},)"
      R"({"image_url":{"url":"data:image/jpeg;base64,QUJD"},"type":"image_url"}],"role":"user"}],)"
      R"("model":"m-1","stream":true,"temperature":0.7})");
}

// What a reply thought stays with the user; the model gets back only its answers.
TEST(BuildChatRequestBody, RepliesGoBackWithoutTheirThinking) {
  ChatMessage reply = Assistant("答案");
  reply.thinking = "想一想 secret-thought";
  reply.thinkingMs = 1200;
  reply.usage.totalTokens = 9;
  ChatMessage plain = Assistant("答案");
  const std::string body = BuildChatRequestBody({User("q"), reply, User("q2")}, 2, "m", 1, "");
  // Equality with the plain reply also covers thinkingMs and usage, which a search for the
  // thinking's words would miss.
  EXPECT_EQ(body, BuildChatRequestBody({User("q"), plain, User("q2")}, 2, "m", 1, ""));
  EXPECT_EQ(body.find("secret-thought"), std::string::npos);

  ChatMessage onlyThought = Assistant("");
  onlyThought.thinking = "想了但没答";
  EXPECT_EQ(Contents(BuildChatRequestBody({User("q"), onlyThought, User("q2")}, 2, "m", 1, "")),
            (std::vector<std::string>{"q", "q2"}));
}

// The last argument is left out in the other tests, and the exact body above shows that no
// stream_options key appears then.
TEST(BuildChatRequestBody, AsksForTheTokenCountsOnlyWhenTold) {
  const json asked = json::parse(BuildChatRequestBody({User("q")}, 0, "m", 1, "", true));
  ASSERT_TRUE(asked.contains("stream_options"));
  EXPECT_EQ(asked.at("stream_options"), json::parse(R"({"include_usage": true})"));
  EXPECT_EQ(asked["stream"], true);
  const json plain = json::parse(BuildChatRequestBody({User("q")}, 0, "m", 1, "", false));
  EXPECT_FALSE(plain.contains("stream_options"));
}

TEST(BuildChatRequestBody, ImageOnlyMessageAndEmptySystemPrompt) {
  ChatMessage m = User("");
  m.images.push_back(test::Image("a.png", ""));  // reloaded: no path, no size
  // A width without a height is not enough for a size line, and without a path there is no path
  // line either.
  m.images.push_back(test::Image("b.png", "Qg==", "", 5, 0));
  const json doc = json::parse(BuildChatRequestBody({m}, 0, "x", 1, ""));
  EXPECT_EQ(doc["messages"][0], json::parse(R"({"role":"system","content":""})"));
  const json& parts = doc["messages"][1]["content"];
  // One text part with both picture notes, then one part per picture in order, even for the one
  // whose data is empty.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0]["text"], "【图片】a.png\n【图片】b.png");
  EXPECT_EQ(parts[1]["image_url"]["url"], "data:image/jpeg;base64,");
  EXPECT_EQ(parts[2]["image_url"]["url"], "data:image/jpeg;base64,Qg==");
}

// 0.125 is exact in binary and so a true tie: rounding half to even would give 0.12, while 0.13 is
// expected.
TEST(BuildChatRequestBody, TemperatureRoundsHalfAwayFromZero) {
  const struct {
    double in;
    const char* text;
  } cases[] = {
      {0.333, "0.33"}, {0.125, "0.13"}, {0.755, "0.76"}, {-0.125, "-0.13"}, {1, "1.0"}, {0, "0.0"},
  };
  for (const auto& c : cases) {
    const std::string body = BuildChatRequestBody({}, 0, "m", c.in, "");
    // The closing brace can be part of the search because temperature is the last key; it keeps
    // "0.33" from matching a longer 0.333.
    EXPECT_NE(body.find(std::string("\"temperature\":") + c.text + "}"), std::string::npos)
        << c.in << " -> " << body;
  }
}

TEST(BuildChatRequestBody, InvalidUtf8InTextIsReplacedNotFatal) {
  // By default nlohmann's dump throws on invalid UTF-8; here the byte must come out as U+FFFD,
  // which is EF BF BD in UTF-8.
  const std::string body = BuildChatRequestBody({User("bad \xFF byte")}, 0, "m", 1, "");
  EXPECT_EQ(Contents(body), std::vector<std::string>{"bad \xEF\xBF\xBD byte"});
}

class AttachmentNotes : public ::testing::Test {
 protected:
  FileAttachment Attach(const std::string& name, const std::string& bytes) {
    test::WriteFileBytes(dir_.File(name), bytes);
    return test::File(name, dir_.File(name), bytes.size());
  }
  std::string Compose(const std::string& text, std::vector<FileAttachment> files) {
    ChatMessage m = User(text);
    m.files = std::move(files);
    return ComposeUserText(m);
  }
  std::string Header(const FileAttachment& f, const std::string& sizeText) {
    return "【附件】" + f.name + "（" + sizeText + "）\n路径：" + dir_.File(f.name);
  }
  test::TempDir dir_;
};

TEST_F(AttachmentNotes, EachKindOfFileGetsItsNote) {
  const FileAttachment text = Attach("a.txt", "line1\r\nline2");
  const FileAttachment pdf = Attach("b.pdf", "%PDF text-looking");
  FileAttachment huge = Attach("huge.log", "small on disk");
  // One byte over 100 * 1024 * 1024. The file on disk is tiny, so the refusal must come from the
  // recorded size.
  huge.size = 104857601;
  FileAttachment atLimit = Attach("limit.log", "read");
  atLimit.size = 104857600;
  const FileAttachment missing = test::File("gone.md", dir_.File("gone.md"), 10);
  // The length is given because the literal contains a NUL, which would otherwise end it. The
  // .json name passes as text, and it is the content that stops the inlining.
  const FileAttachment binary = Attach("c.json", std::string("{\0}", 3));
  const FileAttachment imported = test::File("keys.json", "", 120);

  const struct {
    const char* label;
    FileAttachment file;
    std::string expected;
  } cases[] = {
      {"text inlined in a fence", text, Header(text, "12 B") + "\n```\nline1\nline2\n```"},
      {"not a text name", pdf,
       Header(pdf, "17 B") + "\n（非文本文件，正文未内联；需要内容请按上面的路径读取原文件）"},
      {"over 100 MiB by recorded size", huge,
       Header(huge, "100.0 MB") + "\n（文件超过 100MB，正文未内联；需要内容请按上面的路径读取原文件）"},
      {"exactly 100 MiB is still read", atLimit, Header(atLimit, "100.0 MB") + "\n```\nread\n```"},
      {"missing file", missing,
       Header(missing, "10 B") +
           "\n（读取失败：打不开文件（不存在，或正被别的程序占用），请按上面的路径自行读取）"},
      {"binary content", binary,
       Header(binary, "3 B") +
           "\n（读取失败：这不是文本文件（二进制内容），强行打开只会是一屏乱码，请按上面的路径自行读取）"},
      {"no path, as after an import", imported,
       "【附件】keys.json（120 B）\n（附件内容不可用：本机没有这个附件的文件，导入的对话只带附件的名字和大小；正文未内联）"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compose("", {c.file}), c.expected) << c.label;
  }
}

TEST_F(AttachmentNotes, LongTextIsCutAt30000BytesOnACharacterBoundary) {
  const std::string more = "\n…（下面还有更多内容，按上面的路径读取完整文件）";
  const auto inlined = [&](const FileAttachment& f, const std::string& body) {
    return Header(f, FormatFileSize(f.size)) + "\n```\n" + body + "\n```";
  };
  const std::string ascii(40000, 'x');
  const FileAttachment a = Attach("a.txt", ascii);
  EXPECT_EQ(Compose("", {a}), inlined(a, ascii.substr(0, 30000) + more));

  const FileAttachment exact = Attach("e.txt", std::string(30000, 'y'));
  EXPECT_EQ(Compose("", {exact}), inlined(exact, std::string(30000, 'y')));

  // 1 + 10000 * 3 = 30001 bytes, and the last character fills offsets 29998 to 30000. Cutting at
  // 30000 would split it, so the cut moves back to 29998.
  std::string chinese = "a";
  for (int i = 0; i < 10000; ++i) chinese += "中";  // byte 30000 is inside the last character
  const FileAttachment c = Attach("c.txt", chinese);
  EXPECT_EQ(Compose("", {c}), inlined(c, chinese.substr(0, 29998) + more));
}

// What a chip tells before sending must be what the request then does.
TEST_F(AttachmentNotes, ACutIsForeseenExactlyWhenTheRequestCutsTheText) {
  std::string crlfLines;  // 30600 bytes on disk, 30000 once the CRs are gone
  // Each line takes 51 bytes on disk and 50 without its CR. The result lands exactly on the limit,
  // so a forecast made from the file size would wrongly announce a cut.
  for (int i = 0; i < 600; ++i) crlfLines += std::string(49, 'z') + "\r\n";
  FileAttachment huge = Attach("huge.log", std::string(40000, 'x'));
  huge.size = kAttachmentInlineMaxFileSize + 1;
  const struct {
    const char* label;
    FileAttachment file;
    bool cut;
  } cases[] = {
      {"longer than the limit", Attach("long.txt", std::string(kAttachmentInlineBytes + 1, 'x')), true},
      {"exactly the limit", Attach("exact.txt", std::string(kAttachmentInlineBytes, 'x')), false},
      {"longer on disk only, by its CRs", Attach("crlf.txt", crlfLines), false},
      {"long but not a text name", Attach("long.pdf", std::string(40000, 'x')), false},
      {"too large to be inlined at all", huge, false},
      {"missing", test::File("gone.txt", dir_.File("gone.txt"), 40000), false},
      {"no path", test::File("keys.json", "", 40000), false},
  };
  for (const auto& c : cases) {
    // Looks for a phrase of the note that follows a cut text, so the forecast is compared with
    // real output.
    const bool requestCuts = Compose("", {c.file}).find("下面还有更多内容") != std::string::npos;
    EXPECT_EQ(requestCuts, c.cut) << c.label;
    EXPECT_EQ(InlinedTextIsCut(c.file), c.cut) << c.label;
  }
}

TEST_F(AttachmentNotes, TextFilesAndImageAreSeparatedByBlankLines) {
  const FileAttachment a = Attach("a.txt", "A");
  const FileAttachment b = Attach("b.zip", "PK");
  ChatMessage m = User("  question  ");
  m.files = {a, b};
  m.images.push_back(test::Image("p.png", "QUJD"));
  // Blank lines set off the question and the pictures, while the two file notes are parted by a
  // single newline. The question keeps its outer spaces.
  EXPECT_EQ(ComposeUserText(m),
            "  question  \n\n" + Header(a, "1 B") + "\n```\nA\n```\n" + Header(b, "2 B") +
                "\n（非文本文件，正文未内联；需要内容请按上面的路径读取原文件）\n\n【图片】p.png");
  EXPECT_EQ(Compose("just text", {}), "just text");
}

}  // namespace
}  // namespace ks
