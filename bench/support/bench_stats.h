#pragma once

// Small helpers the benchmark programs share: order statistics and the figures they print.

#include <cstdint>
#include <string>
#include <vector>

namespace ks::bench {

// The value at `fraction` (0..1) of the sorted samples, nearest rank; 0 for no samples.
double Percentile(std::vector<double> samples, double fraction);
double Median(std::vector<double> samples);
double Mean(const std::vector<double>& samples);
double Max(const std::vector<double>& samples);

// Resident memory of this process (VmRSS) or of another one, in MiB; -1 when unknown.
double ResidentMiB();
double ResidentMiBOf(int pid);

// Prints one figure as the line "FIGURE <key> <value>", the form scripts/bench collects.
void PrintFigure(const std::string& key, double value);

// Milliseconds on the monotonic clock (the same clock in every process).
double NowMs();

}  // namespace ks::bench
