// The yardstick of the start-up ratios: the least a Qt Widgets program of this shape does
// before it is shown and idle. A main window of the program's size holding a splitter with
// a rich-text view and a plain-text editor, nothing else: no style sheet, no data folder,
// no font or palette of its own. The start-up driver starts it exactly like the program.
#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextBrowser>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  auto* splitter = new QSplitter(Qt::Horizontal, &window);
  splitter->addWidget(new QTextBrowser(splitter));
  splitter->addWidget(new QPlainTextEdit(splitter));
  window.setCentralWidget(splitter);
  window.resize(1440, 920);
  window.show();
  return QApplication::exec();
}
