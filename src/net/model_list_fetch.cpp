/*
 * Runs one model list fetch on a worker and passes the outcome through mutex-guarded fields;
 * `ready_` marks it as untaken until Poll moves it out.
 */
#include "net/model_list_fetch.h"

#include <utility>

#include "net/model_list.h"

namespace ks {

void ModelListFetch::Start(const std::string& base, const std::string& apiKey) {
  Stop();
  worker_.Start([this, base, apiKey] {
    std::vector<std::string> ids;
    std::string error;
    FetchModelList(base, apiKey, ids, error, &worker_.StopFlag());
    std::lock_guard<std::mutex> lock(mutex_);
    ids_ = std::move(ids);
    error_ = std::move(error);
    ready_ = true;
  });
}

void ModelListFetch::Stop() {
  // Waited for without holding `mutex_`, which the job needs to store its outcome; locking first
  // could deadlock.
  worker_.Stop();
  // What a stopped fetch stored is the stop itself; nobody asked for it.
  std::lock_guard<std::mutex> lock(mutex_);
  ready_ = false;
}

bool ModelListFetch::Poll(std::vector<std::string>& ids, std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ready_) return false;
  ready_ = false;
  ids = std::move(ids_);
  error = std::move(error_);
  return true;
}

}  // namespace ks
