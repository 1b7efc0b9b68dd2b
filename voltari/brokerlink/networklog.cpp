// SPDX-License-Identifier: GPL-3.0-or-later
#include "networklog.h"

// Defines the network log category, with debug messages off by default.
Q_LOGGING_CATEGORY(lcNetwork, "voltari.network", QtInfoMsg)
