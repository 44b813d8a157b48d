/*
 * Builds the paths of the program's files and creates some of the folders on the way. Most paths
 * start from DataRootDir; AppDataDir adds the account's home folder as a fallback and creates the
 * result, and the config, chats and layout paths build on it. The displayed path and the boot log
 * path are only composed, without touching the disk.
 */
#include "util/data_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "util/paths.h"
#include "util/private_temp.h"
#include "util/text.h"

namespace ks {

namespace {

// mkdir -p; a missing XDG data root is created as the freedesktop rules ask (private to the user).
void MakeDirs(const std::string& path) {
  if (path.empty()) return;
  // The search starts at 1 to skip the leading slash: "/a/b/c" makes "/a", then "/a/b", and the
  // last call makes the full path. Results are ignored, since a folder that already exists also
  // makes mkdir fail.
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    ::mkdir(path.substr(0, pos).c_str(), 0700);
  }
  ::mkdir(path.c_str(), 0700);
}

std::string HomeFromPasswd() {
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir) {
    // pw_dir points into buf, so it is copied into the returned string before buf is freed.
    return result->pw_dir;
  }
  return "";
}

constexpr char kProgramFolder[] = "/Kestrane";

}  // namespace

std::wstring AppDataDir() {
  std::string root = DataRootDir();
  if (root.empty()) {
    const std::string home = HomeFromPasswd();
    root = home.empty() ? std::string() : home + "/.local/share";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const std::string dir = root + kProgramFolder;
  MakeDirs(dir);
  return Utf8ToWide(dir);
}

std::string DisplayedAppDataDir() {
  const std::string root = DataRootDir();
  if (root.empty()) return std::string("~/.local/share") + kProgramFolder;
  return root + kProgramFolder;
}

std::wstring ConfigFileInDataDir() { return AppDataDir() + L"/config.json"; }

std::wstring ConfigFileBesideExe() {
  const std::string exeDir = ExeDir();
  // Without this test an unknown folder would give "/config.json", a path at the file system root.
  if (exeDir.empty()) return L"";
  return Utf8ToWide(exeDir) + L"/config.json";
}

std::wstring ChatsDir() {
  static std::string cachedRoot;
  static std::wstring cachedDir;
  static bool cached = false;
  const std::string root = DataRootDir();
  // The flag is needed besides the comparison: with no data root, root is "" and equals the
  // initial cachedRoot, so the first call would return an empty path.
  if (!cached || root != cachedRoot) {
    cachedDir = AppDataDir() + L"/chats";
    ::mkdir(WideToUtf8(cachedDir).c_str(), 0700);
    cachedRoot = root;
    cached = true;
  }
  return cachedDir;
}

std::string BootLogDir() {
  const std::string root = DataRootDir();
  if (root.empty()) return "";
  return root + kProgramFolder + "/KestraneQt";
}

std::string BootLogPath() {
  const std::string folder = BootLogDir();
  return folder.empty() ? "" : folder + "/boot.log";
}

std::string LockFilePath(const std::string& dataFolder) { return dataFolder + "/kestrane.lock"; }

std::wstring LayoutIniPath() {
  // AppDataDir() has to run first, because the single mkdir below creates no missing parents.
  const std::wstring folder = AppDataDir() + L"/Kestrane";
  // Made the way the toolkit made it when it chose this folder: open as the umask allows.
  ::mkdir(WideToUtf8(folder).c_str(), 0777);
  return folder + L"/layout.ini";
}

std::string PastedImagesDir(const std::string& tempRoot) {
  return PrivateFolderIn(tempRoot, "KestranePaste");
}

std::string ReopenedAttachmentsDir(const std::string& tempRoot) {
  return PrivateFolderIn(tempRoot, "KestraneAttach");
}

}  // namespace ks
