/*
 * Turns timing samples into order statistics, reads resident memory from the proc filesystem and
 * prints the results; the functions share no state.
 */
#include "bench_stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>

namespace ks::bench {

double Percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // Five samples at 0.5 give rank 3, index 2, the middle one; four give rank 2, the lower middle
  // value, not an average.
  const double rank = std::ceil(fraction * static_cast<double>(samples.size()));
  // Fraction 0 gives rank 0, which would wrap the unsigned index if one were subtracted.
  const std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return samples[std::min(index, samples.size() - 1)];
}

double Median(std::vector<double> samples) { return Percentile(std::move(samples), 0.5); }

double Mean(const std::vector<double>& samples) {
  if (samples.empty()) return 0;
  return std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
}

double Max(const std::vector<double>& samples) {
  return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
}

namespace {

double ResidentMiBFrom(const std::string& statusPath) {
  std::ifstream in(statusPath);
  std::string line;
  while (std::getline(in, line)) {
    // stod skips the padding and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;  // kB
  }
  // Reached also when the process is gone and its file cannot be opened.
  return -1;
}

}  // namespace

double ResidentMiB() { return ResidentMiBFrom("/proc/self/status"); }

double ResidentMiBOf(int pid) { return ResidentMiBFrom("/proc/" + std::to_string(pid) + "/status"); }

void PrintFigure(const std::string& key, double value) {
  std::printf("FIGURE %s %.3f\n", key.c_str(), value);
  // A piped stdout is block-buffered, so flushing delivers each figure at once.
  std::fflush(stdout);
}

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace ks::bench
