#pragma once

class QObject;

namespace ks {

// Builds and draws, out of sight, a reply with every kind of block (text after some thinking,
// code, a table), one kind per event-loop turn, so the code paths, font files and glyphs the first
// frames of a real reply need are already loaded when it streams in. Started when a question
// is sent: the wait for the first token is the moment nothing else is being drawn. The steps
// stop when `owner` is destroyed.
void WarmUpReplyRendering(QObject* owner);

}  // namespace ks
