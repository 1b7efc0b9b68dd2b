// SPDX-License-Identifier: GPL-3.0-or-later
#include "statefolder.h"

#include <QStandardPaths>

namespace StateFolder {

QString path()
{
    // Not Qt's application data folder: naming the organisation moved that
    // one level down (…/Voltari/Voltari), and journals of earlier runs must
    // still be found. Named here, not by the application's name, so
    // voltari-cli finds the same folder as the window.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Voltari");
}

} // namespace StateFolder
