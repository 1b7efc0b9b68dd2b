// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The random part of the collector's client id, kept in the archive's
// state folder (FOLDER/.voltari-collect/client-key), so that nobody who
// knows the host, the folder and the prefix can work out the id and take
// the collector's session (and the readings the broker keeps in it) over.
//
// A new archive gets 16 random bytes, as 32 hexadecimal digits. An archive
// of an earlier collector, which had no key, gets "none": it keeps the id
// it had, so what the broker kept for it in its session is still archived.
// Removed, the file is made again with a random key.
namespace ClientKey {

constexpr const char *FileName = "client-key";
constexpr const char *None = "none";

// The key in the state folder open as `stateFolder` (whose path is
// `stateFolderPath`), made when missing: random, or "none" when `earlier`
// (the archive was made by an earlier collector). False with the reason
// when it cannot be read or made, is a link, or holds anything else.
// `made`: the file was made now.
bool load(int stateFolder, const QString &stateFolderPath, bool earlier, QString &key,
          QString &error, bool *made = nullptr);

// The client id: `base`, then "-" and the key unless it is "none".
QString clientId(const QString &base, const QString &key);

} // namespace ClientKey
