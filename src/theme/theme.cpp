/*
 * Supplies the dark look of the application: a font, a palette and one long style sheet. The sheet
 * is joined from fixed rule texts and from two functions that write palette.h colours into rules,
 * so that paint code and sheet share those values. Qt draws from the palette where no rule names a
 * colour, for links in text for example, and the sheet overrides it elsewhere. AppFont asks the
 * running application for its font, while the sheet is plain text and needs no application object.
 */
#include "theme/theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <string>

#include "theme/palette.h"

namespace ks {

QFont AppFont() {
  // Starting from the application's font keeps its family as the fallback when no candidate below
  // is installed. A QGuiApplication must exist by now, for this call and for the font database.
  QFont font = QGuiApplication::font();
  const QStringList installed = QFontDatabase::families();
  // In order of preference, the first installed one wins: with both Segoe UI and SimSun present
  // but neither YaHei, the font is Segoe UI.
  for (const char* candidate : {"Microsoft YaHei UI", "Microsoft YaHei", "Segoe UI", "SimSun"}) {
    const QString name = QString::fromLatin1(candidate);
    if (installed.contains(name, Qt::CaseInsensitive)) {
      font.setFamily(name);
      break;
    }
  }
  // In points, so it follows the screen's DPI. Widgets under the style sheet take the 13px of its
  // first rule instead; this size remains for text drawn without the sheet.
  font.setPointSizeF(9.5);
  return font;
}

// Many of these colours stand in the sheet as hex literals too: Window (27, 30, 34) is #1B1E22,
// Base (30, 33, 38) is #1E2126 and Highlight (59, 92, 153) is #3B5C99. The two are written
// separately, so a change to one has to be made in the other as well.
QPalette AppPalette() {
  QPalette p;
  const auto set = [&p](QPalette::ColorRole role, QColor color) {
    // All covers the active, inactive and disabled groups, so a selection keeps its colour when
    // the window loses focus. The palette therefore gives disabled controls no look of their own;
    // that comes from the sheet's :disabled rules.
    p.setBrush(QPalette::All, role, QBrush(color, Qt::SolidPattern));
  };
  set(QPalette::Window, QColor(27, 30, 34));
  set(QPalette::WindowText, QColor(230, 233, 237));
  set(QPalette::Base, QColor(30, 33, 38));
  set(QPalette::AlternateBase, QColor(35, 38, 43));
  set(QPalette::Text, QColor(230, 233, 237));
  set(QPalette::Button, QColor(44, 49, 56));
  set(QPalette::ButtonText, QColor(215, 220, 226));
  set(QPalette::BrightText, QColor(255, 107, 107));
  set(QPalette::Highlight, QColor(59, 92, 153));
  set(QPalette::HighlightedText, QColor(Qt::white));
  set(QPalette::ToolTipBase, QColor(44, 49, 56));
  set(QPalette::ToolTipText, QColor(230, 233, 237));
  set(QPalette::PlaceholderText, QColor(124, 132, 143));
  set(QPalette::Light, QColor(47, 52, 59));
  set(QPalette::Mid, QColor(58, 65, 74));
  set(QPalette::Dark, QColor(21, 24, 27));
  set(QPalette::Shadow, QColor(16, 18, 21));
  // Links in replies: Qt's default dark blue is unreadable on the dark bubbles.
  set(QPalette::Link, QColor(110, 168, 255));
  set(QPalette::LinkVisited, QColor(160, 140, 230));
  return p;
}

// Rule order matters: a later rule of equal specificity wins (QDialog ends up #23262B).
// The dock's icon and restore buttons and the cards' close buttons get flat rules of their
// own: without one, Linux styles paint them as dark squares. The focus rules come last so
// that the keyboard's place shows over hover and checked looks; the spin boxes draw their
// own arrows, which the styled frame would otherwise hide.
namespace {

// The rules above the module cards.
const char* const kBaseRules = R"QSS(
* { font-size: 13px; }
QWidget { background: transparent; color: #E6E9ED; }
QMainWindow, QDialog, QMessageBox { background: #1B1E22; }
QWidget#Root { background: #1B1E22; }
)QSS";

// Module cards: their fill is also painted by the chat list under its bubbles.
std::string CardRules() {
  const std::string card = palette::Hex(palette::kCard).toStdString();
  const std::string line = palette::Hex(palette::kLine).toStdString();
  // The 10px radius has to match the top corners of ModuleHead in the control rules, or the head
  // would stick out of the card's rounding. While the card's dropHi property is "true", a more
  // specific rule further down replaces this border only; fill and radius stay.
  return "QFrame#ModuleCard { background: " + card + "; border: 1px solid " + line +
         "; border-radius: 10px; }\n";
}

// A pressed button is usually hovered as well, so :pressed must follow :hover to win, and
// :disabled comes after both. A rule with an object name outranks the plain QPushButton states
// whatever the order, which is why Primary, Ghost and Pill bring state rules of their own. The
// names must equal the widgets' objectName exactly: a misspelt one raises no error, the rule just
// never applies. The #2F343B under the head is the value of kLine, written out.
const char* const kControlRules =
    R"QSS(QFrame#ModuleHead { background: transparent; border: none; border-bottom: 1px solid #2F343B; border-top-left-radius: 10px; border-top-right-radius: 10px; }
QLabel#ModuleTitle { color: #E6E9ED; font-size: 13px; font-weight: 600; }
QLabel#ModuleHint { color: #7C848F; font-size: 11px; }
QLabel#Muted { color: #8A929C; }
QLabel#Body { color: #E6E9ED; }

QPushButton { background: #2C3138; color: #D7DCE2; border: 1px solid #3A414A; border-radius: 7px; padding: 5px 11px; }
QPushButton:hover { background: #343B44; border-color: #4A5460; }
QPushButton:pressed { background: #272C33; }
QPushButton:disabled { color: #6B7280; background: #262A30; border-color: #333941; }
QPushButton#Primary { background: #4C8DFF; border: 1px solid #4C8DFF; color: #FFFFFF; font-weight: 600; }
QPushButton#Primary:hover { background: #5D98FF; border-color: #5D98FF; }
QPushButton#Primary:disabled { background: #34405A; border-color: #34405A; color: #93A0B4; }
QPushButton#Ghost { background: transparent; border: 1px solid transparent; color: #A9B2BD; padding: 4px 8px; }
QPushButton#Ghost:hover { background: #2E343C; color: #E6E9ED; }
QPushButton#Pill { background: #2C3138; border: 1px solid #3A414A; color: #C3CAD3; border-radius: 12px; padding: 3px 10px; font-size: 12px; }
QPushButton#Pill:checked { background: #34405A; border-color: #4C8DFF; color: #CFE0FF; }
)QSS";

// Code blocks, by object name (a style sheet of a block's own would be parsed anew for every
// block a reply starts); their page is also painted by the code editor's backdrop.
std::string CodeBlockRules() {
  using palette::Hex;
  // Gives std::string, so that each + below joins text; two bare literals side by side could not
  // be added.
  const auto hex = [](palette::Rgb c) { return Hex(c).toStdString(); };
  const std::string radius = std::to_string(palette::kCodeRadius) + "px";
  // Frame and head share one radius, so the head's fill follows the frame's top corners. The head
  // rounds only those, because the code page continues straight below it.
  return "QFrame#CodeWrap { background: " + hex(palette::kCodePage) + "; border: 1px solid " +
         hex(palette::kLine) + "; border-radius: " + radius +
         "; }\n"
         "QWidget#CodeHead { background: " +
         hex(palette::kCodeHead) + "; border: none; border-top-left-radius: " + radius +
         "; border-top-right-radius: " + radius +
         "; }\n"
         "QLabel#CodeLang { color: " +
         hex(palette::kCodeLanguage) +
         "; font-size: 11px; font-weight: 600; background: transparent; }\n"
         "QLabel#CodeLines { color: " +
         hex(palette::kCodeLineCount) +
         "; font-size: 11px; background: transparent; }\n"
         "QPushButton#CodeCopy { background: transparent; border: none; color: " +
         hex(palette::kCodeCopy) +
         "; padding: 2px 6px; font-size: 11px; }\n"
         "QPushButton#CodeCopy:hover { color: " +
         hex(palette::kCodeCopyHover) + "; }\n";
}

// QTextBrowser is a QTextEdit, so its rule must come after that one to get rid of the fill and
// border. The second spin box rule widens the right padding from 8px to 22px, which keeps digits
// clear of the 20px buttons. The arrow images need EnsureAssets to have registered :/assets, and
// they vanish when the box is disabled or cannot step further. Among the focus rules, Ghost and
// Pill are named because their own border rules outrank QPushButton:focus; Primary and checked
// boxes get a paler ring, as their fill is already #4C8DFF.
const char* const kRestRules = R"QSS(
QPlainTextEdit, QTextEdit { background: #1E2126; color: #E6E9ED; border: 1px solid #2F343B; border-radius: 8px; selection-background-color: #3B5C99; selection-color: #FFFFFF; }
QTextBrowser { background: transparent; color: #E6E9ED; border: none; selection-background-color: #3B5C99; selection-color: #FFFFFF; }
QLineEdit { background: #1E2126; color: #E6E9ED; border: 1px solid #2F343B; border-radius: 7px; padding: 5px 9px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: #4C8DFF; }

QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: #3A414A; border-radius: 5px; min-height: 28px; }
QScrollBar::handle:vertical:hover { background: #4A5563; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: #3A414A; border-radius: 5px; min-width: 28px; }
QScrollBar::handle:horizontal:hover { background: #4A5563; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QComboBox { background: #1E2126; color: #E6E9ED; border: 1px solid #2F343B; border-radius: 7px; padding: 4px 8px; }
QComboBox::drop-down { border: none; width: 18px; }
QComboBox QAbstractItemView { background: #23262B; color: #E6E9ED; border: 1px solid #3A414A; selection-background-color: #34405A; }
QSpinBox, QDoubleSpinBox { background: #1E2126; color: #E6E9ED; border: 1px solid #2F343B; border-radius: 7px; padding: 4px 8px; }
QSpinBox, QDoubleSpinBox { padding-right: 22px; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { subcontrol-origin: border; width: 20px; border: none; background: transparent; }
QAbstractSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 7px; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 7px; }
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: #2E343C; }
QAbstractSpinBox::up-arrow { image: url(:/assets/spin-up.png); width: 9px; height: 5px; }
QAbstractSpinBox::down-arrow { image: url(:/assets/spin-down.png); width: 9px; height: 5px; }
QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off, QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off { image: none; }
QCheckBox { color: #C3CAD3; }
QCheckBox::indicator { width: 15px; height: 15px; border-radius: 4px; border: 1px solid #4A5460; background: #1E2126; }
QCheckBox::indicator:checked { background: #4C8DFF; border-color: #4C8DFF; }

QMenu { background: #23262B; color: #D7DCE2; border: 1px solid #3A414A; border-radius: 8px; padding: 5px; }
QMenu::item { padding: 6px 22px 6px 14px; border-radius: 5px; }
QMenu::item:selected { background: #34405A; }
QMenu::separator { height: 1px; background: #3A414A; margin: 4px 8px; }
QSplitter::handle { background: #2A2F36; }
QSplitter::handle:hover { background: #4C8DFF; }

QTableWidget { background: #1E2126; color: #E6E9ED; border: 1px solid #2F343B; border-radius: 8px; gridline-color: #2F343B; selection-background-color: #3B5C99; }
QHeaderView::section { background: #262A30; color: #A9B2BD; border: none; border-right: 1px solid #2F343B; border-bottom: 1px solid #2F343B; padding: 5px 8px; font-weight: 600; }
QDialog { background: #23262B; }
QTabWidget::pane { border: 1px solid #2F343B; border-radius: 8px; background: #23262B; }
QTabBar::tab { background: transparent; color: #9AA3AE; padding: 7px 14px; border-radius: 6px; }
QTabBar::tab:selected { background: #2E343C; color: #E6E9ED; }
QListView, QListWidget, QTreeView, QTreeWidget { background: #1E2126; color: #E6E9ED; border: 1px solid #2F343B; border-radius: 8px; outline: none; }
QListView::item, QListWidget::item { padding: 6px 8px; border-radius: 6px; }
QListView::item:hover, QListWidget::item:hover { background: #2C3138; }
QListView::item:selected, QListWidget::item:selected { background: #34405A; color: #FFFFFF; }
QGroupBox { border: 1px solid #2F343B; border-radius: 8px; margin-top: 10px; padding-top: 6px; }
QGroupBox::title { color: #A9B2BD; subcontrol-origin: margin; left: 10px; padding: 0 4px; }
QRadioButton { color: #C3CAD3; }
QToolTip { background: #2C3138; color: #E6E9ED; border: 1px solid #3A414A; padding: 4px 7px; }

QFrame#ModuleCard[dropHi="true"] { border: 1px solid #4C8DFF; }
QWidget#DockBar { background: #23262B; border: 1px solid #31363E; border-radius: 10px; }
QLabel#DockTime { color: #E6E9ED; font-size: 21px; font-weight: 600; }
QLabel#DockDate { color: #7C848F; font-size: 11px; }
QLabel#DockMark { background: #3E454F; border-radius: 2px; }
QFrame#DockSep { background: #31363E; border: none; }
QToolButton#DockBtn { color: #C3CAD3; background: transparent; border: 1px solid transparent; border-radius: 7px; padding: 4px 8px; text-align: left; }
QToolButton#DockBtn:hover { background: #2E343C; color: #E6E9ED; }
QToolButton#DockBtn:pressed { background: #272C33; }
QToolButton#DockIconBtn, QToolButton#DockModBtn { color: #C3CAD3; background: transparent; border: 1px solid transparent; border-radius: 7px; padding: 4px 8px; }
QToolButton#DockIconBtn:hover, QToolButton#DockModBtn:hover { background: #2E343C; color: #E6E9ED; }
QToolButton#ModuleClose { color: #8A929C; background: transparent; border: none; border-radius: 4px; padding: 0; }
QToolButton#ModuleClose:hover { background: #2E343C; color: #E6E9ED; }

QPushButton:focus, QPushButton#Ghost:focus, QPushButton#Pill:focus { border-color: #4C8DFF; }
QPushButton#Primary:focus { border-color: #CFE0FF; }
QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus { border-color: #4C8DFF; }
QCheckBox::indicator:focus { border-color: #4C8DFF; }
QCheckBox::indicator:checked:focus { border-color: #CFE0FF; }
QToolButton#DockBtn:focus, QToolButton#DockIconBtn:focus, QToolButton#DockModBtn:focus { border-color: #4C8DFF; }
)QSS";

// Hands out a pointer into a static string, which keeps it valid after the return; a local string
// would leave it dangling.
const char* BuildAppStyleSheet() {
  // The order is part of the result. The base rules go first because their QWidget rule matches
  // every widget with the same weight as QLineEdit or QPushButton, and placed later it would turn
  // those transparent again. The rest goes last so that its focus rules beat equally specific ones
  // such as QPushButton#Pill:checked. The rule texts are pointers to literals, set before any code
  // runs, so they are ready even this early.
  static const std::string sheet = kBaseRules + CardRules() + kControlRules + CodeBlockRules() + kRestRules;
  return sheet.c_str();
}

}  // namespace

// Built when the program starts, before main runs; nothing reads it earlier.
const char* const kAppStyleSheet = BuildAppStyleSheet();

}  // namespace ks
