// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerconnection.h"

#include <QFileInfo>

// A plain connection or an empty CA name passes unchecked; otherwise the CA must be a readable
// file, its contents untested.
bool BrokerConnection::check(QString &error) const
{
    if (address.tls && !caFile.isEmpty()) {
        const QFileInfo ca(caFile);
        if (!ca.isFile() || !ca.isReadable()) {
            error = QStringLiteral("cannot read the CA file %1").arg(caFile);
            return false;
        }
    }
    return true;
}
