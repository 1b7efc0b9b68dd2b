// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the window and voltari-cli keep their state, ~/.local/share/Voltari:
// the window's journals of unsaved readings, the outboxes both share, and
// the keys of followers' client ids, each in a folder of its own there.
namespace StateFolder {

QString path();

} // namespace StateFolder
