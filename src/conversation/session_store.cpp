#include "conversation/session_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <nlohmann/json.hpp>

#include "conversation/imported_attachments.h"
#include "conversation/json_fields.h"
#include "conversation/message_json.h"
#include "conversation/session_clock.h"
#include "conversation/session_listing.h"
#include "conversation/session_title.h"
#include "util/data_paths.h"
#include "util/files.h"
#include "util/json_parse.h"
#include "util/text.h"

namespace ks {

namespace {

using nlohmann::json;

constexpr int kMaxIdSuffix = 1000;

// Only regular files are read: opening a FIFO named like a session would hang the listing.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file parsed as a JSON object; false for anything else, a document nested absurdly
// deep included.
bool ReadJsonObject(const std::wstring& path, json& out) {
  if (!IsRegularFile(WideToUtf8(path))) return false;
  std::string data;
  if (!ReadWholeFile(path, data)) return false;
  out = ParseJsonDocument(data);
  return out.is_object();
}

json SessionDocument(const std::string& id, const std::string& title, double updated,
                     const std::vector<ChatMessage>& messages) {
  json doc = json::object();
  doc["id"] = id;
  doc["title"] = title;
  doc["updated"] = updated;
  doc["messages"] = MessagesToJson(messages);
  return doc;
}

// Binds a session that has no file yet to a file name nobody else uses: the file is created
// empty here (exclusively, so two sessions started in the same second cannot both take it)
// and filled by the caller. On failure the session keeps its id and stays without a path.
bool ClaimSessionFile(ChatSession& session) {
  const std::string base = session.id;
  for (int n = 1; n <= kMaxIdSuffix; ++n) {
    const std::string id = n == 1 ? base : base + "-" + std::to_string(n);
    const std::string path = SessionFilePath(id);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      session.id = id;
      session.path = path;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

}  // namespace

std::string SessionFilePath(const std::string& id) { return WideToUtf8(ChatsDir()) + "/" + id + ".json"; }

std::vector<ChatSession> ListSessions() {
  // The listing runs at start-up and after every save; it reads again only the files that
  // changed since the last one.
  static std::mutex busy;
  static SessionListing listing;
  const std::lock_guard<std::mutex> lock(busy);
  return listing.List(ChatsDir());
}

bool LoadSessionMessages(const ChatSession& session, std::vector<ChatMessage>& messages) {
  json doc;
  if (!ReadJsonObject(Utf8ToWide(session.path), doc)) return false;
  messages.clear();
  const auto it = doc.find("messages");
  if (it != doc.end()) MessagesFromJson(*it, messages);
  return true;
}

bool SaveSession(ChatSession& session, const std::vector<ChatMessage>& messages) {
  if (messages.empty()) return false;
  session.title = DeriveSessionTitle(messages);
  session.updated = NowUnixSeconds();
  session.messageCount = static_cast<std::int64_t>(messages.size());
  if (session.id.empty()) session.id = NewSessionId();
  bool claimed = false;
  if (session.path.empty()) {
    if (!ClaimSessionFile(session)) return false;
    claimed = true;
  }
  const json doc = SessionDocument(session.id, session.title, session.updated, messages);
  const bool written = WriteWholeFile(Utf8ToWide(session.path), JsonText(doc));
  if (!written && claimed) {
    // Leave no empty file behind that would hold the name without a conversation in it,
    // and no path to it: the next save claims a name again.
    ::unlink(session.path.c_str());
    session.path.clear();
  }
  return written;
}

bool DeleteSessionFile(const ChatSession& session) {
  if (session.path.empty()) return false;
  return ::unlink(session.path.c_str()) == 0;
}

ImportResult ImportSession(const std::wstring& sourcePath, ChatSession& session,
                           std::vector<ChatMessage>& messages) {
  json doc;
  if (!ReadJsonObject(sourcePath, doc)) return ImportResult::kNotASession;
  messages.clear();
  const auto it = doc.find("messages");
  if (it != doc.end()) MessagesFromJson(*it, messages);
  if (messages.empty()) return ImportResult::kNotASession;
  ForgetAttachmentPaths(messages);
  session = ChatSession();
  session.id = NewSessionId() + "-import";
  session.title = DeriveSessionTitle(messages);
  session.messageCount = static_cast<std::int64_t>(messages.size());
  // The path is left for SaveSession to claim, so an import never replaces another file.
  return SaveSession(session, messages) ? ImportResult::kStored : ImportResult::kNotStored;
}

void RemoveStaleSessionTemps() {
  const auto ofSession = [](std::string_view target) {
    return target.size() > 5 && target.substr(target.size() - 5) == ".json";
  };
  RemoveStaleWriteTemps(ChatsDir(), ofSession, kStaleWriteTempAge);
}

bool ExportSession(const std::wstring& targetPath, const std::vector<ChatMessage>& messages,
                   const std::string& title) {
  const std::string t = title.empty() ? DeriveSessionTitle(messages) : title;
  const json doc = SessionDocument(NewSessionId(), t, NowUnixSeconds(), messages);
  return WriteWholeFile(targetPath, JsonText(doc, 2));
}

}  // namespace ks
