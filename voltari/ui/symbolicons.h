// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The toolbar's and the program's artwork, painted as vectors so it stays
// crisp at any size and scale.
namespace SymbolIcons {

enum class Symbol { New, Open, Save, Print, Stop, Start, About, Application };

QIcon icon(Symbol symbol);

} // namespace SymbolIcons
