/*
 * Formats a time and a date as the dock's two lines of text.
 */
#include "ui/dock/dock_clock.h"

namespace ks {

QString DockTimeText(const QTime& time) { return time.toString("HH:mm"); }

QString DockDateText(const QDate& date) {
  static const char* const kWeekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  const int day = date.dayOfWeek();
  // An invalid date yields day 0, so the table is not read.
  const QString weekday = day >= 1 && day <= 7 ? QString::fromUtf8(kWeekdays[day - 1]) : QString();
  return QString::fromUtf8("%1月%2日 %3").arg(date.month()).arg(date.day()).arg(weekday);
}

}  // namespace ks
