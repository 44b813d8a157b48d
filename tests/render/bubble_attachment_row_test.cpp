// The row of thumbnails and file chips under a message: laid out without overlaps at any
// width, wrapping instead of clipping, with the bubble growing to hold it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>

#include "render/attachment_labels.h"
#include "render/message_bubble.h"
#include "test_env.h"
#include "util/text.h"

namespace ks {
namespace {

std::string PngBase64(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

ChatMessage ThreePicturesAndTwoFiles(const std::string& text) {
  ChatMessage m;
  m.user = true;
  m.text = text;
  m.images.push_back({"wide.png", PngBase64(1280, 720), L"", 1280, 720});
  m.images.push_back({"tall.png", PngBase64(600, 900), L"", 600, 900});
  m.images.push_back({"square.png", PngBase64(800, 800), L"", 800, 800});
  m.files.push_back({"季度报告-最终版-修订稿-给财务部门的那一份.docx", L"/docs/report.docx", 1288490});
  m.files.push_back({"server-error.log", L"/logs/server-error.log", 48213});
  return m;
}

// A bubble inside a column, the way the message list holds it.
struct Hosted {
  explicit Hosted(const ChatMessage& m) {
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    bubble = new MessageBubble(m, &page);
    layout->addWidget(bubble);
    layout->addStretch(1);
    page.show();
  }
  void SetWidth(int width) {
    page.resize(width, 200);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    page.resize(width,
                page.heightForWidth(width) > 0 ? page.heightForWidth(width) : page.sizeHint().height());
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  QFrame* Frame() const { return bubble->findChild<QFrame*>("Bubble"); }
  std::vector<QLabel*> Attachments() const {
    std::vector<QLabel*> out;
    for (QLabel* l : bubble->findChildren<QLabel*>()) {
      if (dynamic_cast<ThumbnailLabel*>(l) != nullptr || dynamic_cast<AttachmentChip*>(l) != nullptr) {
        out.push_back(l);
      }
    }
    return out;
  }
  QWidget page;
  MessageBubble* bubble = nullptr;
};

// Shown whole, or made smaller on purpose: a picture keeping its proportions, a chip with
// its name shortened so that the rest of its text fits.
::testing::AssertionResult ShownWhole(QLabel* label) {
  // Measured the way the label itself lays out its text (frame, padding and indent), what a
  // chip shows must fit whatever its own size hint says.
  if (auto* chip = dynamic_cast<AttachmentChip*>(label);
      chip != nullptr && chip->QLabel::sizeHint().width() > chip->width()) {
    return ::testing::AssertionFailure() << "cut off: " << label->text().toStdString() << " needs "
                                         << chip->QLabel::sizeHint().width() << " of " << chip->width();
  }
  if (label->width() >= label->sizeHint().width()) return ::testing::AssertionSuccess();
  if (auto* thumb = dynamic_cast<ThumbnailLabel*>(label)) {
    if (std::abs(label->height() - thumb->heightForWidth(label->width())) <= 1)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a picture squeezed out of proportion";
  }
  auto* chip = dynamic_cast<AttachmentChip*>(label);
  if (chip != nullptr && chip->text() != chip->FullText() &&
      chip->fontMetrics().horizontalAdvance(chip->text()) <= chip->contentsRect().width()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "cut off: " << label->text().toStdString() << " is "
                                       << label->width() << " wide of " << label->sizeHint().width();
}

TEST(BubbleAttachmentRow, NothingOverlapsOrIsCutAtAnyWidth) {
  for (const char* text : {"", "这三张截图和两个文件，帮我看看哪里不对。"}) {
    Hosted hosted(ThreePicturesAndTwoFiles(text));
    for (const int width : {1400, 1000, 700, 520, 420, 360, 300}) {
      SCOPED_TRACE(std::string(*text ? "with text, " : "no text, ") + std::to_string(width) + " px");
      hosted.SetWidth(width);
      QFrame* frame = hosted.Frame();
      const std::vector<QLabel*> items = hosted.Attachments();
      ASSERT_EQ(items.size(), 5u);
      const QRect inside = frame->contentsRect().marginsRemoved(frame->layout()->contentsMargins());
      for (size_t i = 0; i < items.size(); ++i) {
        QLabel* a = items[i];
        ASSERT_TRUE(a->isVisible());
        const QRect ra(a->mapTo(frame, QPoint()), a->size());
        EXPECT_TRUE(inside.contains(ra)) << a->text().toStdString() << " lies outside the bubble";
        EXPECT_TRUE(ShownWhole(a));
        for (size_t j = i + 1; j < items.size(); ++j) {
          const QRect rb(items[j]->mapTo(frame, QPoint()), items[j]->size());
          EXPECT_FALSE(ra.intersects(rb)) << "items " << i << " and " << j << " overlap";
        }
      }
      // The bubble grows with its rows: the frame holds them and the bubble holds the frame.
      EXPECT_LE(frame->mapTo(hosted.bubble, QPoint(0, frame->height())).y(), hosted.bubble->height());
    }
  }
}

TEST(BubbleAttachmentRow, ARowThatFitsStaysOneLine) {
  ChatMessage m = ThreePicturesAndTwoFiles("");
  m.images.pop_back();
  m.files.erase(m.files.begin());
  Hosted hosted(m);
  hosted.SetWidth(1400);
  std::vector<QLabel*> items = hosted.Attachments();
  ASSERT_EQ(items.size(), 3u);
  for (QLabel* l : items) {
    EXPECT_EQ(l->y(), items[0]->y()) << l->text().toStdString();
    EXPECT_EQ(l->size(), l->sizeHint()) << l->text().toStdString();
  }
}

TEST(BubbleAttachmentRow, OnlyMessagesWithAttachmentsHaveTheRow) {
  // Without the row no height in the bubble depends on its width, which keeps the layout
  // of a streamed reply as cheap as it was.
  ChatMessage reply;
  MessageBubble plain(reply);
  plain.SetText("**Hello**, streamed.");
  EXPECT_FALSE(plain.findChild<QFrame*>("Bubble")->layout()->hasHeightForWidth());

  MessageBubble withFile(ThreePicturesAndTwoFiles("x"));
  EXPECT_TRUE(withFile.findChild<QFrame*>("Bubble")->layout()->hasHeightForWidth());
}

TEST(BubbleAttachmentRow, AChipSaysWhenTheTextSentIsOnlyTheBeginning) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("long.log"), std::string(40000, 'x'));
  test::WriteFileBytes(dir.File("short.log"), std::string(300, 'x'));
  test::WriteFileBytes(dir.File("long.zip"), std::string(40000, 'x'));
  const struct {
    const char* name;
    const char* chip;
  } cases[] = {
      {"long.log", "附件  long.log  39.1 KB（已截断）"},
      {"short.log", "附件  short.log  300 B"},
      {"long.zip", "附件  long.zip  39.1 KB"},
  };
  for (const auto& c : cases) {
    ChatMessage m;
    m.user = true;
    const std::string path = dir.File(c.name);
    m.files.push_back({c.name, Utf8ToWide(path), test::ReadFileBytes(path).size()});
    MessageBubble bubble(m);
    std::vector<AttachmentChip*> chips;
    for (QLabel* l : bubble.findChildren<QLabel*>()) {
      if (auto* chip = dynamic_cast<AttachmentChip*>(l)) chips.push_back(chip);
    }
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0]->FullText(), QString::fromUtf8(c.chip));
  }
}

}  // namespace
}  // namespace ks
