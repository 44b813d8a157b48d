#pragma once

#include <QColor>
#include <QString>

namespace ks {

// The colours and sizes that style sheets and paint code must agree on. Paint code that fills
// what a style sheet also paints (a block on its bubble, the code editor's page, the chat
// list on its card) reads them from here, and the sheets are built from the same values:
// change a colour here and both follow.
namespace palette {

struct Rgb {
  int r;
  int g;
  int b;
};

// Cards: the module cards' fill (the chat list paints it under its bubbles) and the line of
// cards, reply bubbles and code blocks.
inline constexpr Rgb kCard{0x23, 0x26, 0x2B};
inline constexpr Rgb kLine{0x2F, 0x34, 0x3B};

// Bubbles: the fill that the block widgets paint behind themselves, and the border.
inline constexpr Rgb kUserBubble{0x3A, 0x5B, 0x96};
inline constexpr Rgb kUserBubbleBorder{0x47, 0x67, 0x9F};
inline constexpr Rgb kReplyBubble{0x26, 0x2A, 0x30};
inline constexpr int kBubbleRadius = 10;
inline constexpr int kBubblePaddingX = 12;
inline constexpr int kBubblePaddingY = 9;
// What a bubble draws at its bottom below the last block (padding, border, rounded corners):
// repainted again when the bubble grows.
inline constexpr int kBubbleEdgeBand = 12;

// Code: the page behind code (code blocks and inline code spans), the head, its texts and the
// editor's scroll bar.
inline constexpr Rgb kCodePage{0x1A, 0x1D, 0x22};
inline constexpr Rgb kCodeHead{0x21, 0x26, 0x30};
inline constexpr Rgb kCodeLanguage{0x8F, 0xB6, 0xFF};
inline constexpr Rgb kCodeLineCount{0x6E, 0x78, 0x85};
inline constexpr Rgb kCodeCopy{0x8A, 0x92, 0x9C};
inline constexpr Rgb kCodeCopyHover{0xCF, 0xE0, 0xFF};
inline constexpr Rgb kCodeScrollTrack{0x15, 0x18, 0x1C};
inline constexpr Rgb kCodeScrollHandle{0x4A, 0x55, 0x63};
inline constexpr Rgb kInlineCodeText{232, 177, 113};
inline constexpr int kCodeRadius = 8;

// Formulas: what was not understood, shown as its source.
inline constexpr Rgb kMathWarning{0xE8, 0x9A, 0x5C};
inline constexpr int kCodeEditorPaddingX = 8;
inline constexpr int kCodeEditorPaddingY = 4;

// A reply's thinking, quieter than its answer: the header, the text, the rule beside it;
// and the line of figures under a finished reply.
inline constexpr Rgb kThinkingHeader{0x9A, 0xA3, 0xAE};
inline constexpr Rgb kThinkingText{0x8C, 0x95, 0xA0};
inline constexpr Rgb kThinkingRule{0x3D, 0x44, 0x4E};
inline constexpr Rgb kReplyFigures{0x7A, 0x84, 0x90};
// The ring around a focused control drawn by the program itself.
inline constexpr Rgb kFocusRing{0x5B, 0x8D, 0xEF};
// A search match: marked in a bubble's text and in the search's result snippets. Amber,
// because the selection colour is nearly the user bubble's own blue.
inline constexpr Rgb kSearchMatch{0xF0, 0xB4, 0x3C};
inline constexpr Rgb kSearchMatchText{0x1A, 0x1D, 0x22};

inline QColor Colour(Rgb c) { return QColor(c.r, c.g, c.b); }
// As style sheets write it: "#1A1D22".
inline QString Hex(Rgb c) { return QString::asprintf("#%02X%02X%02X", c.r, c.g, c.b); }

}  // namespace palette
}  // namespace ks
