// The yardstick of the start-up ratios: the least a Qt Widgets program of this shape does
// before it is shown and idle. A main window of the program's size holding a splitter with
// a rich-text view and a plain-text editor, nothing else: no style sheet, no data folder,
// no font or palette of its own. The start-up driver starts it exactly like the program.
// With --chinese the window also shows one line of Chinese in a label, at the program's
// font size: what the CJK faces cost any window whose interface is Chinese.
// With --program-text it shows the texts of the program's first window instead, each in the
// size and weight the program gives it (plain widgets, no style sheet, no palette): what
// showing that much text in those faces costs any window, whatever its look.
#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cstring>

namespace {

QFont Sized(int pixels, int weight = QFont::Normal) {
  QFont font = QApplication::font();
  font.setPixelSize(pixels);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

template <typename Widget>
Widget* With(Widget* widget, const QFont& font) {
  widget->setFont(font);
  return widget;
}

QWidget* Row(QWidget* parent, const char* const* texts, const QFont& font) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  for (; *texts != nullptr; ++texts)
    layout->addWidget(With(new QPushButton(QString::fromUtf8(*texts), row), font));
  layout->addStretch();
  return row;
}

// The program's first window, text for text: title, card heads, tool rows, the first-start
// hint, the input and the notepad's editor.
void BuildProgramText(QMainWindow& window) {
  const QFont body = Sized(13), strong = Sized(13, QFont::DemiBold), small = Sized(11);
  auto* root = new QWidget(&window);
  auto* layout = new QVBoxLayout(root);
  layout->addWidget(With(new QLabel("Kestrane", root), Sized(15, QFont::DemiBold)));
  auto* cards = new QSplitter(Qt::Horizontal, root);
  auto* chat = new QWidget(cards);
  auto* chatLayout = new QVBoxLayout(chat);
  chatLayout->addWidget(With(new QLabel(QString::fromUtf8("对话"), chat), strong));
  static const char* const chatTools[] = {"＋ 新对话", "搜索", "新对话", "导入", "导出", "删除", nullptr};
  chatLayout->addWidget(Row(chat, chatTools, body));
  chatLayout->addWidget(With(new QLabel(QString::fromUtf8("先连上一个 AI 服务"), chat), strong));
  auto* hint = With(
      new QLabel(QString::fromUtf8("在设置里填好接口地址和模型（多服务还要 API Key），就可以在下面的输入框"
                                   "里提问了。以后也能从窗口右边缘的侧栏打开设置。"),
                 chat),
      body);
  hint->setWordWrap(true);
  chatLayout->addWidget(hint);
  chatLayout->addWidget(With(new QPushButton(QString::fromUtf8("打开设置"), chat), strong), 0,
                        Qt::AlignRight);
  auto* input = With(new QPlainTextEdit(chat), body);
  input->setPlaceholderText(QString::fromUtf8("输入消息"));
  chatLayout->addWidget(input, 1);
  static const char* const inputTools[] = {"图片", "文件", "重新生成", "默认", "发送", nullptr};
  chatLayout->addWidget(Row(chat, inputTools, body));
  chatLayout->addWidget(With(new QLabel(QString::fromUtf8("新对话已就绪"), chat), small));
  auto* notes = new QWidget(cards);
  auto* notesLayout = new QVBoxLayout(notes);
  notesLayout->addWidget(With(new QLabel(QString::fromUtf8("记事本"), notes), strong));
  static const char* const noteTools[] = {"打开", "保存", "另存为", nullptr};
  notesLayout->addWidget(Row(notes, noteTools, body));
  notesLayout->addWidget(With(new QLabel(QString::fromUtf8("未打开文件"), notes), small));
  QFont mono = Sized(13);
  mono.setFamilies({"DejaVu Sans Mono"});
  mono.setStyleHint(QFont::Monospace);
  notesLayout->addWidget(With(new QPlainTextEdit(notes), mono), 1);
  layout->addWidget(cards, 1);
  window.setCentralWidget(root);
}

}  // namespace

int main(int argc, char** argv) {
  const bool chinese = argc > 1 && std::strcmp(argv[1], "--chinese") == 0;
  const bool programText = argc > 1 && std::strcmp(argv[1], "--program-text") == 0;
  QApplication app(argc, argv);
  QMainWindow window;
  if (programText) {
    BuildProgramText(window);
    window.resize(1440, 920);
    window.show();
    return QApplication::exec();
  }
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(new QTextBrowser(splitter));
  splitter->addWidget(new QPlainTextEdit(splitter));
  if (chinese) {
    QFont font = QApplication::font();
    font.setPointSizeF(9.5);
    QApplication::setFont(font);
    auto* root = new QWidget(&window);
    auto* layout = new QVBoxLayout(root);
    layout->addWidget(new QLabel(QString::fromUtf8("对话 · 记事本 · 新对话已就绪"), root));
    layout->addWidget(splitter, 1);
    window.setCentralWidget(root);
  } else {
    window.setCentralWidget(splitter);
  }
  window.resize(1440, 920);
  window.show();
  return QApplication::exec();
}
