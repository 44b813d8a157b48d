/*
 * Parses a text into a JSON document through nlohmann's SAX interface, so that nesting is checked
 * while the document is still being built. The parser sends its events to a wrapper that counts
 * the open containers and forwards to the library's own builder. The document is handed out only
 * when the parse and the builder both report success.
 */
#include "util/json_parse.h"

#include <cstddef>
#include <string>

namespace ks {

namespace {

using nlohmann::json;

// The parser's own document builder, with a depth gate in front of every container.
class DepthLimitedBuilder {
 public:
  explicit DepthLimitedBuilder(json& result) : builder_(result, /*allow_exceptions=*/false) {}

  bool null() { return builder_.null(); }
  bool boolean(bool v) { return builder_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return builder_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return builder_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const std::string& s) { return builder_.number_float(v, s); }
  bool string(std::string& v) { return builder_.string(v); }
  bool binary(json::binary_t& v) { return builder_.binary(v); }
  bool key(std::string& v) { return builder_.key(v); }
  bool start_object(std::size_t n) { return Enter() && builder_.start_object(n); }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t n) { return Enter() && builder_.start_array(n); }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
    return builder_.parse_error(position, token, e);
  }

  bool Failed() const { return tooDeep_ || builder_.is_errored(); }

 private:
  // The 64th open container still passes and the 65th fails, whose false makes the parser stop.
  // The end events take their level back, so siblings do not add up.
  bool Enter() {
    if (++depth_ <= kMaxJsonDepth) return true;
    tooDeep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<json> builder_;
  int depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

json ParseJsonDocument(std::string_view text) {
  // The builder fills this object in place, so a failed parse may leave part of a document here;
  // the failure path therefore returns a fresh value.
  json result;
  DepthLimitedBuilder builder(result);
  try {
    const bool ok = json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true,
                                    /*ignore_comments=*/false);
    if (ok && !builder.Failed()) return result;
  } catch (const json::exception&) {
    // Reported like any other unreadable text.
  }
  return json(json::value_t::discarded);
}

}  // namespace ks
