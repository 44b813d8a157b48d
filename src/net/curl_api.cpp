/*
 * Loads libcurl at run time and hands out a table of its functions. Curl picks a library object,
 * the test one if set, and asks its Api for the table; the first such call on an object runs Load,
 * which opens the library, resolves the names and initialises it. Each failing step leaves a
 * message that Api copies to its callers.
 */
#include "net/curl_api.h"

#include <dlfcn.h>

namespace ks {

namespace {

constexpr char kSystemSoname[] = "libcurl.so.4";
constexpr char kCannotLoad[] = "无法加载网络库 libcurl：";

std::atomic<CurlLibrary*> g_testLibrary{nullptr};

// Function is deduced from the slot, so the symbol gets the type the curl header declares. A
// missing name leaves the slot as it was.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& slot) {
  void* symbol = dlsym(handle, name);
  if (!symbol) return false;
  slot = reinterpret_cast<Function>(symbol);
  return true;
}

// dlerror clears the message it returns, so call this once, directly after the failed loader call.
std::string LoaderError(const std::string& fallback) {
  const char* why = dlerror();
  return kCannotLoad + (why ? std::string(why) : fallback);
}

}  // namespace

void CurlLibrary::Load() {
  ++loads_;
  // Local, so that its symbols never stand in for anyone else's; bound now, so that a
  // library too old for a function fails here and not halfway through a request.
  void* handle = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error_ = LoaderError(soname_);
    return;
  }
  CurlApi api;
  // The chain stops at the first missing name, so the loader's message is about that one.
  const bool resolved =
      Resolve(handle, "curl_global_init", api.global_init) && Resolve(handle, "curl_free", api.free) &&
      Resolve(handle, "curl_url", api.url) && Resolve(handle, "curl_url_set", api.url_set) &&
      Resolve(handle, "curl_url_get", api.url_get) && Resolve(handle, "curl_url_cleanup", api.url_cleanup) &&
      Resolve(handle, "curl_slist_append", api.slist_append) &&
      Resolve(handle, "curl_slist_free_all", api.slist_free_all) &&
      Resolve(handle, "curl_easy_init", api.easy_init) &&
      Resolve(handle, "curl_easy_cleanup", api.easy_cleanup) &&
      Resolve(handle, "curl_easy_setopt", api.easy_setopt) &&
      Resolve(handle, "curl_easy_getinfo", api.easy_getinfo) &&
      Resolve(handle, "curl_multi_init", api.multi_init) &&
      Resolve(handle, "curl_multi_cleanup", api.multi_cleanup) &&
      Resolve(handle, "curl_multi_add_handle", api.multi_add_handle) &&
      Resolve(handle, "curl_multi_remove_handle", api.multi_remove_handle) &&
      Resolve(handle, "curl_multi_perform", api.multi_perform) &&
      Resolve(handle, "curl_multi_info_read", api.multi_info_read) &&
      Resolve(handle, "curl_multi_poll", api.multi_poll);
  if (!resolved) {
    // Built before dlclose, which could replace the loader's message.
    error_ = LoaderError(soname_ + "：缺少所需的函数");
    dlclose(handle);  // nothing of it has run yet
    return;
  }
  if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    error_ = std::string(kCannotLoad) + "初始化失败";
    return;
  }
  api_ = api;
  usable_ = true;
}

const CurlApi* CurlLibrary::Api(std::string& error) {
  // Threads arriving during the load wait here, so the fields read below are final and need no
  // lock.
  std::call_once(once_, [this] { Load(); });
  if (!usable_) {
    error = error_;
    return nullptr;
  }
  return &api_;
}

const CurlApi* Curl(std::string& error) {
  if (CurlLibrary* library = g_testLibrary.load()) return library->Api(error);
  static CurlLibrary system(kSystemSoname);
  return system.Api(error);
}

void UseCurlLibraryForTest(CurlLibrary* library) { g_testLibrary = library; }

}  // namespace ks
