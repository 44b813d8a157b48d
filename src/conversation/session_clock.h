#pragma once

#include <string>

namespace ks {

// A new session id from the local clock, "YYYYMMDD-HHMMSS" (one-second resolution).
std::string NewSessionId();

// Now, in seconds since 1970-01-01 00:00 UTC, with the sub-second fraction.
double NowUnixSeconds();

}  // namespace ks
