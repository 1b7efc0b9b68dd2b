// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Declares the network log category for sources that log to it.
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
