// The drag source of the end-to-end run: a small window that, when pressed, starts a real
// drag of the files named on its command line. The pointer is then moved by real X input,
// so the program under test receives a genuine XDND drag and drop from another client.
//
// Usage: kestrane_e2e_drag_source <x> <y> <file>...
// Prints "ready" once shown, then "dropped copy" or "dropped ignored" when the drag ends.
// It keeps running until it is ended: the receiver fetches the dropped data from it after
// the drop, so a source that left at once would take the files with it.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> files) : urls(std::move(files)) {
    setWindowTitle("Kestrane e2e drag source");
    setWindowFlag(Qt::FramelessWindowHint);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(200, 120, 40));
    painter.drawText(rect(), Qt::AlignCenter, QString("drag %1 file(s)").arg(urls.size()));
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const Qt::DropAction result = drag->exec(Qt::CopyAction);
    std::printf("dropped %s\n", result == Qt::CopyAction ? "copy" : "ignored");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <x> <y> <file>...\n", argv[0]);
    return 2;
  }
  QList<QUrl> urls;
  for (int i = 3; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
  DragSource source(urls);
  source.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), 160, 90);
  source.show();
  QTimer::singleShot(0, &source, [] {
    std::printf("ready\n");
    std::fflush(stdout);
  });
  return app.exec();
}
