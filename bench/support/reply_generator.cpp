/*
 * Produces benchmark text from a seeded number sequence: Markdown replies, short questions and a
 * chat event stream. GenerateReply makes the code blocks and tables first, measures and shuffles
 * them, then has AppendProse fill the gaps with sentences until the requested size is reached.
 * RecordedEventStream takes finished text and cuts it into JSON chunks. Within a call the helpers
 * draw from a single Rng passed by reference, so the order and number of draws are part of the
 * output: one extra draw shifts what follows.
 */
#include "reply_generator.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace ks::bench {

// The state moves only by adding an odd constant, so with unsigned wraparound it passes through
// all 2^64 values before repeating. The mixing works on a copy and is not fed back into the state.
std::uint64_t Rng::Next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// An empty or one-value range returns lo without drawing, so it leaves the sequence where it was.
// Otherwise one draw is reduced modulo the span: Between(2, 5) has span 4, the remainder is 0 to 3
// and the result 2 to 5. hi - lo is computed as int and must fit in one.
int Rng::Between(int lo, int hi) {
  if (hi <= lo) return lo;
  const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
  return lo + static_cast<int>(Next() % span);
}

namespace {

// N must be at least 1. The returned view points at a string literal, so it stays valid after the
// call.
template <std::size_t N>
std::string_view Pick(Rng& rng, const std::array<std::string_view, N>& items) {
  return items[static_cast<std::size_t>(rng.Between(0, static_cast<int>(N) - 1))];
}

// The length of a word array enters the modulo in Between, so adding, removing or moving entries
// here or below changes the text that existing seeds give.
constexpr std::array<std::string_view, 12> kZhSubjects = {"这个函数", "缓存层",     "渲染线程", "会话文件",
                                                          "解析器",   "我们的方案", "事件循环", "这段代码",
                                                          "网络请求", "布局系统",   "配置项",   "索引"};
constexpr std::array<std::string_view, 12> kZhVerbs = {
    "会先检查",   "负责处理",   "可以避免", "需要重新计算", "只在必要时更新", "把结果写入",
    "按顺序读取", "在后台合并", "直接复用", "延迟加载",     "逐行比较",       "统一管理"};
constexpr std::array<std::string_view, 12> kZhObjects = {
    "输入的文本",     "每一个代码块", "表格的行", "旧的状态", "文件的修改时间", "内存中的副本",
    "用户看到的内容", "所有的回调",   "滚动位置", "字符编码", "错误信息",       "最后一段"};
constexpr std::array<std::string_view, 8> kZhTails = {
    "，这样可以减少不必要的工作。", "，因此整体延迟明显下降。",
    "，但要注意边界情况。",         "。",
    "，同时保持结果完全一致。",     "，否则界面会出现卡顿。",
    "，测试也覆盖了这一点。",       "，性能差距大约是十倍。"};
constexpr std::array<std::string_view, 12> kEnSubjects = {
    "The parser",        "Each block",      "The cache",       "A streamed reply",
    "The layout",        "This loop",       "The event queue", "Our widget",
    "The session store", "The highlighter", "Every tick",      "The final render"};
constexpr std::array<std::string_view, 12> kEnVerbs = {"only touches", "rebuilds",   "keeps",     "skips",
                                                       "measures",     "appends to", "re-reads",  "compares",
                                                       "reuses",       "splits",     "validates", "caches"};
constexpr std::array<std::string_view, 12> kEnObjects = {
    "the changed lines",      "the whole document", "the last block",      "every code fence",
    "the table rows",         "the visible area",   "the UTF-8 bytes",     "the pending text",
    "the file size and time", "its own copy",       "the scroll position", "a few widgets"};
constexpr std::array<std::string_view, 6> kEnTails = {".",
                                                      " without any visible change.",
                                                      ", which keeps the frame time low.",
                                                      " before the next frame.",
                                                      ", so nothing is parsed twice.",
                                                      " on the GUI thread."};
constexpr std::array<std::string_view, 8> kInlineCode = {"SetText",  "std::vector<int>", "O(n log n)",
                                                         "mtime",    "QTextDocument",    "fn main()",
                                                         "SELECT *", "async/await"};
constexpr std::array<std::string_view, 6> kHeadings = {"## 实现思路",  "### 性能对比", "## Step by step",
                                                       "### 注意事项", "## 总结",      "### Example"};

// One sentence, Chinese or English, with a little inline Markdown now and then.
void AppendSentence(std::string& out, Rng& rng) {
  // The language is settled once and reused for each part, so a sentence does not mix word lists.
  // Subject and object are drawn before the verb because the markup wraps them first; the text
  // itself runs subject, verb, object.
  const bool zh = rng.Chance(55);
  std::string subject(zh ? Pick(rng, kZhSubjects) : Pick(rng, kEnSubjects));
  std::string object(zh ? Pick(rng, kZhObjects) : Pick(rng, kEnObjects));
  // At most one kind of markup is used per sentence: values 0 to 3 each select one and 4 to 9, six
  // in ten, leave it plain.
  const int markup = rng.Between(0, 9);
  if (markup == 0) subject = "**" + subject + "**";
  if (markup == 1) object = "*" + object + "*";
  if (markup == 2)
    object +=
        std::string(zh ? "（" : " (") + "`" + std::string(Pick(rng, kInlineCode)) + "`" + (zh ? "）" : ")");
  if (markup == 3) {
    object = "[" + object + "](https://example.com/docs/" + std::to_string(rng.Between(1, 999)) + ")";
  }
  out += subject;
  if (!zh) out += ' ';
  out += zh ? Pick(rng, kZhVerbs) : Pick(rng, kEnVerbs);
  if (!zh) out += ' ';
  out += object;
  out += zh ? Pick(rng, kZhTails) : Pick(rng, kEnTails);
  // Chinese sentences follow each other directly, while English ones need the space before the
  // next. GenerateQuestion strips it from the end of its text.
  if (!zh) out += ' ';
}

// Paragraphs, headings and short lists until `out` has grown by `budget` bytes.
void AppendProse(std::string& out, Rng& rng, std::size_t budget) {
  // The goal is an absolute size because `out` usually holds earlier pieces already. A budget of 0
  // appends nothing.
  const std::size_t goal = out.size() + budget;
  while (out.size() < goal) {
    const int kind = rng.Between(0, 9);
    if (kind == 0) {
      out += Pick(rng, kHeadings);
      out += "\n\n";
    } else if (kind == 1) {
      const int items = rng.Between(2, 5);
      // The goal is tested before each sentence, so the overshoot stays within about one sentence.
      // The first item is certain to be written, since the outer loop has just made the same test.
      for (int i = 0; i < items && out.size() < goal; ++i) {
        // The marker is drawn per item, so bullets and numbers can mix in one list; a number
        // follows the item's position, not the count of numbered items.
        out += rng.Chance(50) ? "- " : std::to_string(i + 1) + ". ";
        AppendSentence(out, rng);
        out += '\n';
      }
      out += '\n';
    } else {
      const int sentences = rng.Between(2, 6);
      for (int i = 0; i < sentences && out.size() < goal; ++i) AppendSentence(out, rng);
      out += "\n\n";
    }
  }
}

// The order here is the order in which CodeBlock rotates. A new language also needs a branch in
// CodeLine, where an unmatched name falls through to the SQL lines.
constexpr std::array<std::string_view, 6> kLanguages = {"cpp", "python", "javascript", "rust", "go", "sql"};

std::string Ident(Rng& rng) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "count", "items", "buffer", "result", "width", "offset", "session", "block", "line", "total"};
  return std::string(Pick(rng, kNames)) + std::to_string(rng.Between(0, 99));
}

// Names, number and form are drawn before the language is looked at, so a line uses six draws
// whichever branch runs. Lines are picked independently of each other: braces need not balance and
// the code is not meant to compile. depth must not be negative, as it is cast to an unsigned
// length.
std::string CodeLine(std::string_view lang, Rng& rng, int depth) {
  const std::string pad(static_cast<std::size_t>(depth) * (lang == "go" ? 1 : 4), lang == "go" ? '\t' : ' ');
  const std::string a = Ident(rng), b = Ident(rng);
  const int n = rng.Between(0, 4096);
  const int form = rng.Between(0, 5);
  if (lang == "cpp") {
    switch (form) {
      case 0: return pad + "for (size_t i = 0; i < " + a + ".size(); ++i) {";
      case 1: return pad + "// 合并相邻的块，保持顺序 " + std::to_string(n);
      case 2:
        return pad + "const auto " + a + " = std::make_unique<Node>(" + b + ", " + std::to_string(n) + ");";
      case 3: return pad + "if (" + a + " > " + std::to_string(n) + ") return \"" + b + "\";";
      case 4: return pad + b + ".push_back(" + a + " * 0x" + std::to_string(n % 255) + ");";
      default: return pad + "}";
    }
  }
  if (lang == "python") {
    switch (form) {
      case 0: return pad + "for " + a + " in range(" + std::to_string(n) + "):";
      case 1: return pad + "# 按修改时间排序 " + std::to_string(n);
      case 2: return pad + a + " = {\"" + b + "\": " + std::to_string(n) + ", 'ok': True}";
      case 3: return pad + "if " + a + " is None and " + b + " > " + std::to_string(n) + ":";
      case 4: return pad + "return sorted(" + a + ", key=lambda x: x." + b + ")";
      default: return pad + "print(f\"{" + a + "} -> {" + b + "}\")";
    }
  }
  if (lang == "javascript") {
    switch (form) {
      // The single backticks of the template literal cannot close the surrounding fence, which
      // takes a line of three.
      case 0: return pad + "const " + a + " = await fetch(`/api/" + b + "/" + std::to_string(n) + "`);";
      case 1: return pad + "// 只在可见时渲染 " + std::to_string(n);
      case 2: return pad + "if (" + a + ".length > " + std::to_string(n) + ") {";
      case 3: return pad + "let " + a + " = " + b + ".map((x) => x * " + std::to_string(n) + ");";
      case 4: return pad + "return { " + a + ", " + b + ": '" + std::to_string(n) + "' };";
      default: return pad + "}";
    }
  }
  if (lang == "rust") {
    switch (form) {
      case 0: return pad + "let mut " + a + ": Vec<u32> = Vec::with_capacity(" + std::to_string(n) + ");";
      case 1: return pad + "// 解析每一行并累加 " + std::to_string(n);
      case 2: return pad + "match " + a + " {";
      case 3: return pad + "Some(" + b + ") => " + b + " + " + std::to_string(n) + ",";
      case 4: return pad + "fn " + a + "(" + b + ": &str) -> Result<usize, Error> {";
      default: return pad + "}";
    }
  }
  if (lang == "go") {
    switch (form) {
      case 0: return pad + "for _, " + a + " := range " + b + " {";
      case 1: return pad + "// 读取文件并返回描述 " + std::to_string(n);
      case 2: return pad + a + ", err := os.ReadFile(\"" + b + ".json\")";
      case 3: return pad + "if err != nil {";
      case 4: return pad + "return " + a + " + " + std::to_string(n) + ", nil";
      default: return pad + "}";
    }
  }
  switch (form) {
    case 0: return pad + "SELECT " + a + ", " + b + ", COUNT(*) AS total";
    case 1: return pad + "-- 统计每个会话的消息数 " + std::to_string(n);
    case 2: return pad + "FROM sessions s JOIN messages m ON m.session_id = s.id";
    case 3: return pad + "WHERE s.updated > " + std::to_string(n) + " AND m.user = 1";
    case 4: return pad + "GROUP BY " + a + " ORDER BY total DESC";
    default: return pad + "LIMIT " + std::to_string(n) + ";";
  }
}

std::string CodeBlock(int index, Rng& rng, int minLines, int maxLines) {
  // The modulo lets callers pass a running index: with six languages, index 7 gives the same one
  // as index 1.
  const std::string_view lang = kLanguages[static_cast<std::size_t>(index) % kLanguages.size()];
  std::string out = "```" + std::string(lang) + "\n";
  const int lines = rng.Between(minLines, maxLines);
  int depth = 0;
  for (int i = 0; i < lines; ++i) {
    out += CodeLine(lang, rng, depth);
    out += '\n';
    // Indentation is a random walk of one level at most per line, held between 0 and 3. It does
    // not follow the braces in the lines.
    depth = std::clamp(depth + rng.Between(-1, 1), 0, 3);
  }
  // The blank line after the fence separates the block from whatever piece or prose comes next.
  out += "```\n\n";
  return out;
}

std::string TableCell(Rng& rng, int column) {
  static constexpr std::array<std::string_view, 8> kWords = {"缓存命中", "parse",  "首次加载", "layout",
                                                             "重复调用", "stream", "内存占用", "render"};
  switch (column % 4) {
    case 0: return std::string(Pick(rng, kWords)) + " " + std::to_string(rng.Between(1, 99));
    case 1: return std::to_string(rng.Between(1, 9999)) + " ms";
    case 2:
      return rng.Chance(30) ? "`" + std::string(Pick(rng, kInlineCode)) + "`"
                            : std::string(Pick(rng, kWords));
    default: return rng.Chance(50) ? "是" : "no";
  }
}

// The header, the delimiter row and the inner loop all assume four columns, and TableCell picks
// the content by column in the same order. A pipe character in its words or in kInlineCode would
// split a cell in two.
std::string Table(Rng& rng, int rows) {
  std::string out = "| 项目 | 耗时 | 说明 | 通过 |\n|---|---:|:---|:---:|\n";
  for (int r = 0; r < rows; ++r) {
    out += '|';
    for (int c = 0; c < 4; ++c) out += " " + TableCell(rng, c) + " |";
    out += '\n';
  }
  out += '\n';
  return out;
}

}  // namespace

ReplyShape LongReplyShape() { return ReplyShape{}; }

// Index 3 gets a code block, 7 a table, and 0 or 21 both. As a block appears only when index
// divides by 3, and GenerateReply starts the languages at seed % 6, these blocks are Go (1000 % 6
// = 4) or Python (1003 % 6 = 1).
ReplyShape ShortReplyShape(int index, std::size_t bytes) {
  ReplyShape shape;
  shape.bytes = bytes;
  shape.codeBlocks = index % 3 == 0 ? 1 : 0;
  shape.minCodeLines = 6;
  shape.maxCodeLines = 16;
  shape.tables = index % 7 == 0 ? 1 : 0;
  shape.tableRows = 5;
  shape.seed = 1000 + static_cast<std::uint64_t>(index);
  return shape;
}

std::string GenerateReply(const ReplyShape& shape) {
  Rng rng(shape.seed);
  std::vector<std::string> pieces;
  std::size_t fixed = 0;
  for (int i = 0; i < shape.codeBlocks; ++i) {
    // The seed shifts the starting language, so replies with a single block do not all begin with
    // the first one.
    pieces.push_back(CodeBlock(i + static_cast<int>(shape.seed % kLanguages.size()), rng, shape.minCodeLines,
                               shape.maxCodeLines));
    fixed += pieces.back().size();
  }
  for (int i = 0; i < shape.tables; ++i) {
    pieces.push_back(Table(rng, shape.tableRows));
    fixed += pieces.back().size();
  }
  // Mix tables in among the code blocks, always in the same order.
  for (std::size_t i = pieces.size(); i > 1; --i) {
    // A hand-written Fisher-Yates shuffle, because the standard leaves the exact order
    // std::shuffle produces to the library.
    std::swap(pieces[i - 1], pieces[static_cast<std::size_t>(rng.Between(0, static_cast<int>(i) - 1))]);
  }
  // The sizes are unsigned, so the test keeps the subtraction from wrapping. When the pieces alone
  // exceed the requested size there is no prose and the reply comes out longer than asked.
  const std::size_t prose = shape.bytes > fixed ? shape.bytes - fixed : 0;
  // The extra share is the prose after the last piece, and it keeps the divisor above zero when
  // there are no pieces. With 2048 bytes, one piece of 600 leaves 1448, so 724 go before it and
  // about as much after.
  const std::size_t share = prose / (pieces.size() + 1);
  std::string out;
  out.reserve(shape.bytes + 256);
  for (const std::string& piece : pieces) {
    AppendProse(out, rng, share);
    out += piece;
  }
  // The last stretch is measured from the real size, which absorbs the overshoot of earlier
  // stretches and the remainder of the division. Trimming the newlines afterwards can leave the
  // reply up to two bytes short.
  if (out.size() < shape.bytes) AppendProse(out, rng, shape.bytes - out.size());
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string GenerateQuestion(std::uint64_t seed) {
  // Rng multiplies its seed by the same constant that Next adds, so neighbouring seeds give one
  // sequence shifted by a single draw. The factor 7 sets neighbouring questions seven draws apart.
  Rng rng(seed * 7 + 3);
  std::string out;
  const int sentences = rng.Between(1, 2);
  for (int i = 0; i < sentences; ++i) AppendSentence(out, rng);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

namespace {

// JSON string content of `piece` the way services write it: raw UTF-8, escapes for quotes,
// backslashes and control characters.
void AppendJsonEscaped(std::string& out, std::string_view piece) {
  // Working byte by byte is enough, since the bytes of a multi-byte UTF-8 character never equal a
  // quote, a backslash or a control character. Control characters other than the three handled
  // here pass through unchanged; generated replies contain only newlines and tabs.
  for (const char c : piece) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

// Moves forward over continuation bytes (10xxxxxx) to the next character start or the end of the
// text. A cut one byte into a three-byte character moves on by two, so a piece can be slightly
// longer than the number drawn.
std::size_t Utf8SequenceStart(const std::string& text, std::size_t at) {
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

std::string RecordedEventStream(const std::string& text, std::size_t minBytes, std::uint64_t seed) {
  Rng rng(seed);
  // The shared opening of each JSON chunk stops inside the "delta" object, so whatever is appended
  // to it must close that object, the choice, the array and the chunk.
  const std::string head =
      R"(data: {"id":"chatcmpl-9fKq2w7XbT1","object":"chat.completion.chunk","created":1717171717,"model":"bench-model-2024","system_fingerprint":"fp_3b9e1d","choices":[{"index":0,"delta":{)";
  std::string out;
  out.reserve(minBytes + 4096);
  out += head + R"("role":"assistant","content":""},"logprobs":null,"finish_reason":null}]})" + "\n\n";
  std::size_t at = 0;
  // minBytes counts the JSON framing as well as the text. Empty text skips the loop and gives only
  // the role chunk, the final chunk and the end marker, whatever minBytes says.
  while (out.size() < minBytes && !text.empty()) {
    if (at >= text.size()) at = 0;
    // At least one byte is drawn, so each round advances, and the minimum stops a piece at the end
    // of the text instead of running on into the repeat.
    const std::size_t end =
        Utf8SequenceStart(text, std::min(text.size(), at + static_cast<std::size_t>(rng.Between(1, 12))));
    out += head + R"("content":")";
    AppendJsonEscaped(out, std::string_view(text).substr(at, end - at));
    out += R"("},"logprobs":null,"finish_reason":null}]})";
    out += "\n\n";
    at = end;
  }
  // The usage numbers are constants and do not follow the length of the text.
  out +=
      head +
      R"(},"logprobs":null,"finish_reason":"stop"}],"usage":{"prompt_tokens":812,"completion_tokens":40960,"total_tokens":41772}})"
      "\n\n";
  out += "data: [DONE]\n\n";
  return out;
}

}  // namespace ks::bench
