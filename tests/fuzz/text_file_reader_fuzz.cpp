// Any file offered as an attachment or opened in the notepad: reading never crashes; what is
// read is valid UTF-8 with line-feed line ends, a failure says why, UTF-8 text comes back
// unaltered, and bytes in memory decode as the file they came from.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "util/text.h"
#include "util/text_file_reader.h"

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
  // The first two bytes choose the attachment's read cap: none for a zero, else a few bytes
  // to a few KB. The notepad's rules read the same file whole.
  const std::uint64_t cap = (static_cast<std::uint64_t>(data[0]) << 8 | data[1]) % 12289;
  const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string path = ks::fuzz::ScratchDir() + "/attachment.txt";
  ks::fuzz::WriteFileOrDie(path, data + 2, size - 2);

  for (const ks::TextReadRules& rules : {ks::AttachmentTextRules(cap), ks::NotepadTextRules()}) {
    ks::TextFileContent read;
    read.text = "stale";
    read.encoding = ks::TextEncoding::Ansi;
    read.crlf = true;
    read.failure = ks::TextReadFailure::kOpen;
    const bool ok = ks::ReadTextFile(ks::Utf8ToWide(path), rules, read);
    KS_FUZZ_CHECK(ok == (read.failure == ks::TextReadFailure::kNone), "the result and the failure disagree");
    if (!ok) {
      KS_FUZZ_CHECK(read.text.empty(), "a refused file still gives text");
      KS_FUZZ_CHECK(!ks::TextReadFailureText(read.failure).empty(), "a refused file gives no reason");
    } else {
      KS_FUZZ_CHECK(!read.crlf || content.find("\r") != std::string::npos, "CR LF reported without a CR");
      KS_FUZZ_CHECK(ks::fuzz::IsValidUtf8(read.text), "text read from a file is not valid UTF-8");
      KS_FUZZ_CHECK(read.text.find('\r') == std::string::npos,
                    "text read from a file keeps a carriage return");
      const bool cut = rules.readCap > 0 && rules.readCap < content.size();
      std::string source;
      if (read.encoding == ks::TextEncoding::Utf8) source = content;
      if (read.encoding == ks::TextEncoding::Utf8Bom) source = content.substr(3);
      // Under the notepad's rules, broken UTF-8 that the legacy code page cannot read either
      // stays UTF-8 with replacement characters.
      const bool replaced =
          rules.undecodable == ks::UndecodableText::kUtf8WithReplacements && !ks::IsValidUtf8(source);
      if ((read.encoding == ks::TextEncoding::Utf8 || read.encoding == ks::TextEncoding::Utf8Bom) &&
          !replaced) {
        const std::string expected = NormalizedLineEnds(source);
        KS_FUZZ_CHECK(cut ? StartsWith(expected, read.text) : read.text == expected,
                      "UTF-8 text was altered on reading");
      }
    }
    // Bytes already in memory decode exactly as the file they came from.
    ks::TextFileContent decoded;
    const bool decodedOk = ks::DecodeTextBytes(content, rules, decoded);
    KS_FUZZ_CHECK(decodedOk == ok && decoded.failure == read.failure && decoded.text == read.text &&
                      decoded.encoding == read.encoding && decoded.crlf == read.crlf,
                  "decoding bytes differs from reading them from a file");
  }

  for (const bool bigEndian : {false, true}) {
    KS_FUZZ_CHECK(ks::fuzz::IsValidUtf8(ks::Utf16BytesToUtf8(content, bigEndian)),
                  "UTF-16 converts to invalid UTF-8");
  }
  return 0;
}
