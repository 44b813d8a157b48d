/*
 * Builds the figures line from whichever measurements a reply carries. Each helper turns one kind
 * of figure into text or reports that it has none, and the formatter joins the parts that exist,
 * so a missing value leaves no gap or stray separator. The helpers keep no state and only read the
 * reply.
 */
#include "conversation/usage_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace ks {
namespace {

std::string Printed(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Tenths of a second up to a minute, whole minutes and seconds beyond.
std::string Seconds(std::uint64_t ms) {
  if (ms < 60000) return Printed("%.1f 秒", static_cast<double>(ms) / 1000.0);
  // Integer division drops the rest of a second: 125900 ms gives 125 seconds, shown as 2 分 5 秒.
  const std::uint64_t seconds = ms / 1000;
  return std::to_string(seconds / 60) + " 分 " + std::to_string(seconds % 60) + " 秒";
}

std::size_t CodePoints(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes counts one per
  // character.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The model's own words: the program's error note below a failed reply is not counted.
std::size_t WrittenCharacters(const ChatMessage& reply) {
  // The offset is in bytes and is clamped to the text, so a stale or oversized value counts the
  // whole answer.
  const std::size_t answerEnd =
      reply.errorAt ? std::min<std::size_t>(*reply.errorAt, reply.text.size()) : reply.text.size();
  return CodePoints(reply.thinking) + CodePoints(reply.text.substr(0, answerEnd));
}

// Output per second over the time from the first token to the end; nothing when that time
// is unknown or zero.
std::optional<std::string> Speed(const ChatMessage& reply) {
  const ReplyUsage& u = reply.usage;
  // Requiring a later end also keeps the divisions below from a zero divisor.
  if (!u.firstTokenMs || !u.totalMs || *u.totalMs <= *u.firstTokenMs) return std::nullopt;
  const double seconds = static_cast<double>(*u.totalMs - *u.firstTokenMs) / 1000.0;
  // Reported tokens win over characters: 518 tokens between 800 ms and 12300 ms are 518 / 11.5,
  // shown as 45.0.
  if (u.completionTokens)
    return Printed("%.1f tokens/秒", static_cast<double>(*u.completionTokens) / seconds);
  const std::size_t characters = WrittenCharacters(reply);
  if (characters == 0) return std::nullopt;
  return Printed("%.1f 字/秒", static_cast<double>(characters) / seconds);
}

std::optional<std::string> TokenCounts(const ReplyUsage& u) {
  std::vector<std::string> counts;
  if (u.promptTokens) counts.push_back("输入 " + std::to_string(*u.promptTokens));
  if (u.completionTokens) counts.push_back("输出 " + std::to_string(*u.completionTokens));
  if (u.reasoningTokens) counts.push_back("思考 " + std::to_string(*u.reasoningTokens));
  // The total stands in only when no single count is known, so it never appears beside its parts.
  if (counts.empty()) {
    if (!u.totalTokens) return std::nullopt;
    return "共 " + std::to_string(*u.totalTokens) + " tokens";
  }
  std::string out;
  for (const std::string& count : counts) out += (out.empty() ? "" : " / ") + count;
  return out + " tokens";
}

}  // namespace

std::string FormatReplyFigures(const ChatMessage& reply) {
  const ReplyUsage& u = reply.usage;
  std::vector<std::string> parts;
  if (u.firstTokenMs) parts.push_back("首字 " + Seconds(*u.firstTokenMs));
  if (u.totalMs) parts.push_back("用时 " + Seconds(*u.totalMs));
  if (auto speed = Speed(reply)) parts.push_back(*speed);
  if (auto counts = TokenCounts(u)) parts.push_back(*counts);
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : " · ") + part;
  return out;
}

}  // namespace ks
