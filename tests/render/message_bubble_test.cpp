/*
 * Puts message bubbles through streaming, resizing and mouse clicks and judges them by the Qt
 * widgets that result. The helpers find those widgets by object name, label text or tooltip, so a
 * change to one of these strings in the bubble breaks the tests. Where a reply streams, each
 * SetText passes the whole text so far, and widget pointers are compared to tell reuse from
 * rebuilding. Attachments are put into the ChatMessage before the bubble is constructed, since
 * their labels are looked up straight afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "fifo_watchdog.h"
#include "render/code_block.h"
#include "render/message_bubble.h"
#include "render/table_block.h"
#include "render/text_block.h"
#include "test_env.h"
#include "util/text.h"

namespace ks {
namespace {

QFrame* FrameOf(MessageBubble& bubble) { return bubble.findChild<QFrame*>("Bubble"); }

// Needs an exact match and also finds hidden labels. Null means no such label exists, which some
// tests use as the expected result.
QLabel* LabelWithText(QWidget& root, const QString& text) {
  for (QLabel* l : root.findChildren<QLabel*>()) {
    if (l->text() == text) return l;
  }
  return nullptr;
}

// The label is present even in bubbles that are not generating, merely hidden, so callers check
// its visibility and not whether it exists.
QLabel* GeneratingLabel(MessageBubble& bubble) {
  return LabelWithText(bubble, QString::fromUtf8("正在生成…"));
}

// Goes by the tooltip, which an image shown as text does not carry, so such images are left out.
// Callers index the result in the order of the message's images.
std::vector<QLabel*> Thumbnails(MessageBubble& bubble) {
  std::vector<QLabel*> out;
  for (QLabel* l : bubble.findChildren<QLabel*>()) {
    if (l->toolTip() == QString::fromUtf8("点击查看原图")) out.push_back(l);
  }
  return out;
}

std::string PngBase64(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

ChatMessage UserMessage(const std::string& text) {
  ChatMessage m;
  m.user = true;
  m.text = text;
  return m;
}

TEST(MessageBubble, PendingReplyShowsGeneratingUntilFinished) {
  MessageBubble bubble(ChatMessage{});
  bubble.resize(800, 200);
  bubble.show();
  EXPECT_NE(LabelWithText(bubble, "AI"), nullptr);
  ASSERT_NE(GeneratingLabel(bubble), nullptr);
  EXPECT_TRUE(GeneratingLabel(bubble)->isVisible());
  EXPECT_TRUE(bubble.BlockWidgets().empty());
  // An empty pending reply may be as narrow as 200. Once text arrives, the minimum rises to the
  // maximum of 744, so the frame no longer changes width as the reply grows.
  EXPECT_EQ(FrameOf(bubble)->minimumWidth(), 200);
  EXPECT_EQ(FrameOf(bubble)->maximumWidth(), 744);  // (800 - 40) * 0.98

  bubble.SetText("Hello **there**");
  EXPECT_EQ(bubble.Message().text, "Hello **there**");
  ASSERT_EQ(bubble.BlockWidgets().size(), 1u);
  EXPECT_TRUE(GeneratingLabel(bubble)->isVisible()) << "stays under the text until the end";
  EXPECT_EQ(FrameOf(bubble)->minimumWidth(), 744);

  bubble.FinishStreaming();
  EXPECT_FALSE(GeneratingLabel(bubble)->isVisible());
}

TEST(MessageBubble, UserMessagesHaveNoAvatarAndStoredRepliesAreNotPending) {
  MessageBubble user(UserMessage("hi"));
  EXPECT_EQ(LabelWithText(user, "AI"), nullptr);
  // The bubble is never shown here, so isVisible() would be false for every label. isVisibleTo()
  // asks whether the label would appear if the bubble did.
  EXPECT_FALSE(GeneratingLabel(user)->isVisibleTo(&user));

  ChatMessage reply;
  reply.text = "stored answer";
  MessageBubble stored(reply);
  EXPECT_FALSE(GeneratingLabel(stored)->isVisibleTo(&stored));
  ASSERT_EQ(stored.BlockWidgets().size(), 1u);
}

TEST(MessageBubble, WidthRules) {
  // The figures follow from clamped shares of the width, cut to whole pixels. Replies get (width -
  // 40) * 0.98 between 320 and 1100: 1000 gives 940, and 200 gives 156, raised to 320. User
  // messages get width * 0.62 between 200 and 600: 800 gives 496, and 300 gives 186, raised to
  // 200. An empty user message takes 240 unless its maximum is lower, and text of blanks counts as
  // empty.
  const struct {
    const char* name;
    bool user;
    const char* text;
    int width;
    int fixed;
    int max;
  } cases[] = {
      {"reply", false, "text", 1000, 940, 940},
      {"reply, narrow window", false, "text", 200, 320, 320},
      {"reply, very wide", false, "text", 2000, 1100, 1100},
      {"reply, 50 px bubble counts as 600", false, "text", 50, 548, 548},
      {"empty reply placeholder", false, "", 1000, 200, 940},
      {"user", true, "text", 1000, 600, 600},
      {"user, medium", true, "text", 800, 496, 496},
      {"user, narrow", true, "text", 300, 200, 200},
      {"user, very wide", true, "text", 2000, 600, 600},
      {"user, 50 px bubble counts as 600", true, "text", 50, 372, 372},
      {"user, empty", true, "  \n", 1000, 240, 600},
      {"user, empty and narrow", true, "", 300, 200, 200},
  };
  for (const auto& c : cases) {
    ChatMessage m;
    m.user = c.user;
    m.text = c.text;
    MessageBubble bubble(m);
    bubble.show();
    bubble.resize(c.width, 300);
    bubble.resize(c.width, 301);  // a second pass: the fixed width is only set on change
    // A plain resize cannot go below the widget's minimum width. Fixing the width sets the minimum
    // and maximum to 50, so the bubble really gets that narrow, and the next resize lays it out
    // again.
    if (c.width <= 60) bubble.setFixedWidth(c.width);
    bubble.resize(c.width, 302);
    EXPECT_EQ(FrameOf(bubble)->minimumWidth(), c.fixed) << c.name;
    EXPECT_EQ(FrameOf(bubble)->maximumWidth(), c.max) << c.name;
  }
}

TEST(MessageBubble, ImageOnlyUserMessageFitsItsAttachmentsRow) {
  ChatMessage m = UserMessage("");
  // The values are name, base64 data, path, width and height. The empty path leaves the data as
  // the only source of the picture.
  m.images.push_back({"a.png", PngBase64(100, 50), L"", 100, 50});
  m.images.push_back({"b.png", PngBase64(40, 40), L"", 40, 40});
  MessageBubble bubble(m);
  bubble.show();
  bubble.resize(1000, 300);
  const std::vector<QLabel*> thumbs = Thumbnails(bubble);
  ASSERT_EQ(thumbs.size(), 2u);
  QWidget* row = thumbs[0]->parentWidget();
  ASSERT_TRUE(row->isVisible());
  // The frame follows the attachments row plus 24 pixels, within the limits for user messages: a
  // row of 450 gives 474, one of 100 gives 124, raised to 200.
  const int expected = std::clamp(row->sizeHint().width() + 24, 200, 600);
  EXPECT_EQ(FrameOf(bubble)->minimumWidth(), expected);
  EXPECT_GT(expected, 240);  // wider than an empty message would be
}

TEST(MessageBubble, BlockWidgetsAreRebuiltOnlyWhenTheStructureChanges) {
  MessageBubble bubble(ChatMessage{});
  bubble.resize(800, 400);
  bubble.show();

  bubble.SetText("Para one.");
  ASSERT_EQ(bubble.BlockWidgets().size(), 1u);
  // A QPointer turns null when its widget is deleted, so the comparisons below cannot be fooled by
  // a new widget created at the old address.
  QPointer<MdBlockWidget> text = bubble.BlockWidgets()[0];
  bubble.SetText("Para one. And more.");
  ASSERT_EQ(bubble.BlockWidgets().size(), 1u);
  EXPECT_EQ(bubble.BlockWidgets()[0], text.data());

  // A fence opens: a code block joins; the text block in front of it stays.
  bubble.SetText("Para one. And more.\n```py");
  ASSERT_EQ(bubble.BlockWidgets().size(), 2u);
  EXPECT_EQ(bubble.BlockWidgets()[0], text.data());
  auto* code = dynamic_cast<CodeBlock*>(bubble.BlockWidgets()[1]);
  ASSERT_NE(code, nullptr);

  // Further code lines only extend the code block.
  bubble.SetText("Para one. And more.\n```py\nx = 1");
  bubble.SetText("Para one. And more.\n```py\nx = 1\ny = 2");
  ASSERT_EQ(bubble.BlockWidgets().size(), 2u);
  EXPECT_EQ(bubble.BlockWidgets()[0], text.data());
  EXPECT_EQ(bubble.BlockWidgets()[1], code);
  // The editor holds only the code: neither the fence nor its language word shows up in it.
  EXPECT_EQ(code->Editor()->toPlainText(), "x = 1\ny = 2");

  // A table after the code adds a third widget of the right kind.
  bubble.SetText("Para one. And more.\n```py\nx = 1\ny = 2\n```\n| a |\n|---|\n| 1 |");
  ASSERT_EQ(bubble.BlockWidgets().size(), 3u);
  EXPECT_EQ(bubble.BlockWidgets()[1], code);
  EXPECT_NE(dynamic_cast<TableBlock*>(bubble.BlockWidgets()[2]), nullptr);

  // The end keeps every widget; what they held back is completed (finished_reply_test).
  bubble.FinishStreaming();
  ASSERT_EQ(bubble.BlockWidgets().size(), 3u);
  EXPECT_EQ(bubble.BlockWidgets()[0], text.data());
  EXPECT_EQ(bubble.BlockWidgets()[1], code);
}

// The language is part of a code block's identity, so changing it replaces the widget even though
// the number and order of blocks stay the same. Blocks before it must be kept.
TEST(MessageBubble, ALanguageChangeRebuildsFromThatBlockOn) {
  MessageBubble bubble(ChatMessage{});
  bubble.SetText("Intro\n```p");
  ASSERT_EQ(bubble.BlockWidgets().size(), 2u);
  MdBlockWidget* intro = bubble.BlockWidgets()[0];
  QPointer<MdBlockWidget> first = bubble.BlockWidgets()[1];
  bubble.SetText("Intro\n```py");  // "p" became "python"
  ASSERT_EQ(bubble.BlockWidgets().size(), 2u);
  EXPECT_EQ(bubble.BlockWidgets()[0], intro);
  EXPECT_NE(bubble.BlockWidgets()[1], first.data());
  EXPECT_NE(dynamic_cast<CodeBlock*>(bubble.BlockWidgets()[1])->Highlighter(), nullptr);
  // A widget released with deleteLater() goes only when its DeferredDelete event is handled, and
  // no event loop runs here. Delivering these events by hand lets the QPointer become null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull()) << "replaced block widgets are released";
}

TEST(MessageBubble, ThumbnailsComeFromTheFileThenTheDataElseText) {
  test::TempDir dir;
  const std::string onDisk = dir.File("pic.png");
  QImage(30, 60, QImage::Format_RGB32).save(QString::fromStdString(onDisk), "PNG");

  ChatMessage m = UserMessage("look");
  // The three images cover the order of sources: a readable file without data, a missing file with
  // data, and neither. Their stored sizes are 0, so the thumbnail sizes must come from the decoded
  // pictures.
  m.images.push_back({"disk.png", "", Utf8ToWide(onDisk), 0, 0});
  m.images.push_back({"data.png", PngBase64(100, 50), Utf8ToWide(dir.File("gone.png")), 0, 0});
  m.images.push_back({"broken.png", "not an image", L"", 0, 0});
  MessageBubble bubble(m);

  const std::vector<QLabel*> thumbs = Thumbnails(bubble);
  ASSERT_EQ(thumbs.size(), 2u);
  EXPECT_EQ(thumbs[0]->sizeHint(), QSize(110, 220));  // 30 x 60 enlarged to fit 220 x 220
  EXPECT_EQ(thumbs[1]->sizeHint(), QSize(220, 110));  // 100 x 50 from the data
  QLabel* text = LabelWithText(bubble, QString::fromUtf8("[图片] broken.png"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->toolTip().isEmpty());

  QSignalSpy images(&bubble, &MessageBubble::ImageClicked);
  QSignalSpy files(&bubble, &MessageBubble::FileClicked);
  QTest::mouseClick(text, Qt::LeftButton);
  // Adding the two counts checks in one step that a picture which cannot be shown emits neither
  // signal.
  EXPECT_EQ(images.count() + files.count(), 0);
}

// Opening a FIFO for reading waits for a writer, and /dev/zero never ends, so either would hang
// the bubble if it were read as a picture. Both paths exist, so checking for existence is not
// enough to reject them.
TEST(MessageBubble, AThumbnailPathThatIsNoFileIsNeitherWaitedOnNorRead) {
  test::TempDir dir;
  const std::string fifo = dir.File("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ChatMessage m = UserMessage("look");
  m.images.push_back({"pipe.png", PngBase64(100, 50), Utf8ToWide(fifo), 0, 0});
  m.images.push_back({"zero.png", PngBase64(50, 100), L"/dev/zero", 0, 0});
  // Must be set up before the bubble, because the thumbnails are made during its construction and
  // that is where a wait would happen.
  test::FifoWatchdog watchdog(fifo);
  MessageBubble bubble(m);
  EXPECT_FALSE(watchdog.Fired()) << "the thumbnail waited on a FIFO";
  const std::vector<QLabel*> thumbs = Thumbnails(bubble);
  ASSERT_EQ(thumbs.size(), 2u);  // both from the data the message carries
  // The two data pictures have opposite shapes, so the sizes also show that each thumbnail came
  // from its own attachment.
  EXPECT_EQ(thumbs[0]->sizeHint(), QSize(220, 110));
  EXPECT_EQ(thumbs[1]->sizeHint(), QSize(110, 220));
}

TEST(MessageBubble, ClicksOnAttachmentsEmitTheirSignals) {
  ChatMessage m = UserMessage("");
  m.images.push_back({"none.png", "", L"", 0, 0});  // shown as text, index 0
  m.images.push_back({"pic.png", PngBase64(10, 10), L"/somewhere/pic.png", 10, 10});
  m.files.push_back({"report.pdf", L"/docs/report.pdf", 1024});
  MessageBubble bubble(m);
  bubble.show();
  QSignalSpy images(&bubble, &MessageBubble::ImageClicked);
  QSignalSpy files(&bubble, &MessageBubble::FileClicked);

  const std::vector<QLabel*> thumbs = Thumbnails(bubble);
  ASSERT_EQ(thumbs.size(), 1u);
  QTest::mouseClick(thumbs[0], Qt::LeftButton);
  // Clicking a picture emits both signals: one with the path alone, the other with the path and
  // the image's index. The index counts every image in the message, including the one shown as
  // text, so the only thumbnail reports 1 and not 0. The path is passed on although no such file
  // exists.
  ASSERT_EQ(images.count(), 1);
  EXPECT_EQ(images[0][0].toString(), "/somewhere/pic.png");
  ASSERT_EQ(files.count(), 1);
  EXPECT_EQ(files[0][0].toString(), "/somewhere/pic.png");
  EXPECT_EQ(files[0][1].toInt(), 1);

  QLabel* chip = LabelWithText(bubble, QString::fromUtf8("附件  report.pdf  1.0 KB"));
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->toolTip(), QString::fromUtf8("点击用默认程序打开"));
  QTest::mouseClick(chip, Qt::LeftButton);
  EXPECT_EQ(images.count(), 1);
  ASSERT_EQ(files.count(), 2);
  EXPECT_EQ(files[1][0].toString(), "/docs/report.pdf");
  // An index of -1 marks an attachment that is not an image. The image signal stays at one, so a
  // file chip emits only the file signal.
  EXPECT_EQ(files[1][1].toInt(), -1);

  // Right clicks must leave both counts as they were.
  QTest::mouseClick(thumbs[0], Qt::RightButton);
  QTest::mouseClick(chip, Qt::RightButton);
  EXPECT_EQ(images.count(), 1);
  EXPECT_EQ(files.count(), 2);
}

TEST(MessageBubble, FileChipsShowTheSize) {
  // The unit changes at each power of 1024 and is chosen before rounding. That is why 1048575
  // bytes, just under 1 MB, reads "1024.0 KB". Bytes have no decimals, KB and MB one, GB two.
  const struct {
    std::uint64_t size;
    const char* text;
  } cases[] = {
      {0, "0 B"},          {1023, "1023 B"},        {1024, "1.0 KB"}, {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"}, {1073741824, "1.00 GB"},
  };
  for (const auto& c : cases) {
    ChatMessage m = UserMessage("");
    m.files.push_back({"f", L"/f", c.size});
    MessageBubble bubble(m);
    EXPECT_NE(LabelWithText(bubble, QString::fromUtf8("附件  f  ") + c.text), nullptr) << c.text;
  }
}

}  // namespace
}  // namespace ks
