// SPDX-License-Identifier: GPL-3.0-or-later
#include "passwordkeyring.h"

#include <qt6keychain/keychain.h>

// Each call starts one QtKeychain job under the fixed service name, and the job's end becomes
// readFinished() or writeFinished(). The signals carry the account, since several jobs may be
// under way and callers match answers by it.
PasswordKeyring::PasswordKeyring(QObject *parent)
    : QObject(parent)
{
}

void PasswordKeyring::read(const QString &account)
{
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(Service), this);
    // The job deletes itself after finished(), so the handler copies what it needs out of it.
    job->setAutoDelete(true);
    // Never a plain file in place of the keyring.
    job->setInsecureFallback(false);
    job->setKey(account);
    connect(job, &QKeychain::Job::finished, this, [this, account](QKeychain::Job *done) {
        Answer answer;
        switch (done->error()) {
        case QKeychain::NoError:
            answer.kind = Answer::Kind::Found;
            answer.password = static_cast<QKeychain::ReadPasswordJob *>(done)->binaryData();
            break;
        case QKeychain::EntryNotFound:
            answer.kind = Answer::Kind::NotFound;
            break;
        // Any other error, a refused unlock as much as an absent keyring, leaves the kind at its
        // initial NoKeyring; only the text tells them apart.
        default:
            answer.error = done->errorString();
            break;
        }
        emit readFinished(account, answer);
    });
    job->start();
}

void PasswordKeyring::write(const QString &account, const QByteArray &password)
{
    auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(Service), this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setBinaryData(password);
    connect(job, &QKeychain::Job::finished, this, [this, account](QKeychain::Job *done) {
        emit writeFinished(account,
                           done->error() == QKeychain::NoError ? QString() : done->errorString());
    });
    job->start();
}
