#pragma once

#include <QFont>

namespace ks {

// The monospaced font of code and table blocks; built fresh at every call.
QFont CodeFont();

}  // namespace ks
