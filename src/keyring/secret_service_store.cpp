/*
 * Runs keyring operations, which answer asynchronously, as blocking calls. Each public method
 * creates a job, sets its entry name and passes it to Run, which spins a local event loop until
 * the job finishes or the time limit expires. The methods then translate the answer into their own
 * results. A timeout sets a flag shared by all of them, after which Run starts no further jobs.
 */
#include "keyring/secret_service_store.h"

#include <qt6keychain/keychain.h>

#include <QCryptographicHash>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "util/data_paths.h"
#include "util/text.h"

namespace ks {

namespace {

// The entry asked for by Available: reading it proves the keyring answers, whatever it holds.
constexpr char kProbeEntry[] = "availability-check";

// The prefix keeps profile entries apart from the probe entry, whatever the id is.
QString EntryName(const std::string& id) { return QString::fromStdString("api-key-" + id); }

}  // namespace

// The defaults describe a job that never answered, so callers test `finished` before they trust
// `error`.
struct SecretServiceStore::Answer {
  bool finished = false;
  QKeychain::Error error = QKeychain::OtherError;
  QByteArray data;
};

SecretServiceStore::SecretServiceStore(std::string service, int waitMs)
    : service_(std::move(service)), waitMs_(waitMs) {}

SecretServiceStore::~SecretServiceStore() = default;

// The job must be on the heap and belongs to this call from here on: it is deleted later if never
// started, and deletes itself otherwise.
template <typename Job>
SecretServiceStore::Answer SecretServiceStore::Run(Job* job) {
  Answer answer;
  if (unanswered_) {
    job->deleteLater();
    return answer;
  }
  // Without a fallback the library would keep the secret in a plain settings file when no
  // keyring is there.
  job->setInsecureFallback(false);
  job->setAutoDelete(true);  // a job left behind after the wait deletes itself when it ends
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  // The lambda refers to locals of this call, so it must not run after the return; `loop` as
  // context ties the connection to the loop's lifetime.
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&answer, &loop](QKeychain::Job* done) {
    answer.finished = true;
    answer.error = done->error();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) answer.data = read->binaryData();
    loop.quit();
  });
  // The job may already have deleted itself by the time the wait is over; the guarded pointer then
  // reads null.
  QPointer<Job> guard(job);
  job->start();
  limit.start(waitMs_);
  // A job that finishes inside start() has called quit() before the loop runs, which would have no
  // effect on a later exec(). User input is held back so that a click cannot re-enter the program
  // during the wait.
  if (!answer.finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!answer.finished) {
    unanswered_ = true;
    if (guard) QObject::disconnect(guard, nullptr, &loop, nullptr);
  }
  return answer;
}

bool SecretServiceStore::Available() {
  auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service_));
  job->setKey(kProbeEntry);
  const Answer answer = Run(job);
  // A missing entry is still an answer from a working keyring.
  return answer.finished && (answer.error == QKeychain::NoError || answer.error == QKeychain::EntryNotFound);
}

KeyStore::Read SecretServiceStore::Get(const std::string& id, std::string& key) {
  auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service_));
  job->setKey(EntryName(id));
  const Answer answer = Run(job);
  if (!answer.finished) return Read::kFailed;
  if (answer.error == QKeychain::EntryNotFound) return Read::kMissing;
  if (answer.error != QKeychain::NoError) return Read::kFailed;
  // `key` is written only on success; the other results leave the caller's value as it was.
  key = answer.data.toStdString();
  return Read::kFound;
}

bool SecretServiceStore::Put(const std::string& id, const std::string& key) {
  auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service_));
  job->setKey(EntryName(id));
  job->setBinaryData(QByteArray::fromStdString(key));
  const Answer answer = Run(job);
  return answer.finished && answer.error == QKeychain::NoError;
}

bool SecretServiceStore::Remove(const std::string& id) {
  auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service_));
  job->setKey(EntryName(id));
  const Answer answer = Run(job);
  // Removing an entry that is not there counts as success, so the call can be repeated.
  return answer.finished && (answer.error == QKeychain::NoError || answer.error == QKeychain::EntryNotFound);
}

std::string KeyringServiceName() {
  // Two data folders are two programs with profiles of their own; their keys stay apart.
  const QByteArray folder = QByteArray::fromStdString(WideToUtf8(AppDataDir()));
  // Twelve hex digits are the first 48 bits of the hash; the same folder gives the same name on
  // every run, which is what finds the stored keys again.
  return "Kestrane API keys " +
         QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(12).toStdString();
}

}  // namespace ks
