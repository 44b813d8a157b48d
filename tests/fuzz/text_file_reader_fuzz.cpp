// Any file offered as an attachment: reading never crashes; what is read is valid UTF-8 with
// line-feed line ends, a failure says why, and UTF-8 text comes back unaltered.

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversation/text_file_reader.h"
#include "fuzz_support.h"
#include "util/text.h"

namespace {

std::string NormalizedLineEnds(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') {
      out += s[i];
    } else if (i + 1 == s.size() || s[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ks::fuzz::IsolateEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the read cap: none for a zero, else a few bytes to a few KB.
  const std::uint64_t cap = (static_cast<std::uint64_t>(data[0]) << 8 | data[1]) % 12289;
  const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string path = ks::fuzz::ScratchDir() + "/attachment.txt";
  ks::fuzz::WriteFileOrDie(path, data + 2, size - 2);

  std::string text = "stale";
  std::string error = "stale";
  ks::TextEncoding encoding = ks::TextEncoding::Ansi;
  bool crlf = true;
  const bool ok = ks::ReadTextFileLimited(ks::Utf8ToWide(path), cap, text, encoding, crlf, error);
  if (!ok) {
    KS_FUZZ_CHECK(text.empty(), "a refused file still gives text");
    KS_FUZZ_CHECK(!error.empty() && error != "stale", "a refused file gives no reason");
  } else {
    KS_FUZZ_CHECK(error.empty(), "a file read fine still gives an error");
    KS_FUZZ_CHECK(ks::fuzz::IsValidUtf8(text), "text read from a file is not valid UTF-8");
    KS_FUZZ_CHECK(text.find('\r') == std::string::npos, "text read from a file keeps a carriage return");
    const bool cut = cap > 0 && cap < content.size();
    std::string source;
    if (encoding == ks::TextEncoding::Utf8) source = content;
    if (encoding == ks::TextEncoding::Utf8Bom) source = content.substr(3);
    if (encoding == ks::TextEncoding::Utf8 || encoding == ks::TextEncoding::Utf8Bom) {
      const std::string expected = NormalizedLineEnds(source);
      KS_FUZZ_CHECK(cut ? StartsWith(expected, text) : text == expected, "UTF-8 text was altered on reading");
    }
  }

  for (const bool bigEndian : {false, true}) {
    KS_FUZZ_CHECK(ks::fuzz::IsValidUtf8(ks::Utf16BytesToUtf8(content, bigEndian)),
                  "UTF-16 converts to invalid UTF-8");
  }
  return 0;
}
