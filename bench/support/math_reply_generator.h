#pragma once

// A reply as a model writes one about mathematics: Chinese prose with inline formulas in
// most sentences, display formulas between paragraphs, lists of formulas and now and then
// a code span holding a dollar sign. The same size and seed always give the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ks::bench {

std::string GenerateMathReply(std::size_t bytes, std::uint64_t seed = 7);

}  // namespace ks::bench
