#pragma once

// Shortens how long an exchange waits on a silent service, for the life of one test.

#include <chrono>

#include "net/http.h"

namespace ks::test {

class ScopedAnswerWaitLimit {
 public:
  explicit ScopedAnswerWaitLimit(std::chrono::milliseconds limit) : saved_(AnswerWaitLimit()) {
    SetAnswerWaitLimit(limit);
  }
  ~ScopedAnswerWaitLimit() { SetAnswerWaitLimit(saved_); }
  ScopedAnswerWaitLimit(const ScopedAnswerWaitLimit&) = delete;
  ScopedAnswerWaitLimit& operator=(const ScopedAnswerWaitLimit&) = delete;

 private:
  std::chrono::milliseconds saved_;
};

}  // namespace ks::test
