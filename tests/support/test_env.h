#pragma once

// Test fixtures for things the program reads from its surroundings: a private temporary
// folder and environment variables that are put back when the test ends.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace ks::test {

// A fresh folder under the system temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets or unsets environment variables for its lifetime.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

 private:
  void Remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

// Points the per-user data root ($XDG_DATA_HOME) at a private temporary folder, so tests
// never touch the real data folder.
class ScopedDataHome {
 public:
  ScopedDataHome() { env_.Set("XDG_DATA_HOME", dir_.Path()); }
  const std::string& Root() const { return dir_.Path(); }
  std::string AppDir() const { return dir_.Path() + "/Kestrane"; }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

// Whole-file helpers for assertions.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& data);
bool FileExists(const std::string& path);

}  // namespace ks::test
