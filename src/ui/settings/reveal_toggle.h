#pragma once

class QAction;
class QLineEdit;

namespace ks {

// Puts an eye button at the end of a password field that shows and hides what was typed,
// so a pasted key can be checked. Returns the checkable action (checked: shown).
QAction* AddRevealToggle(QLineEdit* edit);

}  // namespace ks
