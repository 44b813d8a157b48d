#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A broken promise stops the run like a crash, so libFuzzer keeps the input that showed it.
#define KS_FUZZ_CHECK(cond, what)                              \
  do {                                                         \
    if (!(cond)) ::ks::fuzz::Fail((what), __FILE__, __LINE__); \
  } while (0)

namespace ks::fuzz {

[[noreturn]] void Fail(const char* what, const char* file, int line);

// A private folder under $TMPDIR made on first use and removed at exit; the same one for
// the whole run.
const std::string& ScratchDir();

// Empties `dir` (recursively), keeping the folder itself.
void ClearDir(const std::string& dir);

void WriteFileOrDie(const std::string& path, const std::uint8_t* data, std::size_t size);

// The environment the loaders read: no API key or address from the shell running the
// fuzzer, no start-up trace file, the data root inside ScratchDir().
void IsolateEnvironment();

bool IsValidUtf8(const std::string& s);

}  // namespace ks::fuzz
