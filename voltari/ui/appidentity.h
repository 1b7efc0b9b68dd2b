// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The names the desktop knows the program by, and the folders they give:
// settings under ~/.config/Voltari/, the journal of unsaved readings in
// ~/.local/share/Voltari/.
namespace AppIdentity {

// Names the organisation and the application. Call once the application
// object exists, before anything reads settings or standard paths.
void apply();

// The folder of the journal: StateFolder::path(), where it always was,
// not Qt's application data folder (…/Voltari/Voltari once the
// organisation is named), so journals of earlier runs are still found.
QString stateFolder();

// Settings written before the organisation had a name lived under
// "Unknown Organization". When there are such settings and none of the
// named organisation yet, they are copied over and the old file removed,
// so this happens once. True when settings were carried over.
bool carryOverSettings();

} // namespace AppIdentity
