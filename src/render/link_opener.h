#pragma once

#include <QUrl>
#include <functional>

namespace ks {

// Links in rendered replies are written by a remote model and are not trusted: only web
// and mail links are handed to the system; a file: link or a custom scheme could start a
// local program.
bool IsOpenableLink(const QUrl& url);

// Hands `url` to the link opener when IsOpenableLink allows it; returns whether it did.
bool OpenReplyLink(const QUrl& url);

// What finally opens a link; the default is QDesktopServices::openUrl. Tests put a recorder
// here. Returns the opener that was installed before.
using LinkOpener = std::function<void(const QUrl&)>;
LinkOpener SetLinkOpener(LinkOpener opener);

}  // namespace ks
