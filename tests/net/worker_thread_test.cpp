#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/worker_thread.h"

namespace ks {
namespace {

using std::chrono::milliseconds;

// A job that runs until it is asked to stop, counting how often it ran.
auto UntilStopped(WorkerThread& worker, std::atomic<int>& runs) {
  return [&worker, &runs] {
    ++runs;
    while (!worker.StopRequested()) std::this_thread::sleep_for(milliseconds(1));
  };
}

TEST(WorkerThread, RunsOneJobAtATimeAndClearsTheFlagForTheNext) {
  WorkerThread worker;
  EXPECT_FALSE(worker.IsRunning());
  std::atomic<int> runs{0};
  worker.Start(UntilStopped(worker, runs));
  EXPECT_TRUE(worker.IsRunning());
  // The second start stops and joins the first job; the new one must not see its stop.
  worker.Start(UntilStopped(worker, runs));
  for (int i = 0; i < 2000 && runs.load() < 2; ++i) std::this_thread::sleep_for(milliseconds(1));
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_TRUE(worker.IsRunning()) << "a fresh job starts with the flag down";
  EXPECT_EQ(runs.load(), 2);
  worker.Stop();
  EXPECT_FALSE(worker.IsRunning());
  worker.Stop();  // twice is fine
}

TEST(WorkerThread, IsNoLongerRunningOnceTheJobReturns) {
  WorkerThread worker;
  worker.Start([] {});
  for (int i = 0; i < 2000 && worker.IsRunning(); ++i) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_FALSE(worker.StopRequested()) << "ending by itself is no stop";
}

TEST(WorkerThread, TheJobMayRaiseTheFlagToEndItsOwnExchange) {
  WorkerThread worker;
  std::atomic<bool> sawStop{false};
  worker.Start([&] {
    worker.RequestStop();
    sawStop = worker.StopFlag().load();
  });
  worker.Stop();
  EXPECT_TRUE(sawStop.load());
}

TEST(WorkerThread, TheDestructorStopsAndJoinsARunningJob) {
  std::atomic<int> runs{0};
  std::atomic<bool> finished{false};
  {
    WorkerThread worker;
    worker.Start([&] {
      UntilStopped(worker, runs)();
      finished = true;
    });
  }
  EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace ks
