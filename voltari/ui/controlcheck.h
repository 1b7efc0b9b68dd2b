// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Loads the chart control as the window does, without a window, and says
// which library provided it: how a packager or a user with a blank chart
// checks an installation. Returns the exit status (0 found, 1 not).
int checkControls();
