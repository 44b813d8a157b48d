#pragma once

// For tests of code that must never wait on a FIFO: once the limit has passed, another
// thread opens the FIFO's writing end and closes it again, so code that wrongly blocks in
// an open or a read of it returns (with end of file) and the test fails instead of hanging.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ks::test {

class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::string fifo, std::chrono::milliseconds limit = std::chrono::seconds(5))
      : fifo_(std::move(fifo)), thread_([this, limit] { Watch(limit); }) {}
  ~FifoWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;

  // Whether something was still waiting on the FIFO when the limit passed.
  bool Fired() const { return fired_; }

 private:
  void Watch(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, limit, [this] { return stop_; })) return;
    // Without a reader the non-blocking open fails; keep trying until one shows up or the
    // test is over.
    while (!stop_) {
      const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        fired_ = true;
        ::close(fd);
        return;
      }
      wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; });
    }
  }

  std::string fifo_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace ks::test
