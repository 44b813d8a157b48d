/*
 * Filters links by scheme and passes allowed ones to a single replaceable opener shared by the
 * whole process.
 */
#include "render/link_opener.h"

#include <QDesktopServices>

namespace ks {
namespace {

LinkOpener& CurrentOpener() {
  static LinkOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return opener;
}

}  // namespace

bool IsOpenableLink(const QUrl& url) {
  if (!url.isValid()) return false;
  // A relative link has an empty scheme and is refused.
  const QString scheme = url.scheme().toLower();
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool OpenReplyLink(const QUrl& url) {
  if (!IsOpenableLink(url)) return false;
  // Calling an empty std::function would throw, so one is skipped.
  if (CurrentOpener()) CurrentOpener()(url);
  return true;
}

LinkOpener SetLinkOpener(LinkOpener opener) {
  LinkOpener previous = std::move(CurrentOpener());
  CurrentOpener() = std::move(opener);
  return previous;
}

}  // namespace ks
