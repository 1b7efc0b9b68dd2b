// SPDX-License-Identifier: GPL-3.0-or-later
#include "countedtext.h"

namespace CountedText {

// Joins the locale's number and the matching word: 1 takes one, while 0 and 2 take many.
QString of(qint64 count, const char *one, const char *many, const QLocale &locale)
{
    return QStringLiteral("%1 %2").arg(locale.toString(count),
                                       QLatin1String(count == 1 ? one : many));
}

} // namespace CountedText
