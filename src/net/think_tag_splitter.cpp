#include "net/think_tag_splitter.h"

#include <cstring>
#include <utility>

namespace ks {

namespace {

constexpr std::string_view kOpenThink = "<think>";
constexpr std::string_view kOpenThinking = "<thinking>";
constexpr std::string_view kCloseThink = "</think>";
constexpr std::string_view kCloseThinking = "</thinking>";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsWith(std::string_view text, std::string_view tag) { return text.substr(0, tag.size()) == tag; }

// `rest` runs to the end of what has arrived and may still grow into `tag`.
bool CouldBecome(std::string_view rest, std::string_view tag) {
  return rest.size() < tag.size() && tag.substr(0, rest.size()) == rest;
}

std::size_t EndWithoutSpace(std::string_view text, std::size_t end) {
  while (end > 0 && IsSpace(text[end - 1])) --end;
  return end;
}

}  // namespace

ThinkTagSplitter::Parts ThinkTagSplitter::Feed(std::string_view piece) {
  Parts out;
  // Nearly every piece of a long answer takes one of these two ways.
  if (state_ == State::kAnswer) {
    out.answer.assign(piece);
    return out;
  }
  if (state_ == State::kUntagged && held_.empty() && !piece.empty() && !IsSpace(piece.back()) &&
      std::memchr(piece.data(), '<', piece.size()) == nullptr) {
    out.answer.assign(piece);
    return out;
  }
  std::string text = std::move(held_);
  held_.clear();
  text.append(piece);
  // Every step either uses up the text (handing it out or holding it back) or moves on to
  // a later state, so this ends.
  while (!text.empty()) {
    switch (state_) {
      case State::kLeading: FeedLeading(text); break;
      case State::kThinking: FeedThinking(text, out); break;
      case State::kUntagged: FeedUntagged(text, out); break;
      case State::kAfterThinking: {
        std::size_t start = 0;
        while (start < text.size() && IsSpace(text[start])) ++start;
        text.erase(0, start);
        if (!text.empty()) state_ = State::kAnswer;
        break;
      }
      case State::kAnswer:
        out.answer += text;
        text.clear();
        break;
    }
  }
  return out;
}

ThinkTagSplitter::Parts ThinkTagSplitter::Finish() {
  Parts out;
  std::string rest = std::move(held_);
  held_.clear();
  switch (state_) {
    case State::kLeading:
    case State::kUntagged: out.answer = std::move(rest); break;
    case State::kThinking:
      rest.resize(EndWithoutSpace(rest, rest.size()));
      AppendThinking(rest, out);
      break;
    case State::kAfterThinking:
    case State::kAnswer: break;
  }
  state_ = State::kAnswer;
  return out;
}

void ThinkTagSplitter::FeedLeading(std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && IsSpace(text[start])) ++start;
  const std::string_view rest = std::string_view(text).substr(start);
  if (StartsWith(rest, kOpenThink) || StartsWith(rest, kOpenThinking)) {
    const bool longForm = StartsWith(rest, kOpenThinking);
    closer_ = longForm ? kCloseThinking : kCloseThink;
    text.erase(0, start + (longForm ? kOpenThinking : kOpenThink).size());
    state_ = State::kThinking;
    return;
  }
  if (rest.empty() || CouldBecome(rest, kOpenThink) || CouldBecome(rest, kOpenThinking)) {
    held_ = std::move(text);
    text.clear();
    return;
  }
  state_ = State::kUntagged;  // the white space before it is part of the answer
}

void ThinkTagSplitter::FeedThinking(std::string& text, Parts& out) {
  const std::size_t close = text.find(closer_);
  if (close != std::string::npos) {
    AppendThinking(std::string_view(text).substr(0, EndWithoutSpace(text, close)), out);
    text.erase(0, close + closer_.size());
    state_ = State::kAfterThinking;
    return;
  }
  // The start of a closing tag, and the white space before it (the thinking's last line
  // feeds are no part of it), wait for the next piece.
  std::size_t hold = text.size();
  const std::size_t from = text.size() >= closer_.size() ? text.size() - closer_.size() + 1 : 0;
  for (std::size_t at = from; at < text.size(); ++at) {
    if (CouldBecome(std::string_view(text).substr(at), closer_)) {
      hold = at;
      break;
    }
  }
  hold = EndWithoutSpace(text, hold);
  AppendThinking(std::string_view(text).substr(0, hold), out);
  held_ = text.substr(hold);
  text.clear();
}

void ThinkTagSplitter::FeedUntagged(std::string& text, Parts& out) {
  const std::string_view all(text);
  for (std::size_t at = all.find('<'); at != std::string_view::npos; at = all.find('<', at + 1)) {
    const std::string_view rest = all.substr(at);
    if (StartsWith(rest, kCloseThink)) {
      out.earlierAnswerIsThinking = true;
      // Kept whole: it continues the text handed out before.
      thinkingStarted_ = true;
      AppendThinking(all.substr(0, EndWithoutSpace(all, at)), out);
      text.erase(0, at + kCloseThink.size());
      state_ = State::kAfterThinking;
      return;
    }
    // An opening tag inside the answer: a closing one after it closes that, and is no
    // sign that the answer was thinking.
    if (StartsWith(rest, kOpenThink) || StartsWith(rest, kOpenThinking)) {
      state_ = State::kAnswer;
      return;
    }
    if (CouldBecome(rest, kCloseThink) || CouldBecome(rest, kOpenThink) || CouldBecome(rest, kOpenThinking)) {
      HoldFrom(EndWithoutSpace(all, at), text, out);
      return;
    }
  }
  HoldFrom(EndWithoutSpace(all, all.size()), text, out);
}

// The white space at the end waits too: should a lone closing tag follow, it would be the
// thinking's last line feeds, which are no part of it.
void ThinkTagSplitter::HoldFrom(std::size_t hold, std::string& text, Parts& out) {
  out.answer.append(text, 0, hold);
  held_.assign(text, hold, std::string::npos);
  text.clear();
}

void ThinkTagSplitter::AppendThinking(std::string_view text, Parts& out) {
  if (!thinkingStarted_) {
    std::size_t start = 0;
    while (start < text.size() && IsSpace(text[start])) ++start;
    text.remove_prefix(start);
    if (text.empty()) return;
    thinkingStarted_ = true;
  }
  out.thinking.append(text);
}

}  // namespace ks
