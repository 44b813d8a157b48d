// A Qt generic plugin that the start-up benchmark loads into the unchanged program
// (QT_QPA_GENERIC_PLUGINS=ksstartupprobe). It watches every event the application delivers
// and writes two times on the monotonic clock to the file named by KS_STARTUP_PROBE_OUT:
//   shown — the main window is exposed by the platform (it is on screen from now on);
//   idle  — after that, a pass of the event loop delivered nothing else: a low-priority
//           event posted to the probe came back three times in a row with no other event
//           delivered in between (posted events, paints, layout requests, zero timers and
//           window-system events all count).
// A third line, "cpu", gives the GUI thread's processor time at idle (its work, without
// its waiting). With KS_STARTUP_PROBE_TRACE set, every event delivered until then follows
// as a line "# <ms> <event type> <receiver class> <object name>" (the gaps between them show
// where the GUI thread spent its start-up: a long gap before a paint, a second paint after
// the first), then the number of widgets and of those shown, and each hidden one.
// The program itself knows nothing about this.
#include <time.h>
#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The GUI thread's processor time so far: what it worked, without what it waited for.
double ThreadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool IsMainWindow(const QWindow* window) {
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowHandle() == window && w->inherits("QMainWindow")) return true;
  }
  return false;
}

class StartupProbe : public QObject {
 public:
  StartupProbe() : probeType_(static_cast<QEvent::Type>(QEvent::registerEventType())) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (done_) return false;
    if (watched == this && event->type() == probeType_) {
      OnProbe();
      return true;
    }
    ++delivered_;
    if (tracing_) {
      trace_.push_back(
          {NowMs(), event->type(), watched->metaObject()->className(), watched->objectName().toStdString()});
    }
    if (shownMs_ < 0 && event->type() == QEvent::Expose && watched->isWindowType()) {
      auto* window = static_cast<QWindow*>(watched);
      if (window->isExposed() && IsMainWindow(window)) {
        shownMs_ = NowMs();
        Post();
      }
    }
    return false;
  }

 private:
  void Post() {
    deliveredAtPost_ = delivered_;
    QCoreApplication::postEvent(this, new QEvent(probeType_), Qt::LowEventPriority);
  }

  void OnProbe() {
    clean_ = delivered_ == deliveredAtPost_ ? clean_ + 1 : 0;
    if (clean_ < 3) {
      Post();
      return;
    }
    done_ = true;
    const double idleMs = NowMs();
    if (const char* path = std::getenv("KS_STARTUP_PROBE_OUT")) {
      if (std::FILE* f = std::fopen(path, "w")) {
        std::fprintf(f, "shown %.3f\nidle %.3f\ncpu %.3f\n", shownMs_, idleMs, ThreadCpuMs());
        if (tracing_) {
          int visible = 0;
          const QWidgetList widgets = QApplication::allWidgets();
          for (const QWidget* w : widgets) visible += w->isVisible() ? 1 : 0;
          std::fprintf(f, "# widgets %lld visible %d\n", static_cast<long long>(widgets.size()), visible);
          for (const QWidget* w : widgets) {
            if (!w->isVisible()) {
              std::fprintf(f, "# hidden %s %s\n", w->metaObject()->className(),
                           w->objectName().toUtf8().constData());
            }
          }
        }
        for (const Traced& t : trace_) {
          std::fprintf(f, "# %.3f %d %s %s\n", t.ms, static_cast<int>(t.type), t.cls, t.name.c_str());
        }
        std::fclose(f);
      }
    }
  }

  struct Traced {
    double ms;
    QEvent::Type type;
    const char* cls;
    std::string name;
  };
  const bool tracing_ = std::getenv("KS_STARTUP_PROBE_TRACE") != nullptr;
  std::vector<Traced> trace_;
  const QEvent::Type probeType_;
  unsigned long long delivered_ = 0;
  unsigned long long deliveredAtPost_ = 0;
  int clean_ = 0;
  double shownMs_ = -1;
  bool done_ = false;
};

class StartupProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "startup_probe.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    return key.compare("ksstartupprobe", Qt::CaseInsensitive) == 0 ? new StartupProbe() : nullptr;
  }
};

}  // namespace

#include "startup_probe.moc"
