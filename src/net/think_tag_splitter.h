#pragma once

#include <string>
#include <string_view>

namespace ks {

// Local models write their thinking into the answer itself, between "<think>" and
// "</think>" (or "<thinking>" and "</thinking>") at its very start; some chat templates
// open the tag in the prompt, so the reply holds only the closing one. This takes the
// content of a reply piece by piece, as it streams, and keeps the thinking apart from the
// answer. A tag may be cut between pieces at any byte: the few bytes that could still turn
// out to be one are held back until the next piece (or Finish) decides.
class ThinkTagSplitter {
 public:
  // What one piece of content gives.
  struct Parts {
    std::string thinking;
    std::string answer;
    // A closing tag came without an opening one: every answer text handed out by earlier
    // pieces was thinking after all and belongs before `thinking`.
    bool earlierAnswerIsThinking = false;
  };

  Parts Feed(std::string_view piece);
  // The content has ended: whatever was held back goes where it belongs.
  Parts Finish();

 private:
  enum class State {
    kLeading,        // only white space so far: an opening tag may still come
    kThinking,       // inside an opening tag's thinking, looking for its closing tag
    kUntagged,       // an answer without an opening tag: a lone closing tag may still come
    kAfterThinking,  // the thinking has closed: white space before the answer is dropped
    kAnswer,         // nothing more to look for
  };

  // Each takes the text gathered so far and either uses it up (handing it out or holding
  // it back) or leaves the rest for the state it moves on to.
  void FeedLeading(std::string& text);
  void FeedThinking(std::string& text, Parts& out);
  void FeedUntagged(std::string& text, Parts& out);
  // Hands out the untagged answer before `hold` and keeps the rest back.
  void HoldFrom(std::size_t hold, std::string& text, Parts& out);
  // The thinking's white space before its first word is dropped.
  void AppendThinking(std::string_view text, Parts& out);

  State state_ = State::kLeading;
  std::string held_;
  std::string_view closer_;  // the closing tag of the opening one found
  bool thinkingStarted_ = false;
};

}  // namespace ks
