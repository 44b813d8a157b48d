// Renders a short conversation (a user message with code and a file chip, then a reply full of
// prose, code in several languages and a table) on the offscreen platform and saves it as
// a PNG, so a person can look at the bubbles.
// Usage: render_bubble_snapshot <out.png> [width] [--streaming | --attachments | --math | --user FILE |
//                                                  --reply FILE]
// With --streaming the reply stops two thirds of the way in, as it looks while it arrives.
// With --attachments only a user message carrying three pictures and two files is drawn,
// cropped to its bubble.
// With --math only a reply with the formula sheet is drawn.
// With --user or --reply only one bubble is shown, holding the text of FILE (UTF-8): the
// user's own message, or a reply streamed in and finished.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/message_bubble.h"
#include "resources/assets.h"
#include "theme/theme.h"

namespace {

const char* const kReply = R"MD(## 排序算法小结

下面用 **三种语言** 实现同一个 *快速排序*，并附上复杂度对比。链接示例：[Qt 文档](https://doc.qt.io)。

- 平均时间复杂度 `O(n log n)`
- 最坏情况 `O(n²)`，可以用随机化避免

```cpp
#include <vector>
// 原地快速排序
template <typename T>
void QuickSort(std::vector<T>& v, int lo, int hi) {
  if (lo >= hi) return;
  T pivot = v[(lo + hi) / 2];  /* 取中间元素 */
  int i = lo, j = hi;
  while (i <= j) {
    while (v[i] < pivot) ++i;
    while (v[j] > pivot) --j;
    if (i <= j) std::swap(v[i++], v[j--]);
  }
  QuickSort(v, lo, j);
  QuickSort(v, i, hi);
}
```

Python 版本更短：

```py
def quick_sort(xs):
    """返回排好序的新列表"""
    if len(xs) <= 1:
        return xs
    pivot, *rest = xs
    return quick_sort([x for x in rest if x < pivot]) + [pivot] + \
        quick_sort([x for x in rest if x >= pivot])  # 42 个元素也很快
```

```js
const quickSort = (xs) => xs.length <= 1 ? xs
  : [...quickSort(xs.slice(1).filter(x => x < xs[0])), xs[0],
     ...quickSort(xs.slice(1).filter(x => x >= xs[0]))];
```

```json
{"name": "demo", "size": 3, "stable": false, "tags": null}
```

| 算法 | 平均 | 最坏 | 稳定 |
|:---|:---:|:---:|---|
| 快速排序 | O(n log n) | O(n²) | 否 |
| 归并排序 | O(n log n) | O(n log n) | 是 |
| 冒泡排序 | O(n²) | O(n²) | 是 \| 简单 |

> 提示：数据量小于 16 时可以改用插入排序。

```sql
SELECT name, COUNT(*) AS n FROM runs WHERE ok = 1 GROUP BY name; -- 统计
```
)MD";

// The formula sheet of docs/math.png: what models write, inline and on lines of their own.
const char* const kMathSheet = R"MD(## 公式示例

二次方程 $ax^2+bx+c=0$ 的根是 $x=\frac{-b\pm\sqrt{b^2-4ac}}{2a}$，判别式 $\Delta=b^2-4ac$ 决定根的个数。

$$\sum_{k=1}^{n} k^2 = \frac{n(n+1)(2n+1)}{6}, \qquad \prod_{p\ \text{素数}} \frac{1}{1-p^{-s}} = \zeta(s)$$

欧拉公式 $e^{i\pi}+1=0$；希腊字母 $\alpha,\beta,\gamma,\theta,\lambda,\Omega$；极限 $\lim_{x\to 0}\frac{\sin x}{x}=1$。

$$\int_0^{\infty} e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2}, \qquad \oint_{\partial S} \vec{F}\cdot d\vec{r} = \iint_S (\nabla\times\vec{F})\cdot d\vec{S}$$

$$\lim_{n\to\infty}\left(1+\frac{1}{n}\right)^{n} = e, \qquad \left\| \frac{\partial f}{\partial x} \right\|_2 \le \sqrt[3]{\frac{a}{b}}$$

$$A=\begin{pmatrix} 1 & 2 & 3\\ 4 & 5 & 6 \end{pmatrix},\quad \det\begin{vmatrix} a & b\\ c & d \end{vmatrix}=ad-bc,\quad \binom{n}{k}=\frac{n!}{k!\,(n-k)!}$$

$$f(x)=\begin{cases} x^2, & x\ge 0\\ -x, & x<0 \end{cases} \qquad \begin{aligned} (a+b)^2 &= a^2+2ab+b^2\\ &\ge 4ab \end{aligned}$$

重音与上下划线：$\hat{x}$、$\bar{y}$、$\tilde{z}$、$\dot{a}$、$\overline{AB}$、$\underbrace{1+\cdots+1}_{n}$；集合 $A\cap B\subseteq \mathbb{R}$，$\mathcal{L}(\theta)=\mathbf{E}[\log p_\theta(x)]$。

正态分布的密度 \(f(x)=\frac{1}{\sigma\sqrt{2\pi}}e^{-\frac{(x-\mu)^2}{2\sigma^2}}\)，其中 \(\mu\) 是均值。

\[\mathbb{P}(A\mid B)=\frac{\mathbb{P}(B\mid A)\,\mathbb{P}(A)}{\mathbb{P}(B)} \quad\text{（贝叶斯公式）}\]

价格写成 $5 和 $10 仍是文字；代码里的 `$x$` 保持原样；看不懂的命令 $\foo{x}+1$ 显示为源码。
)MD";

}  // namespace

// A picture of the given size and colour, stored the way a message keeps it.
std::string PictureBase64(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

ks::ChatMessage MessageWithAttachments() {
  ks::ChatMessage m;
  m.user = true;
  m.text = "这三张截图和两个文件，帮我看看哪里不对。";
  m.images.push_back({"界面-1.png", PictureBase64(1280, 720, QColor(0x4C, 0x8B, 0xD6)), L"", 1280, 720});
  m.images.push_back({"界面-2.png", PictureBase64(600, 900, QColor(0x5F, 0xA8, 0x6E)), L"", 600, 900});
  m.images.push_back({"界面-3.png", PictureBase64(800, 800, QColor(0xC9, 0x7B, 0x3C)), L"", 800, 800});
  m.files.push_back({"季度报告-最终版-修订稿.docx", L"/tmp/report.docx", 1288490});
  m.files.push_back({"server-error.log", L"/tmp/server-error.log", 48213});
  return m;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <out.png> [width] [--streaming]\n", argv[0]);
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("KESTRANE_NO_BOOTLOG", "1", 0);
  ::setenv("KESTRANE_NO_TRACE", "1", 0);
  QApplication app(argc, argv);
  ks::EnsureAssets();
  QApplication::setFont(ks::AppFont());
  QApplication::setPalette(ks::AppPalette());
  app.setStyleSheet(QString::fromUtf8(ks::kAppStyleSheet));
  const int width = argc > 2 ? std::atoi(argv[2]) : 900;
  const bool streaming = argc > 3 && std::strcmp(argv[3], "--streaming") == 0;
  const bool attachments = argc > 3 && std::strcmp(argv[3], "--attachments") == 0;
  const bool oneUser = argc > 4 && std::strcmp(argv[3], "--user") == 0;
  const bool oneReply = argc > 4 && std::strcmp(argv[3], "--reply") == 0;
  const bool mathSheet = argc > 3 && std::strcmp(argv[3], "--math") == 0;
  QString oneText;
  if (oneUser || oneReply) {
    QFile file(QString::fromLocal8Bit(argv[4]));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", argv[4]);
      return 1;
    }
    oneText = QString::fromUtf8(file.readAll());
  }

  QWidget page;
  page.setObjectName("Root");
  page.setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(14);

  QWidget* shot = &page;
  if (attachments) {
    auto* bubble = new ks::MessageBubble(MessageWithAttachments(), &page);
    layout->addWidget(bubble);
    shot = bubble->findChild<QFrame*>("Bubble");
  }

  if (!attachments && !mathSheet && (oneUser || !oneReply)) {
    ks::ChatMessage question;
    question.user = true;
    if (oneUser) {
      question.text = oneText.toStdString();
    } else {
      question.text = "帮我比较几种排序算法，给出代码。这是我现在的写法：\n\n```py\nxs.sort()\n```\n";
      question.files.push_back({"notes.txt", L"/tmp/notes.txt", 3300});
    }
    layout->addWidget(new ks::MessageBubble(question, &page));
  }

  if (!attachments && !oneUser) {
    // The reply arrives the way the chat panel feeds it: growing prefixes, then the end.
    ks::ChatMessage reply;
    auto* bubble = new ks::MessageBubble(reply, &page);
    layout->addWidget(bubble);
    const QString full = oneReply ? oneText : QString::fromUtf8(mathSheet ? kMathSheet : kReply);
    const qsizetype end = streaming ? full.size() * 2 / 3 : full.size();
    for (qsizetype shown = 0; shown < end; shown += 24) bubble->SetText(full.left(shown));
    bubble->SetText(full.left(end));
    if (!streaming) bubble->FinishStreaming();
  }

  if (!attachments && !oneUser && !oneReply && !mathSheet) {
    ks::ChatMessage waiting;
    layout->addWidget(new ks::MessageBubble(waiting, &page));
  }
  layout->addStretch(1);

  page.resize(width, 400);
  page.show();
  // Deferred deletions and zero-delay layout passes need a running event loop.
  QImage image;
  bool saved = false;
  QTimer::singleShot(50, &page, [&] { page.resize(width, page.sizeHint().height()); });
  QTimer::singleShot(150, &page, [&] {
    // The bubble with a little of the page around it.
    const QRect area = attachments ? shot->geometry()
                                         .translated(shot->parentWidget()->mapTo(&page, QPoint()))
                                         .adjusted(-10, -10, 10, 10)
                                   : page.rect();
    image = page.grab(area).toImage();
    saved = image.save(QString::fromLocal8Bit(argv[1]), "PNG");
    app.quit();
  });
  app.exec();
  if (!saved) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s (%dx%d)\n", argv[1], image.width(), image.height());
  return 0;
}
