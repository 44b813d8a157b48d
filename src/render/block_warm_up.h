#pragma once

namespace ks {

// The first text, code and table blocks a process shows each cost several frames' time
// once: Qt binds and pages in the code of their widgets and of the Markdown reader, loads
// the fonts they fall back to for Chinese, bold, headings and code, and works out their
// style from the application's style sheet. An awaited reply pays this while it waits for
// its first words, one block kind per idle turn, off screen, instead of in the middle of
// the stream. Only the first call of a process does anything.
void WarmUpBlockWidgetsWhenIdle();

}  // namespace ks
