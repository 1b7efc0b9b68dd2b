// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Certificates for a broker that speaks TLS, made by openssl in a folder: a
// CA and the broker's certificate it signed, for the address 127.0.0.1 only
// (no host name; "localhost" is the wrong host for it), the same signed
// already expired, and another CA that signed nothing.
struct TestCertificates
{
    QString caFile;
    QString otherCaFile;
    QStringList serverConfig; // the broker's listener lines: its certificate and key
    QStringList expiredServerConfig; // the same with a certificate that has expired

    // Makes the folder and the files in it; false when openssl fails.
    bool make(const QString &folder);
};
