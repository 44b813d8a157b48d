// "测试连接" against the loopback server: the values in the form are tested as typed,
// the result comes in green or red, and the dialog waits for a running test on closing.
#include <chrono>

#include "settings_dialog_fixture.h"

namespace ks::test {
namespace {

using std::chrono::milliseconds;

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
    EXPECT_FALSE(Named<QPushButton>("测试连接")->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return Named<QPushButton>("测试连接")->isEnabled(); }));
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

TEST_F(SettingsDialogTest, ClosingDuringATestWaitsForTheWorker) {
  ScriptedResponse slow = ScriptedResponse::Body(200, R"({"choices":[]})");
  slow.delayBeforeHeaders = milliseconds(800);
  server.SetResponse(slow);
  Open();
  Click("测试连接");
  ASSERT_TRUE(server.WaitForRequests(1));
  // The window keeps handling events while the worker waits for the answer.
  QTest::qWait(200);
  EXPECT_EQ(TestLabel()->text(), "正在测试…");
  Click("关闭");
  EXPECT_FALSE(dialog->isVisible());
  dialog.reset();  // joins the worker; the sanitizers would catch it outliving the probe
}

}  // namespace
}  // namespace ks::test
