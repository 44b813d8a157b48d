// B4: start-up of the real executable with a data folder of 2,000 sessions (200 with a
// 300 KB picture). Each run starts the unchanged program as a new process and measures,
// on the monotonic clock, from just before the process is spawned until
//   shown — the platform exposes the main window, and
//   idle  — the event loop has nothing left to do after that;
// then, --settle-ms later (work the program left for after its first paint has been done
// by then), reads the process's resident memory (VmRSS) and ends it. The two
// times come from a Qt generic plugin loaded into the program through Qt's own
// QT_QPA_GENERIC_PLUGINS (startup_probe.cpp); the program has no benchmark switch.
// One warm-up start (a user who has started the program before), then --runs starts.
// With --bare=<exe>, each start of the program is followed by one of that bare Qt window
// (bare_window.cpp) under the same environment, and the ratios of each pair (program over
// bare window, both started under the same load) are reported too: their median is the
// figure, so a machine busy with other work slows both sides of a pair alike.
// Two more starts follow in each set, to tell what the ratios are made of: the bare window
// showing a line of Chinese (--chinese: what the CJK faces cost any Chinese window) and the
// program with an empty data folder (what the 2,000 sessions add), and the bare window
// showing the texts of the program's first window in its faces and sizes (--program-text:
// what that much text costs any window, without the program's look or work). Their ratios
// to the bare window of the same set are printed beside the figures, never instead of them.
//
// Options: --exe=<kestrane> --plugins=<folder holding generic/> --runs=5 --sessions=2000
//          --with-image=200 --timeout-ms=20000 --settle-ms=1000 --bare=<ks_bare_window>
// The platform is whatever QT_QPA_PLATFORM (and DISPLAY) say; scripts/bench uses a private
// Xvfb display with the xcb platform.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "session_fixtures.h"

extern char** environ;

namespace ks::bench {
namespace {

std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
  }
  return fallback;
}

struct Start {
  bool ok = false;
  double shownMs = 0;
  double idleMs = 0;
  double residentMiB = 0;
};

bool ReadProbe(const std::string& path, double& shown, double& idle) {
  std::ifstream in(path);
  std::string key;
  double value = 0;
  int got = 0;
  while (in >> key >> value) {
    if (key == "shown") shown = value, got |= 1;
    if (key == "idle") idle = value, got |= 2;
  }
  return got == 3;
}

Start StartOnce(const std::string& exe, const std::vector<std::string>& env, const std::string& outPath,
                int timeoutMs, int settleMs, const char* argument = nullptr) {
  Start result;
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* args[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(argument), nullptr};
  ::unlink(outPath.c_str());

  pid_t pid = 0;
  const double spawned = NowMs();
  if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, args, envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", exe.c_str());
    return result;
  }
  double shown = 0, idle = 0;
  while (NowMs() - spawned < timeoutMs) {
    if (ReadProbe(outPath, shown, idle)) {
      result.ok = true;
      break;
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "the program ended before it was idle\n");
      return result;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (result.ok) {
    result.shownMs = shown - spawned;
    result.idleMs = idle - spawned;
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    result.residentMiB = ResidentMiBOf(pid);
  } else {
    std::fprintf(stderr, "no idle report within %d ms\n", timeoutMs);
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return result;
}

int Run(int argc, char** argv) {
  const std::string exe = Option(argc, argv, "exe", "");
  const std::string plugins = Option(argc, argv, "plugins", "");
  const std::string bare = Option(argc, argv, "bare", "");
  const int runs = std::max(1, std::atoi(Option(argc, argv, "runs", "5").c_str()));
  const int timeoutMs = std::atoi(Option(argc, argv, "timeout-ms", "20000").c_str());
  const int settleMs = std::atoi(Option(argc, argv, "settle-ms", "1000").c_str());
  SessionFolderShape shape;
  shape.sessions = std::atoi(Option(argc, argv, "sessions", "2000").c_str());
  shape.withImage = std::atoi(Option(argc, argv, "with-image", "200").c_str());
  if (exe.empty() || plugins.empty()) {
    std::fprintf(stderr, "usage: ks_bench_startup --exe=<kestrane> --plugins=<folder>\n");
    return 2;
  }

  ScratchDir data("ks-bench-startup");
  const std::size_t bytes = WriteSessionFolder(data.Path() + "/Kestrane/chats", shape);
  const std::string runtime = data.Path() + "/runtime";
  MakeDirs(runtime);
  ::chmod(runtime.c_str(), 0700);
  const std::string outPath = data.Path() + "/probe.txt";

  // The caller's environment, with the variables set below taken out.
  const auto overridden = [](const std::string& entry) {
    for (const char* name : {"XDG_DATA_HOME=", "XDG_RUNTIME_DIR=", "QT_PLUGIN_PATH=",
                             "QT_QPA_GENERIC_PLUGINS=", "KS_STARTUP_PROBE_OUT="}) {
      if (entry.rfind(name, 0) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> common;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) common.push_back(*e);
  }
  common.push_back("XDG_RUNTIME_DIR=" + runtime);
  common.push_back("QT_PLUGIN_PATH=" + plugins);
  common.push_back("QT_QPA_GENERIC_PLUGINS=ksstartupprobe");
  common.push_back("KS_STARTUP_PROBE_OUT=" + outPath);
  std::vector<std::string> env = common;
  env.push_back("XDG_DATA_HOME=" + data.Path());
  ScratchDir emptyData("ks-bench-startup-empty");
  std::vector<std::string> emptyEnv = common;
  emptyEnv.push_back("XDG_DATA_HOME=" + emptyData.Path());

  std::printf("data folder: %d sessions, %.1f MiB\n", shape.sessions,
              static_cast<double>(bytes) / (1024.0 * 1024.0));
  std::vector<double> shown, idle, resident, bareIdle, bareResident, idleRatio, residentRatio;
  // The attribution starts: Chinese bare window and empty data folder, each over the bare window.
  std::vector<double> cjkIdle, cjkResident, cjkIdleRatio, cjkResidentRatio;
  std::vector<double> emptyIdle, emptyResident, emptyIdleRatio, emptyResidentRatio;
  std::vector<double> textIdle, textResident, textIdleRatio, textResidentRatio;
  for (int i = 0; i <= runs; ++i) {
    const Start s = StartOnce(exe, env, outPath, timeoutMs, settleMs);
    if (!s.ok) return 1;
    std::printf("%s: shown %.1f ms, idle %.1f ms, resident %.1f MiB\n", i == 0 ? "warm-up" : "start",
                s.shownMs, s.idleMs, s.residentMiB);
    Start b, cjk, empty, text;
    if (!bare.empty()) {
      b = StartOnce(bare, env, outPath, timeoutMs, settleMs);
      if (!b.ok) return 1;
      std::printf("  bare window: shown %.1f ms, idle %.1f ms, resident %.1f MiB\n", b.shownMs, b.idleMs,
                  b.residentMiB);
      cjk = StartOnce(bare, env, outPath, timeoutMs, settleMs, "--chinese");
      if (!cjk.ok) return 1;
      std::printf("  bare window with Chinese: shown %.1f ms, idle %.1f ms, resident %.1f MiB\n", cjk.shownMs,
                  cjk.idleMs, cjk.residentMiB);
      empty = StartOnce(exe, emptyEnv, outPath, timeoutMs, settleMs);
      if (!empty.ok) return 1;
      std::printf("  program, empty data folder: shown %.1f ms, idle %.1f ms, resident %.1f MiB\n",
                  empty.shownMs, empty.idleMs, empty.residentMiB);
      text = StartOnce(bare, env, outPath, timeoutMs, settleMs, "--program-text");
      if (!text.ok) return 1;
      std::printf("  bare window with the program's text: shown %.1f ms, idle %.1f ms, resident %.1f MiB\n",
                  text.shownMs, text.idleMs, text.residentMiB);
    }
    if (i == 0) continue;
    shown.push_back(s.shownMs);
    idle.push_back(s.idleMs);
    resident.push_back(s.residentMiB);
    if (bare.empty()) continue;
    bareIdle.push_back(b.idleMs);
    bareResident.push_back(b.residentMiB);
    idleRatio.push_back(s.idleMs / b.idleMs);
    residentRatio.push_back(s.residentMiB / b.residentMiB);
    cjkIdle.push_back(cjk.idleMs);
    cjkResident.push_back(cjk.residentMiB);
    cjkIdleRatio.push_back(cjk.idleMs / b.idleMs);
    cjkResidentRatio.push_back(cjk.residentMiB / b.residentMiB);
    emptyIdle.push_back(empty.idleMs);
    emptyResident.push_back(empty.residentMiB);
    emptyIdleRatio.push_back(empty.idleMs / b.idleMs);
    emptyResidentRatio.push_back(empty.residentMiB / b.residentMiB);
    textIdle.push_back(text.idleMs);
    textResident.push_back(text.residentMiB);
    textIdleRatio.push_back(text.idleMs / b.idleMs);
    textResidentRatio.push_back(text.residentMiB / b.residentMiB);
  }
  PrintFigure("b4_shown_ms", Median(shown));
  PrintFigure("b4_idle_ms", Median(idle));
  PrintFigure("b4_rss_mb", Median(resident));
  if (!bare.empty()) {
    PrintFigure("b4r_bare_idle_ms", Median(bareIdle));
    PrintFigure("b4r_bare_rss_mb", Median(bareResident));
    PrintFigure("b4r_idle_ratio", Median(idleRatio));
    PrintFigure("b4r_rss_ratio", Median(residentRatio));
    PrintFigure("b4r_cjk_idle_ms", Median(cjkIdle));
    PrintFigure("b4r_cjk_rss_mb", Median(cjkResident));
    PrintFigure("b4r_cjk_idle_ratio", Median(cjkIdleRatio));
    PrintFigure("b4r_cjk_rss_ratio", Median(cjkResidentRatio));
    PrintFigure("b4r_empty_idle_ms", Median(emptyIdle));
    PrintFigure("b4r_empty_rss_mb", Median(emptyResident));
    PrintFigure("b4r_empty_idle_ratio", Median(emptyIdleRatio));
    PrintFigure("b4r_empty_rss_ratio", Median(emptyResidentRatio));
    PrintFigure("b4r_text_idle_ms", Median(textIdle));
    PrintFigure("b4r_text_rss_mb", Median(textResident));
    PrintFigure("b4r_text_idle_ratio", Median(textIdleRatio));
    PrintFigure("b4r_text_rss_ratio", Median(textResidentRatio));
  }
  return 0;
}

}  // namespace
}  // namespace ks::bench

int main(int argc, char** argv) { return ks::bench::Run(argc, argv); }
