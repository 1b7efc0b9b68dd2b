// SPDX-License-Identifier: GPL-3.0-or-later
#include "collectorlog.h"

// What the collector says to a person goes to its notes; the log has the
// details, for QT_LOGGING_RULES="voltari.collector.debug=true".
Q_LOGGING_CATEGORY(lcCollector, "voltari.collector", QtInfoMsg)
