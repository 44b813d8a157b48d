// Pending attachments of the chat panel: encoding of pictures, the ways in (paths, paste),
// the chips, sending them, and opening the attachments of a shown message.
#include <sys/stat.h>
#include <unistd.h>
#include <QBoxLayout>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "chat_panel_fixture.h"
#include "fifo_watchdog.h"
#include "render/message_bubble.h"
#include "ui/chat/image_attachment.h"
#include "util/text.h"

namespace ks::test {
namespace {

QByteArray Decoded(const std::string& b64) { return QByteArray::fromBase64(QByteArray::fromStdString(b64)); }

// Looks at the three bytes a JPEG stream starts with, so the check depends on the content and not
// on a file name.
bool IsJpeg(const QByteArray& bytes) { return bytes.startsWith("\xFF\xD8\xFF"); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The chat panel with a private temporary folder (where pasted pictures and re-created
// attachments go) and a folder of files to attach.
class AttachmentTest : public ChatPanelTest {
 protected:
  // Members are constructed before this body runs, so the folder already exists when its path is
  // put into the environment. It also happens before SetUp().
  AttachmentTest() { env.Set("TMPDIR", tmp.Path()); }

  // A picture file of the given size in the given format ("PNG", "BMP", "JPEG").
  QString Picture(const std::string& name, int width, int height, const char* format = "PNG") const {
    // One flat colour is enough, as the tests look at sizes, formats and bytes and not at what is
    // drawn. Saving is checked with EXPECT because the function returns a value.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    const QString path = Q(files.File(name));
    EXPECT_TRUE(image.save(path, format));
    return path;
  }
  QString TextFile(const std::string& name, const std::string& content = "hello\n") const {
    WriteFileBytes(files.File(name), content);
    return Q(files.File(name));
  }

  // The chips of the pending row, once the replaced ones are gone.
  QStringList Chips() const {
    // Replaced chips wait for a deferred deletion and remain children of the panel until then.
    // Delivering those events first keeps findChildren() from returning old chips next to the new
    // ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList labels;
    for (auto* chip : panel->findChildren<QPushButton*>("Pill")) labels << chip->text();
    return labels;
  }
  QPushButton* Chip(const QString& label) const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // not a replaced one
    for (auto* chip : panel->findChildren<QPushButton*>("Pill")) {
      if (chip->text() == label) return chip;
    }
    ADD_FAILURE() << "no chip " << label.toStdString();
    return nullptr;
  }
  QWidget* PendingRow() const {
    // The row holding the chips sits right above the input area.
    auto* layout = qobject_cast<QVBoxLayout*>(panel->layout());
    // The input area is the last item of the panel's layout, which puts the row at count - 2. A
    // widget added below or between them would change this position.
    return layout->itemAt(layout->count() - 2)->widget();
  }

  // The per-user folders below the temporary folder.
  QString PasteFolder() const { return Q(tmp.Path()) + "/KestranePaste-" + QString::number(::geteuid()); }
  QString CopyFolder() const { return Q(tmp.Path()) + "/KestraneAttach-" + QString::number(::geteuid()); }

  void Paste(QMimeData* data) {
    // The clipboard takes ownership of the data object, so callers create it with new and do not
    // delete it. Input()->paste() then runs the same code as a paste by the user.
    QApplication::clipboard()->setMimeData(data);
    Input()->paste();
  }
  // Pastes a picture of one colour, as a screenshot tool leaves it on the clipboard.
  void PastePicture(int width, int height, Qt::GlobalColor colour,
                    QImage::Format format = QImage::Format_RGB32) {
    QImage picture(width, height, format);
    picture.fill(colour);
    auto* data = new QMimeData;
    data->setImageData(picture);
    Paste(data);
  }

  // Sends `text` with what is pending and waits for the short reply.
  void SendWithAttachments(const QString& text) {
    server.SetResponse(ScriptedResponse::Sse({DeltaChunk("收到")}));
    SendText(text);
    ASSERT_TRUE(WaitIdle());
  }
  // Returns the first user bubble found, so it is meant for conversations with a single user
  // message.
  MessageBubble* UserBubble() const {
    for (auto* bubble : panel->findChildren<MessageBubble*>()) {
      if (bubble->Message().user) return bubble;
    }
    return nullptr;
  }

  // Members are destroyed in reverse order, so env goes before the two folders do.
  TempDir files;
  TempDir tmp;
  ScopedEnv env;
};

TEST(ImageAttachment, PicturesAreScaledToFitAndStoredAsJpeg) {
  TempDir dir;
  // The longer side is brought down to 1280 and the other follows in proportion: 4000 × 3000 is
  // scaled by 0.32 to 1280 × 960, and 600 × 2000 by 0.64 to 384 × 1280. A smaller picture is not
  // enlarged, and one of exactly 1280 keeps its size.
  const struct {
    const char* name;
    const char* format;
    int width, height;
    int storedWidth, storedHeight;
  } cases[] = {
      {"photo.png", "PNG", 4000, 3000, 1280, 960},
      {"small.png", "PNG", 800, 600, 800, 600},
      {"tall.bmp", "BMP", 600, 2000, 384, 1280},
      {"edge.jpg", "JPEG", 1280, 1280, 1280, 1280},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(c.width, c.height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = QString::fromStdString(dir.File(c.name));
    ASSERT_TRUE(image.save(path, c.format));
    const std::string sourceBefore = ReadFileBytes(dir.File(c.name));

    ImageAttachment out;
    ASSERT_TRUE(EncodeImageAttachment(path, out));
    EXPECT_EQ(out.name, c.name) << "the name keeps the source's suffix";
    EXPECT_EQ(out.path, Utf8ToWide(dir.File(c.name)));
    EXPECT_EQ(out.width, c.storedWidth);
    EXPECT_EQ(out.height, c.storedHeight);
    const QByteArray bytes = Decoded(out.b64);
    EXPECT_TRUE(IsJpeg(bytes));
    // The stored bytes are decoded again, so the reported width and height are compared with the
    // real picture and not just with the expected numbers.
    const QImage stored = QImage::fromData(bytes);
    EXPECT_EQ(stored.size(), QSize(c.storedWidth, c.storedHeight));
    EXPECT_EQ(ReadFileBytes(dir.File(c.name)), sourceBefore) << "the source file is left alone";
  }
}

TEST(ImageAttachment, AFileThatIsNoPictureIsRefused) {
  TempDir dir;
  WriteFileBytes(dir.File("fake.png"), "not a picture at all");
  ImageAttachment out;
  EXPECT_FALSE(EncodeImageAttachment(QString::fromStdString(dir.File("fake.png")), out));
  EXPECT_FALSE(EncodeImageAttachment(QString::fromStdString(dir.File("missing.png")), out));

  // Neither waited on nor read without end.
  const std::string fifo = dir.File("pipe.png");
  // Opening a FIFO for reading normally blocks until a writer appears, so an encoder that simply
  // opened the path would hang here. The watchdog must not have fired by the time the call
  // returns.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    FifoWatchdog watchdog(fifo);
    EXPECT_FALSE(EncodeImageAttachment(QString::fromStdString(fifo), out));
    EXPECT_FALSE(watchdog.Fired());
  }
  // Reading this device never reaches an end, so the refusal has to come before any attempt to
  // load the whole content.
  EXPECT_FALSE(EncodeImageAttachment("/dev/zero", out));
}

TEST(ImageAttachment, PictureSuffixesInAnyCase) {
  // Only the last suffix of the file name counts: "h.png.zip" is no picture, and neither is a file
  // without suffix inside a folder called "x.png". Being a picture format is not enough either, as
  // ".tiff" shows.
  const struct {
    const char* path;
    bool image;
  } cases[] = {
      {"/a/PHOTO.PNG", true}, {"b.JpEg", true},       {"c.jpg", true},   {"d.webp", true},
      {"e.bmp", true},        {"f.GIF", true},        {"g.txt", false},  {"noext", false},
      {"h.png.zip", false},   {"/x.png/file", false}, {"i.tiff", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsImagePath(c.path), c.image) << c.path;
}

TEST_F(AttachmentTest, AddingPathsAttachesPicturesAndFilesAndSkipsTheRest) {
  const QString photo = Picture("PHOTO.PNG", 300, 200);
  const QString notes = TextFile("notes.txt");
  const QString broken = TextFile("broken.jpg", "no jpeg inside");
  // Five paths go in and three attachments come out. The folder and the missing file are skipped,
  // while "broken.jpg" has a picture's suffix but cannot be decoded and is attached as an ordinary
  // file. That makes 1 picture and 2 files.
  panel->AddAttachmentPaths({photo, Q(files.Path()), notes, Q(files.File("gone.txt")), broken});

  EXPECT_EQ(panel->StatusText(), "已添加 1 张图片、2 个文件");
  EXPECT_EQ(Chips(), QStringList({"图片 PHOTO.PNG  ×", "文件 notes.txt  ×", "文件 broken.jpg  ×"}));
  EXPECT_TRUE(PendingRow()->isVisible());
}

TEST_F(AttachmentTest, NothingToAddLeavesTheStatusAlone) {
  panel->AddAttachmentPaths({Q(files.Path()), Q(files.File("gone.png"))});
  // The text of a new conversation is still there: a batch that adds nothing must not report "0
  // pictures, 0 files" over it.
  EXPECT_EQ(panel->StatusText(), "新对话已就绪");
  EXPECT_TRUE(Chips().isEmpty());
  EXPECT_FALSE(PendingRow()->isVisible());
}

TEST_F(AttachmentTest, ChipsShowEighteenUnitsOfTheNameAndRemoveOnlyTheirOwnAttachment) {
  const QString longName = Picture("a-very-long-picture-name-indeed.png", 20, 20);
  const QString second = Picture("second.png", 20, 20);
  const QString notes = TextFile("notes.txt");
  panel->AddAttachmentPaths({longName, second, notes});
  // The first 18 characters of the long name are "a-very-long-pictur", so the cut falls inside a
  // word and removes the suffix too. Shorter names appear whole.
  ASSERT_EQ(Chips(), QStringList({"图片 a-very-long-pictur  ×", "图片 second.png  ×", "文件 notes.txt  ×"}));

  // A picture goes first, then a file, then the last picture. The remaining chips are checked
  // after each click, since pictures and files are counted apart and a wrong index could remove a
  // neighbour.
  Chip("图片 a-very-long-pictur  ×")->click();
  EXPECT_EQ(Chips(), QStringList({"图片 second.png  ×", "文件 notes.txt  ×"}));
  Chip("文件 notes.txt  ×")->click();
  EXPECT_EQ(Chips(), QStringList({"图片 second.png  ×"}));
  EXPECT_TRUE(PendingRow()->isVisible());
  Chip("图片 second.png  ×")->click();
  EXPECT_TRUE(Chips().isEmpty());
  EXPECT_FALSE(PendingRow()->isVisible());

  // What is left is what gets sent: nothing here, so the message goes out with text only.
  SendWithAttachments("只有文字");
  EXPECT_TRUE(panel->Messages()[0].images.empty());
  EXPECT_TRUE(panel->Messages()[0].files.empty());
}

TEST_F(AttachmentTest, TheStatusCountsWhatIsPendingAndSkipsWhatIsAlreadyThere) {
  const QString photo = Picture("photo.png", 20, 20);
  const QString notes = TextFile("notes.txt");
  const QString more = TextFile("more.txt");
  // A different string for the same file, as is the link below. Both must be recognised as already
  // attached, which comparing the path texts alone would not do.
  const QString otherSpelling = Q(files.Path()) + "/./photo.png";
  const QString link = Q(files.File("link.txt"));
  ASSERT_TRUE(QFile::link(notes, link));

  const struct {
    const char* step;
    std::function<void()> act;
    QString status;
    int chips;
  } steps[] = {
      {"first batch",
       [&] {
         panel->AddAttachmentPaths({photo, notes});
       },
       "已添加 1 张图片、1 个文件", 2},
      {"a second batch adds to the count", [&] { panel->AddAttachmentPaths({more}); },
       "已添加 1 张图片、2 个文件", 3},
      {"the same files again, one by another path, one through a link",
       [&] {
         panel->AddAttachmentPaths({otherSpelling, link, more});
       },
       "已添加 1 张图片、2 个文件；3 个已经添加过，没有重复添加", 3},
      {"one file twice in one batch",
       [&] {
         // TextFile() writes the file while the list is being built, so both entries name an
         // existing file. The first one is added and raises the count to 3 files; the second is
         // reported as the 1 duplicate.
         panel->AddAttachmentPaths({TextFile("new.md"), Q(files.File("new.md"))});
       },
       "已添加 1 张图片、3 个文件；1 个已经添加过，没有重复添加", 4},
      {"a removed chip leaves the rest counted", [&] { Chip("文件 notes.txt  ×")->click(); },
       "已添加 1 张图片、2 个文件", 3},
      {"a removed file can be added again", [&] { panel->AddAttachmentPaths({notes}); },
       "已添加 1 张图片、3 个文件", 4},
      {"removing the rest",
       [&] {
         Chip("图片 photo.png  ×")->click();
         Chip("文件 more.txt  ×")->click();
         Chip("文件 new.md  ×")->click();
       },
       "已添加 0 张图片、1 个文件", 1},
      {"the last chip clears the status", [&] { Chip("文件 notes.txt  ×")->click(); }, "", 0},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(panel->StatusText(), s.status) << s.step;
    EXPECT_EQ(Chips().size(), s.chips) << s.step;
  }
}

TEST_F(AttachmentTest, APastedPictureIsCountedWithWhatIsAlreadyPending) {
  panel->AddAttachmentPaths({TextFile("notes.txt")});
  PastePicture(40, 30, Qt::green);
  // The wording differs from a first paste: because a file is already pending, the totals follow
  // the number just added. With nothing else pending that second half is left out.
  EXPECT_EQ(panel->StatusText(), "已从剪贴板添加 1 张图片，共 1 张图片、1 个文件");
}

TEST_F(AttachmentTest, AChipSaysWhenOnlyTheBeginningOfATextFileWillBeSent) {
  // Both long files have 40000 bytes, above the limit of 30000, yet only the log is marked. The
  // mark therefore depends on the kind of file as well as on its size.
  panel->AddAttachmentPaths({TextFile("long.log", std::string(40000, 'x')), TextFile("short.log", "x"),
                             TextFile("long.zip", std::string(40000, 'x'))});
  EXPECT_EQ(Chips(), QStringList({"文件 long.log（已截断）  ×", "文件 short.log  ×", "文件 long.zip  ×"}));
  EXPECT_EQ(Chip("文件 long.log（已截断）  ×")->toolTip(), "文件较长，只发送开头的 30000 字节");
}

TEST_F(AttachmentTest, PickingButtonsHandTheChosenPathsOver) {
  const struct {
    const char* button;
    QStringList chosen;
    QStringList chips;
  } cases[] = {
      {"图片", {Picture("p.png", 10, 10)}, {"图片 p.png  ×"}},
      {"文件",
       {Picture("q.bmp", 10, 10, "BMP"), TextFile("r.md")},
       {"图片 p.png  ×", "图片 q.bmp  ×", "文件 r.md  ×"}},
      {"文件", {}, {"图片 p.png  ×", "图片 q.bmp  ×", "文件 r.md  ×"}},
  };
  for (const auto& c : cases) {
    dialogs.openFiles = c.chosen;
    Button(c.button)->click();
    EXPECT_EQ(Chips(), c.chips) << c.button;
  }
}

TEST_F(AttachmentTest, PastingFilesAttachesThemAndFocusesTheInput) {
  const QString photo = Picture("shot.png", 64, 48);
  const QString notes = TextFile("notes.txt");
  // Moves the focus away first; otherwise the last check would also pass if pasting did not touch
  // the focus.
  Button("发送")->setFocus();
  auto* data = new QMimeData;
  // The two local files are attached and the web address is dropped. The text that comes with them
  // is ignored, because the paste already had something to attach.
  data->setUrls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(notes), QUrl("https://example.com/x.png")});
  data->setText("should not be typed");
  Paste(data);
  EXPECT_EQ(Chips(), QStringList({"图片 shot.png  ×", "文件 notes.txt  ×"}));
  EXPECT_EQ(panel->StatusText(), "已添加 1 张图片、1 个文件");
  EXPECT_EQ(Input()->toPlainText(), "");
  EXPECT_EQ(panel->focusWidget(), Input());
}

TEST_F(AttachmentTest, PastingAPictureStoresItInThePasteFolder) {
  PastePicture(1920, 1080, Qt::yellow, QImage::Format_ARGB32);

  EXPECT_EQ(panel->StatusText(), "已从剪贴板添加 1 张图片");
  const QStringList chips = Chips();
  ASSERT_EQ(chips.size(), 1);
  EXPECT_TRUE(chips[0].startsWith("图片 paste-")) << chips[0].toStdString();
  const QStringList stored = QDir(PasteFolder()).entryList(QDir::Files);
  ASSERT_EQ(stored.size(), 1);
  // The exact name cannot be known in advance, so its form is checked: three groups of 8, 6 and 3
  // digits and the suffix of the format it is stored in.
  EXPECT_TRUE(QRegularExpression(R"(^paste-\d{8}-\d{6}-\d{3}\.jpg$)").match(stored[0]).hasMatch())
      << stored[0].toStdString();
  EXPECT_EQ(Input()->toPlainText(), "");

  // Sent as a 1280 × 720 JPEG whose bytes are the file's.
  SendWithAttachments("");
  ASSERT_EQ(panel->Messages()[0].images.size(), 1u);
  const ImageAttachment& image = panel->Messages()[0].images[0];
  EXPECT_EQ(Q(image.name), stored[0]);
  EXPECT_EQ(image.path, Utf8ToWide((PasteFolder() + "/" + stored[0]).toStdString()));
  // The pasted 1920 × 1080 is scaled by two thirds to 1280 × 720, the same limit as for a picture
  // taken from a file.
  EXPECT_EQ(image.width, 1280);
  EXPECT_EQ(image.height, 720);
  EXPECT_TRUE(IsJpeg(Decoded(image.b64)));
  // The message and the file hold identical bytes, so opening the file later shows exactly what
  // was sent.
  EXPECT_EQ(Decoded(image.b64).toStdString(), ReadFileBytes(WideToUtf8(image.path)));
}

TEST_F(AttachmentTest, PastingTextInsertsIt) {
  const struct {
    const char* name;
    std::function<void(QMimeData*)> fill;
  } cases[] = {
      {"plain text", [](QMimeData* d) { d->setText("你好"); }},
      {"only remote links",
       [](QMimeData* d) {
         d->setUrls({QUrl("https://example.com/a.png")});
         d->setText("你好");
       }},
  };
  for (const auto& c : cases) {
    // The cases share one input box, and the comparison is exact, so text from the previous case
    // must not remain.
    Input()->clear();
    auto* data = new QMimeData;
    c.fill(data);
    Paste(data);
    EXPECT_EQ(Input()->toPlainText(), "你好") << c.name;
    EXPECT_TRUE(Chips().isEmpty()) << c.name;
  }
}

TEST_F(AttachmentTest, ASentMessageCarriesItsPicturesAndFiles) {
  const QString photo = Picture("photo.png", 4000, 3000);
  const QString notes = TextFile("notes.txt", "第一行\n");
  panel->AddAttachmentPaths({photo, notes});
  // Encoded a second time outside the panel, to have the expected data for the request. The
  // comparison at the end relies on the encoder giving the same bytes for the same file.
  ImageAttachment expected;
  ASSERT_TRUE(EncodeImageAttachment(photo, expected));

  SendWithAttachments("看看这些");
  EXPECT_TRUE(Chips().isEmpty());
  EXPECT_FALSE(PendingRow()->isVisible());
  const ChatMessage& sent = panel->Messages()[0];
  ASSERT_EQ(sent.images.size(), 1u);
  ASSERT_EQ(sent.files.size(), 1u);
  EXPECT_EQ(sent.files[0].name, "notes.txt");
  EXPECT_EQ(sent.files[0].path, Utf8ToWide(files.File("notes.txt")));
  // Three Chinese characters of 3 bytes each in UTF-8 plus the newline make 10, so the size is in
  // bytes and not in characters.
  EXPECT_EQ(sent.files[0].size, 10u);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto body = nlohmann::json::parse(requests[0].body);
  // The user's message is at index 1, as another entry precedes it in the request. With a picture
  // the content is a list: one text part, which also holds the file's content and the picture's
  // description, then one part for the picture itself.
  const auto& content = body["messages"][1]["content"];
  ASSERT_TRUE(content.is_array());
  ASSERT_EQ(content.size(), 2u);
  const std::string text = content[0]["text"];
  EXPECT_NE(text.find("看看这些"), std::string::npos);
  EXPECT_NE(text.find("【附件】notes.txt"), std::string::npos);
  EXPECT_NE(text.find("第一行"), std::string::npos) << "the text file is inlined";
  EXPECT_NE(text.find("【图片】photo.png"), std::string::npos);
  EXPECT_NE(text.find("尺寸：1280x960"), std::string::npos);
  EXPECT_EQ(content[1]["image_url"]["url"], "data:image/jpeg;base64," + expected.b64);
}

TEST_F(AttachmentTest, OpeningAnAttachmentOfAShownMessage) {
  const QString photo = Picture("photo.png", 40, 30);
  const QString notes = TextFile("notes.txt");
  panel->AddAttachmentPaths({photo, notes});
  SendWithAttachments("附件");
  MessageBubble* bubble = UserBubble();
  ASSERT_NE(bubble, nullptr);
  const std::string b64 = panel->Messages()[0].images[0].b64;

  // While the files are there they are opened where they are.
  emit bubble->FileClicked(photo, 0);
  emit bubble->FileClicked(notes, -1);
  ASSERT_EQ(dialogs.opened.size(), 2u);
  EXPECT_EQ(dialogs.opened[0], QUrl::fromLocalFile(photo));
  EXPECT_EQ(dialogs.opened[1], QUrl::fromLocalFile(notes));

  // A deleted picture is opened from the data the message carries, a new copy per click.
  std::filesystem::remove(photo.toStdString());
  emit bubble->FileClicked(photo, 0);
  emit bubble->FileClicked(photo, 0);
  ASSERT_EQ(dialogs.opened.size(), 4u);
  // The copy has a name made of 32 hexadecimal digits, so two clicks do not collide. The suffix
  // comes from the attachment's name, "photo.png", although the data it carries was encoded as
  // JPEG.
  const QRegularExpression copyName(R"(^[0-9a-f]{32}\.png$)");
  for (size_t i = 2; i < 4; ++i) {
    const QFileInfo copy(dialogs.opened[i].toLocalFile());
    EXPECT_EQ(copy.absolutePath(), QDir(CopyFolder()).absolutePath());
    EXPECT_TRUE(copyName.match(copy.fileName()).hasMatch()) << copy.fileName().toStdString();
    EXPECT_EQ(ReadFileBytes(copy.filePath().toStdString()), Decoded(b64).toStdString());
  }
  EXPECT_NE(dialogs.opened[2], dialogs.opened[3]);
  EXPECT_TRUE(dialogs.shown.empty());

  // A deleted file has nothing to fall back on.
  std::filesystem::remove(notes.toStdString());
  emit bubble->FileClicked(notes, -1);
  EXPECT_EQ(dialogs.opened.size(), 4u);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0], "附件|文件已不存在，可能被移动或删除：\n" + notes);

  // No program for the file.
  dialogs.openSucceeds = false;
  const QString other = TextFile("other.xyz");
  emit bubble->FileClicked(other, -1);
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1], "附件|系统没有可用程序打开这个文件：\n" + other);
}

TEST_F(AttachmentTest, AThumbnailClickPassesItsPathOnAsANotice) {
  panel->AddAttachmentPaths({Picture("photo.png", 40, 30)});
  SendWithAttachments("看图");
  QSignalSpy notices(panel.get(), &ChatPanel::Notice);
  emit UserBubble()->ImageClicked(Q(files.File("photo.png")));
  // An empty path has nothing to show and produces no notice, so the spy counts one signal for two
  // clicks.
  emit UserBubble()->ImageClicked(QString());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0][0].toString(), Q(files.File("photo.png")));
}

TEST_F(AttachmentTest, ARecreatedCopyOnlyEverGetsAPictureSuffix) {
  // A conversation from elsewhere decides the stored name; the copy written from its data
  // must not become something the desktop would run or interpret.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
  const std::string b64 = png.toBase64().toStdString();
  // A known picture suffix is kept as written, so "JPG" stays in capitals. Any other suffix, or
  // none, becomes "png". All five entries carry the same picture data, so the name alone makes the
  // difference.
  const struct {
    const char* name;
    const char* suffix;
  } cases[] = {
      {"run.desktop", "png"}, {"x.sh", "png"}, {"noext", "png"}, {"shot.JPG", "JPG"}, {"a.webp", "webp"}};
  nlohmann::json images = nlohmann::json::array();
  // The entries have a name and data but no path, so each click has to write a copy.
  for (const auto& c : cases) images.push_back({{"name", c.name}, {"b64", b64}});
  const nlohmann::json session = {{"messages", {{{"user", true}, {"text", "图"}, {"images", images}}}}};
  WriteFileBytes(files.File("import.json"), session.dump());
  dialogs.openFile = Q(files.File("import.json"));
  Button("导入")->click();
  MessageBubble* bubble = UserBubble();
  ASSERT_NE(bubble, nullptr);

  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    // The empty path leaves only the index to say which of the message's pictures is meant.
    emit bubble->FileClicked(QString(), i);
    ASSERT_EQ(dialogs.opened.size(), static_cast<size_t>(i) + 1);
    EXPECT_EQ(QFileInfo(dialogs.opened.back().toLocalFile()).suffix(), cases[i].suffix) << cases[i].name;
  }
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  // lstat() does not follow links, so the mode is that of the entry itself. The mask drops the
  // file type and keeps the permission bits together with setuid, setgid and sticky, so an
  // unexpected special bit fails the comparison as well.
  EXPECT_EQ(::lstat(path.toStdString().c_str(), &st), 0) << path.toStdString();
  return st.st_mode & 07777;
}

TEST_F(AttachmentTest, PastedPicturesAndRecreatedCopiesStayPrivate) {
  PastePicture(64, 48, Qt::red);
  const QStringList stored = QDir(PasteFolder()).entryList(QDir::Files);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(ModeOf(PasteFolder()), 0700u);
  EXPECT_EQ(ModeOf(PasteFolder() + "/" + stored[0]), 0600u);

  SendWithAttachments("");
  // Without the pasted file the click has to write a copy from the data, which creates the second
  // folder and the second kind of file whose modes are checked.
  std::filesystem::remove(WideToUtf8(panel->Messages()[0].images[0].path));
  emit UserBubble()->FileClicked(PasteFolder() + "/" + stored[0], 0);
  ASSERT_EQ(dialogs.opened.size(), 1u);
  // The folder is open to its owner alone, and the copy can be read and written by its owner but
  // not executed.
  EXPECT_EQ(ModeOf(CopyFolder()), 0700u);
  EXPECT_EQ(ModeOf(dialogs.opened[0].toLocalFile()), 0600u);
}

TEST_F(AttachmentTest, APasteFolderSomeoneElsePreparedIsNotUsed) {
  const struct {
    const char* label;
    std::function<bool(const std::string&)> prepare;  // false: cannot be set up here
  } cases[] = {
      {"a link to a folder of ours",
       [this](const std::string& at) { return ::symlink(files.Path().c_str(), at.c_str()) == 0; }},
      {"a plain file",
       [](const std::string& at) {
         WriteFileBytes(at, "x");
         return true;
       }},
      {"another user's folder",
       [](const std::string& at) {
         // Only the superuser can give a folder away.
         return ::geteuid() == 0 && ::mkdir(at.c_str(), 0777) == 0 && ::chown(at.c_str(), 65534, 65534) == 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string at = PasteFolder().toStdString();
    // The folder or link of the previous case has to go before the next can be set up. For a link
    // this removes the link itself and leaves the folder it points to.
    std::filesystem::remove_all(at);
    // Giving a folder to another user needs special rights, so that case is skipped in an ordinary
    // run instead of failing.
    if (!c.prepare(at)) continue;
    PastePicture(16, 16, Qt::blue);
    // Still attached, as data only.
    EXPECT_EQ(panel->StatusText(), "已从剪贴板添加 1 张图片");
    SendWithAttachments("");
    // Each case sends one more message in the same conversation. The last entry is the reply, so
    // the message just sent is at size - 2: index 0 after the first case, index 2 after the
    // second.
    const ImageAttachment& image = panel->Messages()[panel->Messages().size() - 2].images.at(0);
    EXPECT_FALSE(image.b64.empty());
    // The empty path says that no file was written; the message then depends on its own data alone
    // for showing the picture.
    EXPECT_TRUE(image.path.empty());
    EXPECT_TRUE(QDir(Q(files.Path())).entryList({"paste-*"}, QDir::Files).isEmpty())
        << "nothing lands behind the link";
  }
}

TEST_F(AttachmentTest, OpeningRefusesWhatCouldRunOrIsNotWhatTheChipShows) {
  const QString photo = Picture("photo.png", 40, 30);
  const QString notes = TextFile("notes.txt");
  panel->AddAttachmentPaths({photo, notes});
  SendWithAttachments("附件");
  MessageBubble* bubble = UserBubble();
  ASSERT_NE(bubble, nullptr);
  const QString refusal =
      "附件|为安全起见没有打开这个文件：它可以当作程序运行，或者不是附件显示的那种文件。\n";

  // The file became executable: not opened.
  ASSERT_EQ(::chmod(notes.toStdString().c_str(), 0755), 0);
  emit bubble->FileClicked(notes, -1);
  EXPECT_TRUE(dialogs.opened.empty());
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0], refusal + notes);

  // The chip's path now leads to a launcher: not opened.
  std::filesystem::remove(notes.toStdString());
  WriteFileBytes(files.File("app.desktop"), "[Desktop Entry]\nType=Application\nExec=true\n");
  // The path still ends in "notes.txt", but what it leads to is a file of another kind. The
  // decision therefore has to look at the target of the link and not only at the name on the chip.
  ASSERT_EQ(::symlink(files.File("app.desktop").c_str(), notes.toStdString().c_str()), 0);
  emit bubble->FileClicked(notes, -1);
  EXPECT_TRUE(dialogs.opened.empty());
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1], refusal + notes);

  // The thumbnail's path now holds a script: the picture the message carries is opened.
  std::filesystem::remove(photo.toStdString());
  WriteFileBytes(photo.toStdString(), "#!/bin/sh\necho hi\n");
  // Unlike the text file, a picture has its data in the message, so the click opens a copy from
  // that data and shows no refusal. The file now at the old path is left unused.
  emit bubble->FileClicked(photo, 0);
  ASSERT_EQ(dialogs.opened.size(), 1u);
  const QString opened = dialogs.opened[0].toLocalFile();
  EXPECT_EQ(QFileInfo(opened).absolutePath(), QDir(CopyFolder()).absolutePath());
  EXPECT_EQ(ReadFileBytes(opened.toStdString()), Decoded(panel->Messages()[0].images[0].b64).toStdString());

  // A FIFO in its place neither blocks nor gets opened.
  std::filesystem::remove(notes.toStdString());
  ASSERT_EQ(::mkfifo(notes.toStdString().c_str(), 0644), 0);
  {
    FifoWatchdog watchdog(notes.toStdString());
    // As with encoding, the kind of file has to be known before it is opened, since opening a FIFO
    // for reading could wait without end.
    emit bubble->FileClicked(notes, -1);
    EXPECT_FALSE(watchdog.Fired());
  }
  EXPECT_EQ(dialogs.opened.size(), 1u);
}

// A shared conversation names a file of this machine: the next request does not carry it,
// and its chip opens nothing.
TEST_F(AttachmentTest, AnImportedConversationNeverReachesTheFilesItNames) {
  WriteFileBytes(files.File("secret.json"), R"({"api_key":"sk-very-secret"})");
  const std::string secret = files.File("secret.json");
  // Written as plain JSON, the way an exported conversation would arrive. The path names a file
  // that really exists and can be read, so leaving it out is a decision of the program and not the
  // result of a missing file.
  const nlohmann::json session = {{"messages",
                                   {{{"user", true},
                                     {"text", "看看"},
                                     {"files", {{{"name", "notes.txt"}, {"path", secret}, {"size", 30}}}}},
                                    {{"user", false}, {"text", "好的"}}}}};
  WriteFileBytes(files.File("shared.json"), session.dump());
  dialogs.openFile = Q(files.File("shared.json"));
  Button("导入")->click();
  ASSERT_EQ(panel->Messages().size(), 2u);

  // A further question sends the earlier messages along as history, including the one with the
  // attachment. That entry must say that the content is unavailable and contain nothing of the
  // file.
  SendWithAttachments("继续");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body.find("sk-very-secret"), std::string::npos) << requests[0].body;
  EXPECT_NE(requests[0].body.find("附件内容不可用"), std::string::npos) << requests[0].body;

  for (auto* bubble : panel->findChildren<MessageBubble*>()) {
    if (bubble->Message().user && !bubble->Message().files.empty()) {
      // Passes the path stored with the message, as a click on the chip would. The dialog shown
      // must be the one for imported attachments, not the one for a file that is gone.
      emit bubble->FileClicked(QString::fromStdWString(bubble->Message().files[0].path), -1);
    }
  }
  EXPECT_TRUE(dialogs.opened.empty());
  EXPECT_EQ(dialogs.shown,
            std::vector<QString>({"附件|这个附件在本机没有文件可打开：导入的对话只带附件的名字和大小。"}));
}

}  // namespace
}  // namespace ks::test
