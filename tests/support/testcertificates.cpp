// SPDX-License-Identifier: GPL-3.0-or-later
#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

// Runs openssl step by step, each step using files the earlier ones left in the folder: the CA
// must exist before it can sign, and both broker certificates come from one request. The first
// failing command stops the chain. The paths and listener lines are filled in even then, so only
// the result tells whether the files are there; if server.ext cannot be opened, they stay as they
// were.
bool TestCertificates::make(const QString &folder)
{
    QDir().mkpath(folder);
    auto openssl = [&](const QStringList &args) {
        QProcess p;
        // The commands name their files without a path, so they land in the folder.
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("openssl"), args);
        // Also false when openssl is not installed or takes over 30 seconds.
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
    };
    QFile ext(folder + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // Signing a request does not by itself take over a subject alternative name, so it is passed
    // to both signings in this file.
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    const bool made = openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt",
                               "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                               "/CN=Test CA", "-keyout", "ca.key", "-out", "ca.pem"})
        && openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=Other CA", "-keyout", "other.key", "-out",
                    "other.pem"})
        && openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-subj", "/CN=127.0.0.1", "-keyout", "server.key", "-out", "server.csr"})
        && openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out",
                    "server.pem"})
        // Valid from now until a day ago: expired as soon as it is made.
        && openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-days", "-1", "-extfile", "server.ext", "-out",
                    "expired.pem"});
    caFile = folder + QStringLiteral("/ca.pem");
    otherCaFile = folder + QStringLiteral("/other.pem");
    serverConfig = {QStringLiteral("certfile %1/server.pem").arg(folder),
                    QStringLiteral("keyfile %1/server.key").arg(folder)};
    // The same key serves here, as the expired certificate was made from the same request.
    expiredServerConfig = {QStringLiteral("certfile %1/expired.pem").arg(folder),
                           QStringLiteral("keyfile %1/server.key").arg(folder)};
    return made;
}
