// "获取模型" against the loopback server: the list of the address and key in the form fills
// the model box, the name in the field stays the user's, failures come in red, and a slow
// service can be stopped.
#include <chrono>

#include "settings_dialog_fixture.h"

namespace ks::test {
namespace {

class SettingsModelsTest : public SettingsDialogTest {
 protected:
  QComboBox* ModelBox() const { return qobject_cast<QComboBox*>(Edit("模型")->parentWidget()); }
  QStringList Listed() const {
    QStringList ids;
    for (int i = 0; i < ModelBox()->count(); ++i) ids << ModelBox()->itemText(i);
    return ids;
  }
  // The fetch button reads "获取模型", or "停止获取" while a fetch runs.
  bool ButtonReads(const QString& text) const {
    for (auto* b : dialog->findChildren<QPushButton*>()) {
      if (b->text() == text) return true;
    }
    return false;
  }
  bool WaitFetched() {
    return PumpUntil([&] { return ButtonReads("获取模型"); });
  }
};

TEST_F(SettingsModelsTest, TheListArrivesSortedAndTheTypedNameStays) {
  server.SetResponse(ScriptedResponse::Body(
      200, R"({"object":"list","data":[{"id":"zeta"},{"id":"alpha"},{"id":"test-model"},{"id":"alpha"}]})"));
  Open();
  const std::string fileBefore = ReadFileBytes(ConfigFile());
  Edit("接口地址")->setText(" " + QString::fromStdString(server.Url("/v1/")) + " ");
  Edit("API Key")->setText(" sk-typed ");
  Edit("模型")->setText("my-own-model");
  Click("获取模型");
  EXPECT_EQ(StatusLabel()->text(), "正在获取模型列表…");
  EXPECT_TRUE(ButtonReads("停止获取"));
  ASSERT_TRUE(WaitFetched());

  EXPECT_EQ(Listed(), QStringList({"alpha", "test-model", "zeta"}));
  EXPECT_EQ(Edit("模型")->text(), "my-own-model") << "the list arriving changes no name";
  EXPECT_EQ(StatusLabel()->text(), "已获取 3 个模型，可从列表中选择");
  EXPECT_EQ(StatusLabel()->styleSheet(), kSuccessStyle);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v1/models");
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer sk-typed") << "the key in the form, unsaved";
  EXPECT_EQ(ReadFileBytes(ConfigFile()), fileBefore) << "fetching saves nothing";

  // A listed id is picked like any entry; a typed one is still taken as typed.
  ModelBox()->setCurrentIndex(2);
  EXPECT_EQ(Edit("模型")->text(), "zeta");
  Click("保存并启用");
  EXPECT_EQ(config.model, "zeta");
  Edit("模型")->setText("typed-after-all");
  Click("保存并启用");
  EXPECT_EQ(config.model, "typed-after-all");
  EXPECT_EQ(Listed().size(), 3) << "typed names are not added to the list";

  // Another profile may be another service: its form starts without this list.
  Choose(ProfileBox(), 1);
  EXPECT_TRUE(Listed().isEmpty());
  EXPECT_EQ(Edit("模型")->text(), "deepseek-chat");
}

TEST_F(SettingsModelsTest, FailuresShowInRedAndLeaveTheFieldAlone) {
  const struct {
    const char* name;
    ScriptedResponse response;
    QString text;
  } cases[] = {
      {"no list", ScriptedResponse::Body(404, R"({"error":{"message":"not found"}})"),
       "该服务没有提供模型列表"},
      {"not a list", ScriptedResponse::Body(200, R"({"models":["a"]})"), "该服务没有提供模型列表"},
      {"empty list", ScriptedResponse::Body(200, R"({"data":[]})"), "该服务的模型列表是空的"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetResponse(c.response);
    Open();
    Edit("模型")->setText("kept");
    Click("获取模型");
    ASSERT_TRUE(WaitFetched());
    EXPECT_EQ(StatusLabel()->text(), c.text);
    EXPECT_EQ(StatusLabel()->styleSheet(), kFailureStyle);
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_EQ(Edit("模型")->text(), "kept");
  }

  const size_t asked = server.Requests().size();
  Open();
  Edit("接口地址")->setText("  ");
  Click("获取模型");
  EXPECT_EQ(StatusLabel()->text(), "先填接口地址");
  EXPECT_EQ(StatusLabel()->styleSheet(), kFailureStyle);
  EXPECT_TRUE(ButtonReads("获取模型"));
  QTest::qWait(300);
  EXPECT_EQ(server.Requests().size(), asked);
}

TEST_F(SettingsModelsTest, ASilentServiceKeepsTheDialogAnsweringAndCanBeStopped) {
  ScriptedResponse silent = ScriptedResponse::Body(200, R"({"data":[{"id":"late"}]})");
  silent.delayBeforeHeaders = std::chrono::milliseconds(20000);
  server.SetResponse(silent);
  Open();
  Click("获取模型");
  ASSERT_TRUE(server.WaitForRequests(1));
  // The dialog keeps working while the worker waits.
  Edit("模型")->setText("still typing");
  QTest::qWait(200);
  EXPECT_EQ(StatusLabel()->text(), "正在获取模型列表…");
  Click("停止获取");
  EXPECT_TRUE(ButtonReads("获取模型"));
  EXPECT_EQ(StatusLabel()->text(), "已停止获取模型列表");
  QTest::qWait(300);
  EXPECT_TRUE(Listed().isEmpty());
  EXPECT_EQ(Edit("模型")->text(), "still typing");

  // Closing the dialog mid-fetch stops the worker with it.
  Click("获取模型");
  ASSERT_TRUE(server.WaitForRequests(2));
  dialog.reset();
}

}  // namespace
}  // namespace ks::test
