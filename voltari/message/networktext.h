// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

// Text that came over the network, made fit to print: whoever sent it
// chose every character, and a terminal obeys control characters.
namespace NetworkText {

// `text` as it may be printed: control and other unprintable characters as
// \x.. or \u...., a backslash doubled, at most `length` characters and
// "..." after them.
QString printable(QStringView text, qsizetype length = 64);

} // namespace NetworkText
