// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerconnection.h"

#include "brokermessages.h"
#include "brokertls.h"

#include <QFileInfo>

bool BrokerConnection::check(QString &error) const
{
    if (address.tls && !caFile.isEmpty()) {
        // A folder or a device is no CA file, and reading one may not end.
        if (!QFileInfo(caFile).isFile()) {
            error = QStringLiteral("cannot read the CA file %1: it is not a file").arg(caFile);
            return false;
        }
        return BrokerTls::checkCaFile(caFile, error);
    }
    return true;
}

QString BrokerConnection::refusal(int code, const QString &codeText) const
{
    QString text = BrokerMessages::refused(address, code, codeText);
    if ((code == 4 || code == 5) && !address.user.isEmpty() && password.isEmpty()
        && !noPasswordHint.isEmpty())
        text += QStringLiteral(" (no password was given: %1)").arg(noPasswordHint);
    return text;
}
