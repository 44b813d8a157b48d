#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace ks {

// The dock's clock line, "HH:mm".
QString DockTimeText(const QTime& time);

// The dock's date line: month and day without padding, then the weekday ("12月31日 周三").
QString DockDateText(const QDate& date);

}  // namespace ks
