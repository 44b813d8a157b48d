#pragma once

#include <cstdint>
#include <optional>

namespace ks {

// The token counts a service reports for one reply (its "usage" object); a count it did not
// give stays empty.
struct TokenUsage {
  std::optional<std::uint64_t> promptTokens;
  std::optional<std::uint64_t> completionTokens;
  std::optional<std::uint64_t> totalTokens;
  std::optional<std::uint64_t> reasoningTokens;  // the part of completionTokens spent thinking

  bool operator==(const TokenUsage& o) const {
    return promptTokens == o.promptTokens && completionTokens == o.completionTokens &&
           totalTokens == o.totalTokens && reasoningTokens == o.reasoningTokens;
  }
  bool operator!=(const TokenUsage& o) const { return !(*this == o); }
};

}  // namespace ks
