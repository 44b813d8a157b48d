/*
 * Reads the system clock in two forms: local calendar time as text for ids, and fractional seconds
 * for timestamps.
 */
#include "conversation/session_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace ks {

std::string NewSessionId() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

double NowUnixSeconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since).count();
}

}  // namespace ks
