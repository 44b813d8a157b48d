// "测试连接" against the loopback server: the values in the form are tested as typed,
// the result comes in green or red, and the dialog waits for a running test on closing.
#include <chrono>

#include "answer_wait_limit.h"
#include "settings_dialog_fixture.h"

namespace ks::test {
namespace {

using std::chrono::milliseconds;

// The test button reads "测试连接", or "停止测试" while a test runs.
bool AButtonReads(const SettingsDialog& dialog, const QString& text) {
  for (auto* b : dialog.findChildren<QPushButton*>()) {
    if (b->text() == text) return b->isEnabled();
  }
  return false;
}

TEST_F(SettingsDialogTest, TestShowsTheProbeResultInItsColour) {
  const struct {
    const char* name;
    ScriptedResponse response;
    QString text;
    const char* style;
  } cases[] = {
      {"completion", ScriptedResponse::Body(200, R"({"choices":[{"message":{"content":"pong"}}]})"),
       "连接成功 · HTTP 200 · 模型 typed-model 已响应", kSuccessStyle},
      {"bad key", ScriptedResponse::Body(401, R"({"error":{"message":"invalid api key"}})"),
       "HTTP 401：invalid api key", kFailureStyle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetResponse(c.response);
    const size_t before = server.Requests().size();
    Open();
    const std::string fileBefore = ReadFileBytes(ConfigFile());
    // Nothing needs saving first: the form's values are what is tested.
    Edit("模型")->setText(" typed-model ");
    Edit("API Key")->setText(" sk-typed ");
    Click("测试连接");
    EXPECT_EQ(TestLabel()->text(), "正在测试…");
    EXPECT_TRUE(AButtonReads(*dialog, "停止测试"));
    ASSERT_TRUE(PumpUntil([&] { return AButtonReads(*dialog, "测试连接"); }));
    EXPECT_EQ(TestLabel()->text(), c.text);
    EXPECT_EQ(TestLabel()->styleSheet(), c.style);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().target, "/v1/chat/completions");
    EXPECT_EQ(requests.back().Header("Authorization"), "Bearer sk-typed");
    EXPECT_EQ(nlohmann::json::parse(requests.back().body)["model"], "typed-model");
    EXPECT_EQ(ReadFileBytes(ConfigFile()), fileBefore) << "testing saves nothing";
    EXPECT_EQ(config.model, "test-model");
  }
}

TEST_F(SettingsDialogTest, TestWithoutAddressOrModelSendsNothing) {
  const struct {
    const char* url;
    const char* model;
  } cases[] = {{" ", "m"}, {"http://127.0.0.1:9/v1", ""}};
  for (const auto& c : cases) {
    Open();
    Edit("接口地址")->setText(c.url);
    Edit("模型")->setText(c.model);
    Click("测试连接");
    EXPECT_EQ(TestLabel()->text(), "先填接口地址和模型");
    EXPECT_TRUE(Named<QPushButton>("测试连接")->isEnabled());
  }
  QTest::qWait(300);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(SettingsDialogTest, AKeyWithALineBreakIsNeitherTestedNorSaved) {
  const char kProblem[] = "API Key 里有换行或其他控制字符，请重新填写";
  Open();
  const std::string fileBefore = ReadFileBytes(ConfigFile());
  Edit("API Key")->setText("sk-a\nX-Injected: 1");
  Click("测试连接");
  EXPECT_EQ(TestLabel()->text(), kProblem);
  EXPECT_EQ(TestLabel()->styleSheet(), kFailureStyle);
  EXPECT_TRUE(Named<QPushButton>("测试连接")->isEnabled());

  Click("保存并启用");
  ASSERT_FALSE(script.shown.empty());
  EXPECT_EQ(script.shown.back(), QString("API Key 有误|") + kProblem);
  EXPECT_EQ(ReadFileBytes(ConfigFile()), fileBefore);
  EXPECT_EQ(config.api_key, "sk-main");
  QTest::qWait(200);
  EXPECT_TRUE(server.Requests().empty());
}

// A service that takes the request and never answers: the test can be stopped by its own
// button, or by closing the dialog, and otherwise ends with a text of its own.
TEST_F(SettingsDialogTest, ATestOfASilentServiceCanBeStopped) {
  StartATestOfASilentService();
  Click("停止测试");
  EXPECT_EQ(TestLabel()->text(), "测试已停止");
  EXPECT_TRUE(AButtonReads(*dialog, "测试连接"));
  QTest::qWait(300);
  EXPECT_EQ(TestLabel()->text(), "测试已停止") << "the stopped test reports nothing afterwards";

  // A new test after the stop runs as usual.
  server.SetResponse(ScriptedResponse::Body(200, R"({"choices":[{"message":{"content":"pong"}}]})"));
  Click("测试连接");
  ASSERT_TRUE(PumpUntil([&] { return AButtonReads(*dialog, "测试连接"); }));
  EXPECT_EQ(TestLabel()->text(), "连接成功 · HTTP 200 · 模型 test-model 已响应");
}

TEST_F(SettingsDialogTest, ClosingDuringATestStopsIt) {
  StartATestOfASilentService();
  Click("关闭");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(AButtonReads(*dialog, "测试连接")) << "closing has stopped the test";
  dialog.reset();  // the sanitizers would catch a worker outliving the probe
}

TEST_F(SettingsDialogTest, ATestThatNeverGetsAnAnswerSaysSo) {
  const ScopedAnswerWaitLimit limit(milliseconds(400));
  ScriptedResponse silent = ScriptedResponse::Body(200, R"({"choices":[]})");
  silent.delayBeforeHeaders = milliseconds(20000);
  server.SetResponse(silent);
  Open();
  Click("测试连接");
  ASSERT_TRUE(PumpUntil([&] { return AButtonReads(*dialog, "测试连接"); }));
  EXPECT_EQ(TestLabel()->text(), "服务在 1 秒内没有应答，已放弃等待");
  EXPECT_EQ(TestLabel()->styleSheet(), kFailureStyle);
}

// An error page where the answer should be: one elided line, the whole of it as the tool
// tip, and the form keeps its size.
TEST_F(SettingsDialogTest, AnErrorPageIsShownAsOneElidedLine) {
  std::string page = "<!DOCTYPE html>\n<html>\n<head><title>502 Bad Gateway</title></head>\n<body>\n";
  for (int i = 0; i < 60; ++i)
    page += "<p>upstream gateway failure details, line " + std::to_string(i) + "</p>\n";
  page += "</body></html>\n";
  server.SetResponse(ScriptedResponse::Body(502, page, "text/html"));
  Open();
  QTest::qWait(50);
  const QSize sizeBefore = dialog->size();
  const int fieldWidthBefore = Edit("接口地址")->width();
  Click("测试连接");
  ASSERT_TRUE(PumpUntil([&] { return AButtonReads(*dialog, "测试连接"); }));
  QTest::qWait(50);

  const QString shown = TestLabel()->text();
  EXPECT_FALSE(shown.contains('\n')) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith("HTTP 502：<!DOCTYPE html> <html>")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("…")) << shown.toStdString();
  EXPECT_LE(TestLabel()->fontMetrics().horizontalAdvance(shown), TestLabel()->width());
  const QString tip = TestLabel()->toolTip();
  EXPECT_TRUE(tip.startsWith("HTTP 502：<!DOCTYPE html> <html> <head><title>502 Bad Gateway</title>"))
      << tip.toStdString();
  EXPECT_FALSE(tip.contains('\n'));
  EXPECT_GT(tip.size(), shown.size());
  EXPECT_EQ(TestLabel()->styleSheet(), kFailureStyle);
  EXPECT_EQ(dialog->size(), sizeBefore);
  EXPECT_EQ(Edit("接口地址")->width(), fieldWidthBefore);
  EXPECT_LE(dialog->minimumSizeHint().width(), sizeBefore.width());
}

}  // namespace
}  // namespace ks::test
