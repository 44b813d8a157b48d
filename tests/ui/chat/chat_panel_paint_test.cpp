// The streamed reply on screen: the list is repainted only where something changed (pixels
// are moved when it scrolls, kept when bubbles and blocks grow). Whatever was left out must
// still be right: at every step the window's pixels equal a complete fresh paint.
#include <QScreen>
#include <QWindow>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "chat_panel_fixture.h"

namespace ks::test {
namespace {

using std::chrono::milliseconds;

// A reply that starts every kind of block, several times over, so the list grows past its
// view and scrolls while code, tables and lists stream in.
std::string MixedReply() {
  const std::string part =
      "开头一段文字，**加粗** 和 `inline code`，再来一些 English words to wrap the line.\n\n"
      "- 列表第一项\n- 列表第二项，稍长一些的文字\n\n"
      "```cpp\nint main() {\n  int total = 0;\n  for (int i = 0; i < 10; ++i) total += i;\n  return total;\n}\n```\n\n"
      "| 列 | 值 | 说明 |\n|---|---|---|\n| a | 1 | 第一行 |\n| b | 22 | 第二行更长的说明 |\n| c | 333 | 三 |\n\n"
      "> 引用的一句话\n\n结尾段落，继续写几句话。\n\n";
  return part + part;
}

std::vector<std::string> ChunksOf(const std::string& text, size_t size) {
  std::vector<std::string> chunks;
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.size(), at + size);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    const nlohmann::json chunk = {
        {"choices", {{{"index", 0}, {"delta", {{"content", text.substr(at, end - at)}}}}}}};
    chunks.push_back(chunk.dump());
    at = end;
  }
  return chunks;
}

// Lets every layout and paint that is due happen, the way the event loop would before the
// next frame, without starting anything new.
void PaintWhatIsDue() {
  for (int i = 0; i < 8; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  }
}

QImage OnScreen(QWidget* widget) {
  QWidget* window = widget->window();
  const QPoint at = widget->mapTo(window, QPoint());
  return window->windowHandle()
      ->screen()
      ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QImage PaintedAfresh(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A bubble's rounded corner cut by the view's edge is antialiased a shade differently when
// it was painted in two pieces (once scrolled into view, once grown), as in any scrolled Qt
// view: a few single pixels. Anything left unpainted differs along a whole edge or line.
constexpr int kAntialiasingSlack = 16;

QString Difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return QString("sizes differ");
  QRect box;
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      ++count;
      box |= QRect(x, y, 1, 1);
    }
  }
  if (count <= kAntialiasingSlack) return QString();
  return QString("%1 pixels differ within %2x%3+%4+%5")
      .arg(count)
      .arg(box.width())
      .arg(box.height())
      .arg(box.x())
      .arg(box.y());
}

TEST_F(ChatPanelTest, EveryFrameOfAStreamedReplyLooksLikeAFullRepaint) {
  // The pieces come slower than the reveal's ticks, so the reply streams over many frames
  // even when comparing each frame takes long (a loaded machine, sanitizer builds).
  ScriptedResponse response = ScriptedResponse::Sse(ChunksOf(MixedReply(), 9), milliseconds(32));
  // Piece i waits until i frames have been compared: on a busy machine the rest of the reply
  // could otherwise arrive between two looks, and the ending shows it in one go.
  const auto comparedFrames = std::make_shared<std::atomic<int>>(0);
  response.beforeChunk = [comparedFrames](std::size_t i) {
    for (int waited = 0; waited < 2000 && comparedFrames->load() < static_cast<int>(i); waited += 2) {
      std::this_thread::sleep_for(milliseconds(2));
    }
  };
  server.SetResponse(response);
  SendText("show me everything");
  QWidget* viewport = panel->findChild<QScrollArea*>()->viewport();
  QScrollBar* bar = panel->findChild<QScrollArea*>()->verticalScrollBar();

  int compared = 0;
  int scrolled = 0;
  QString shown;
  std::vector<QString> faults;
  PumpUntil(
      [&] {
        const QString now = panel->ShownReplyText();
        if (now != shown) {
          shown = now;
          PaintWhatIsDue();
          const QString difference = Difference(OnScreen(viewport), PaintedAfresh(viewport));
          if (!difference.isEmpty() && faults.size() < 5)
            faults.push_back(QString::number(now.size()) + " code units: " + difference);
          ++compared;
          *comparedFrames = compared;
          if (bar->value() > 0) ++scrolled;
        }
        return !panel->IsBusy();
      },
      30000);
  ASSERT_FALSE(panel->IsBusy());
  PaintWhatIsDue();
  EXPECT_EQ(Difference(OnScreen(viewport), PaintedAfresh(viewport)).toStdString(), "")
      << "after the final render";

  EXPECT_GE(compared, 30);
  EXPECT_GE(scrolled, 20) << "the list must have scrolled while following the reply";
  for (const QString& fault : faults) ADD_FAILURE() << "after " << fault.toStdString();
}

}  // namespace
}  // namespace ks::test
