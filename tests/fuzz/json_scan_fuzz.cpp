// The scanner against the full parser: whatever the scanner reads to the end must be text
// the parser accepts, with the same strings and numbers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "util/json_scan.h"

namespace {

using nlohmann::json;

// The scanner never recurses; this reader of its answers does, so it gives up early.
constexpr int kMaxDepth = 200;

// One value through the scanner's public calls, as a document; false when the scanner
// declines. Numbers come out as doubles, the only form the scanner gives them in.
bool ScanValue(ks::JsonScanner& s, json& out, int depth) {
  if (depth > kMaxDepth) return false;
  switch (s.Peek()) {
    case '{': {
      s.Consume('{');
      out = json::object();
      if (s.Consume('}')) return true;
      do {
        std::string key;
        if (!s.String(&key) || !s.Consume(':')) return false;
        json value;
        if (!ScanValue(s, value, depth + 1)) return false;
        out[key] = std::move(value);  // a repeated key keeps the last value, as the parser does
      } while (s.Consume(','));
      return s.Consume('}');
    }
    case '[': {
      s.Consume('[');
      out = json::array();
      if (s.Consume(']')) return true;
      do {
        json value;
        if (!ScanValue(s, value, depth + 1)) return false;
        out.push_back(std::move(value));
      } while (s.Consume(','));
      return s.Consume(']');
    }
    case '"': {
      std::string text;
      if (!s.String(&text)) return false;
      out = std::move(text);
      return true;
    }
    case 't': out = true; return s.SkipValue();
    case 'f': out = false; return s.SkipValue();
    case 'n': out = nullptr; return s.SkipValue();
    default: {
      double d = 0;
      if (!s.Number(&d)) return false;
      out = d;
      return true;
    }
  }
}

bool SameValue(const json& scanned, const json& parsed) {
  if (scanned.is_number()) return parsed.is_number() && scanned.get<double>() == parsed.get<double>();
  if (scanned.type() != parsed.type()) return false;
  if (scanned.is_object()) {
    if (scanned.size() != parsed.size()) return false;
    for (auto it = scanned.begin(); it != scanned.end(); ++it) {
      const auto other = parsed.find(it.key());
      if (other == parsed.end() || !SameValue(it.value(), *other)) return false;
    }
    return true;
  }
  if (scanned.is_array()) {
    if (scanned.size() != parsed.size()) return false;
    for (std::size_t i = 0; i < scanned.size(); ++i) {
      if (!SameValue(scanned[i], parsed[i])) return false;
    }
    return true;
  }
  return scanned == parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);

  ks::JsonScanner skipper(text);
  if (skipper.SkipValue() && skipper.AtEnd()) {
    KS_FUZZ_CHECK(!parsed.is_discarded(), "SkipValue read to the end of text the parser refuses");
  }

  ks::JsonScanner reader(text);
  json scanned;
  if (ScanValue(reader, scanned, 0) && reader.AtEnd()) {
    KS_FUZZ_CHECK(!parsed.is_discarded(), "the scanner read to the end of text the parser refuses");
    KS_FUZZ_CHECK(SameValue(scanned, parsed), "the scanner and the parser read different values");
  }
  return 0;
}
