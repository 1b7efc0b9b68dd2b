// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Broker passwords in the system keyring (Secret Service, KWallet) through
// QtKeychain, one per account ("mqtts://anna@broker:8883"). The keyring
// may take its time (it can ask the user to unlock it), so every call only
// starts a job and its answer comes as a signal.
class PasswordKeyring : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *Service = "Voltari";

    struct Answer
    {
        enum class Kind {
            Found, // the keyring holds a password for the account
            NotFound, // the keyring answered, and holds none
            NoKeyring, // no keyring answered, or it refused
        };
        Kind kind = Kind::NoKeyring;
        QByteArray password; // when found
        QString error; // why not, for NoKeyring; never holds the password
    };

    explicit PasswordKeyring(QObject *parent = nullptr);

    void read(const QString &account);
    void write(const QString &account, const QByteArray &password);

signals:
    void readFinished(const QString &account, const PasswordKeyring::Answer &answer);
    // `error` is empty when the keyring keeps the password.
    void writeFinished(const QString &account, const QString &error);
};
