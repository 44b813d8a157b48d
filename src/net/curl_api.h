#pragma once

// The HTTP library, opened on the first request instead of at start: a start that sends
// nothing then maps none of it, nor the two dozen TLS, directory and compression libraries
// it pulls in. Only the exchange in http.cpp uses it; its header gives types and constants.

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <string>

namespace ks {

// The library's functions the exchange calls, each resolved by name.
struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_free) free = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
};

// One shared library, opened by its soname from the system's library path the first time
// any thread asks for it, and initialised once. It is never closed: a lookup given up on
// may still be finishing inside it on a thread of its own.
class CurlLibrary {
 public:
  explicit CurlLibrary(std::string soname) : soname_(std::move(soname)) {}
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;

  // The functions, or null with `error` saying why the library cannot be used (Chinese,
  // with the loader's own words). The answer of the first call stands for good.
  const CurlApi* Api(std::string& error);

  // How many times the library was opened (at most once), for tests.
  int Loads() const { return loads_.load(); }

 private:
  void Load();

  const std::string soname_;
  std::once_flag once_;
  std::atomic<int> loads_{0};
  CurlApi api_;
  bool usable_ = false;
  std::string error_;
};

// The system's library ("libcurl.so.4"), or the one a test put in its place.
const CurlApi* Curl(std::string& error);

// Makes Curl() use `library` (null: the system's again); it must outlive every request.
void UseCurlLibraryForTest(CurlLibrary* library);

}  // namespace ks
