// The yardstick of the start-up ratios: the least a Qt Widgets program of this shape does
// before it is shown and idle. A main window of the program's size holding a splitter with
// a rich-text view and a plain-text editor, nothing else: no style sheet, no data folder,
// no font or palette of its own. The start-up driver starts it exactly like the program.
// With --chinese the window also shows one line of Chinese in a label, at the program's
// font size: what the CJK faces cost any window whose interface is Chinese.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cstring>

int main(int argc, char** argv) {
  const bool chinese = argc > 1 && std::strcmp(argv[1], "--chinese") == 0;
  QApplication app(argc, argv);
  QMainWindow window;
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
