// A stand-in chat-completions service on 127.0.0.1 for trying the program without an
// account: every request is answered with a streamed Markdown reply (prose, code, a table)
// that quotes the user's last message; when asked to "think first", one that thinks before
// it answers; a question that mentions "math" or "公式" gets a reply with inline and display
// formulas. Prints the port it listens on, then serves until
// it is killed.
//
// Usage: kestrane_demo_server [--pause-ms N]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "test_server.h"

namespace {

std::string LastUserText(const std::string& body) {
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object() || !doc.contains("messages") || !doc["messages"].is_array()) return "";
  std::string last;
  for (const auto& m : doc["messages"]) {
    if (!m.is_object() || m.value("role", "") != "user") continue;
    const auto& c = m["content"];
    if (c.is_string()) last = c.get<std::string>();
    if (c.is_array()) {
      for (const auto& part : c) {
        if (part.is_object() && part.value("type", "") == "text") last = part.value("text", "");
      }
    }
  }
  return last;
}

std::string MathReply() {
  return "二次方程 $ax^2+bx+c=0$ 的两个根是\n\n"
         "$$x_{1,2}=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}$$\n\n"
         "判别式 $\\Delta=b^2-4ac$ 大于零时有两个不同的实根。再看几个常见的式子：\n\n"
         "- 几何级数：\\(\\sum_{k=0}^{\\infty} q^k=\\frac{1}{1-q}\\)，其中 $|q|<1$\n"
         "- 高斯积分：$\\int_{-\\infty}^{\\infty} e^{-x^2}\\,dx=\\sqrt{\\pi}$\n"
         "- 矩阵的行列式：$\\det\\begin{pmatrix} a & b\\\\ c & d \\end{pmatrix}=ad-bc$\n\n"
         "\\[\\lim_{n\\to\\infty}\\left(1+\\frac{1}{n}\\right)^{n}=e \\qquad "
         "f(x)=\\begin{cases} x^2, & x\\ge 0\\\\ -x, & x<0 \\end{cases}\\]\n\n"
         "价格 $5 和 $10 仍是文字，代码 `$PATH` 也保持原样。\n";
}

std::string Reply(const std::string& question) {
  if (question.find("math") != std::string::npos || question.find("公式") != std::string::npos)
    return MathReply();
  std::string quoted = question.substr(0, 200);
  return "你问的是：**" + quoted +
         "**\n\n"
         "这是本地演示服务的回答，用来试用流式输出。下面是一段 `C++` 代码：\n\n"
         "```cpp\n#include <iostream>\n\nint main() {\n  // 打印问候\n  std::cout << \"你好, Kestrane\" << std::endl;\n  return 0;\n}\n```\n\n"
         "以及一张表格：\n\n"
         "| 项目 | 说明 | 状态 |\n|---|---|---|\n| 流式输出 | 每 16 ms 显示一段 | 完成 |\n| 代码高亮 | 按语言着色 | 完成 |\n| 表格 | 管道表格 | 完成 |\n\n"
         "- 列表项一\n- 列表项二，带 *强调*\n\n> 引用：一切正常。\n";
}

// A question that asks the model to think first gets a reply that does: its thinking comes
// first as "reasoning_content", then the answer, then the token counts.
bool AsksToThink(const std::string& question) { return question.find("think first") != std::string::npos; }

const char* const kThinking =
    "用户想知道天空为什么是蓝色的。先回忆一下：阳光里有各种波长的光，空气分子对短波长的光散射得更多，"
    "这叫瑞利散射，强度和波长的四次方成反比。蓝光波长短，所以被散射到整个天空。"
    "那为什么不是紫色？因为阳光里紫光本来就少，人眼对紫光也不敏感。好，可以回答了。";
const char* const kThoughtAnswer =
    "天空是蓝色的，是因为**瑞利散射**：空气分子把波长较短的蓝光散射到各个方向，"
    "所以无论看向哪里，都有蓝光进入眼睛。\n";

// Cuts `text` into pieces of `perPiece` characters, each one SSE chunk whose delta carries
// the piece under `member`.
std::vector<std::string> Chunks(const std::string& text, const char* member = "content",
                                size_t perPiece = 6) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t n = 0;
    size_t j = i;
    while (j < text.size() && n < perPiece) {
      const unsigned char c = static_cast<unsigned char>(text[j]);
      j += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      ++n;
    }
    nlohmann::json chunk = {{"choices", {{{"index", 0}, {"delta", {{member, text.substr(i, j - i)}}}}}}};
    out.push_back(chunk.dump());
    i = j;
  }
  return out;
}

std::vector<std::string> ThinkingReply() {
  // Small pieces: the thinking lasts some seconds, long enough to watch it count.
  std::vector<std::string> out = Chunks(kThinking, "reasoning_content", 3);
  for (std::string& chunk : Chunks(kThoughtAnswer)) out.push_back(std::move(chunk));
  const nlohmann::json usage = {{"choices", nlohmann::json::array()},
                                {"usage",
                                 {{"prompt_tokens", 18},
                                  {"completion_tokens", 142},
                                  {"total_tokens", 160},
                                  {"completion_tokens_details", {{"reasoning_tokens", 96}}}}}};
  out.push_back(usage.dump());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int pauseMs = 25;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--pause-ms") == 0) pauseMs = std::atoi(argv[i + 1]);
  }
  ks::test::TestServer server;
  server.SetHandler([pauseMs](const ks::test::RecordedRequest& req) {
    const std::string question = LastUserText(req.body);
    return ks::test::ScriptedResponse::Sse(AsksToThink(question) ? ThinkingReply() : Chunks(Reply(question)),
                                           std::chrono::milliseconds(pauseMs));
  });
  std::printf("%d\n", server.Port());
  std::fflush(stdout);
  std::signal(SIGTERM, [](int) { std::_Exit(0); });
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
