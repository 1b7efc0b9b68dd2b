// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishoptions.h"

#include "clicommand.h"
#include "metername.h"
#include "publishtopics.h"

#include <QCommandLineParser>
#include <QFile>

namespace PublishOptions {

void add(QCommandLineParser &parser)
{
    parser.addOption({QStringLiteral("publish"),
                      QStringLiteral("also publish each reading to this MQTT broker"),
                      QStringLiteral("URL")});
    parser.addOption({QStringLiteral("name"), QStringLiteral("the meter's name on the broker"),
                      QStringLiteral("NAME")});
    parser.addOption(
        {QStringLiteral("prefix"), QStringLiteral("the topics' prefix"), QStringLiteral("PREFIX")});
    parser.addOption({QStringLiteral("ca"),
                      QStringLiteral("the CA that signed the broker's certificate"),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("password-file"),
                      QStringLiteral("the broker password, read from this file"),
                      QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("home-assistant"), QStringLiteral("announce the meter to Home Assistant")});
}

Parsed read(const QCommandLineParser &parser)
{
    Parsed parsed;
    const QString publish = QStringLiteral("publish");
    if (!parser.isSet(publish)) {
        for (const char *option : {"name", "prefix", "ca", "password-file", "home-assistant"}) {
            if (parser.isSet(QLatin1String(option))) {
                parsed.exitCode = Cli::usageError(
                    QStringLiteral("--%1 needs --publish").arg(QLatin1String(option)));
                return parsed;
            }
        }
        return parsed;
    }
    parsed.enabled = true;
    PublishSettings &s = parsed.settings;
    if (QString error; !BrokerAddress::parse(parser.value(publish), s.address, error)) {
        parsed.exitCode = Cli::usageError(error);
        return parsed;
    }
    if (parser.isSet(QStringLiteral("name"))) {
        s.meterName = parser.value(QStringLiteral("name"));
        parsed.nameGiven = true;
        if (const QString error = MeterName::check(s.meterName); !error.isEmpty()) {
            parsed.exitCode = Cli::usageError(error);
            return parsed;
        }
    }
    if (parser.isSet(QStringLiteral("prefix"))) {
        s.prefix = parser.value(QStringLiteral("prefix"));
        if (const QString error = PublishTopics::checkPrefix(s.prefix); !error.isEmpty()) {
            parsed.exitCode = Cli::usageError(error);
            return parsed;
        }
    }
    if (parser.isSet(QStringLiteral("ca"))) {
        if (!s.address.tls) {
            parsed.exitCode = Cli::usageError(QStringLiteral("--ca needs an mqtts:// address"));
            return parsed;
        }
        s.caFile = parser.value(QStringLiteral("ca"));
    }
    s.homeAssistant = parser.isSet(QStringLiteral("home-assistant"));

    // A file named on the command line wins over the environment.
    if (parser.isSet(QStringLiteral("password-file"))) {
        const QString path = parser.value(QStringLiteral("password-file"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            parsed.exitCode = Cli::fail(QStringLiteral("cannot read the password file %1: %2")
                                            .arg(path, file.errorString()));
            return parsed;
        }
        QByteArray password = file.read(4096);
        // One line: a trailing line end is not part of the password.
        if (password.endsWith('\n'))
            password.chop(1);
        if (password.endsWith('\r'))
            password.chop(1);
        if (password.isEmpty() || password.contains('\n')) {
            parsed.exitCode = Cli::fail(
                QStringLiteral("the password file %1 must hold the password on one line")
                    .arg(path));
            return parsed;
        }
        s.password = password;
    } else if (!s.address.user.isEmpty()) {
        s.password = qgetenv(PasswordVariable);
    }
    if (!s.password.isEmpty() && s.address.user.isEmpty()) {
        parsed.exitCode = Cli::usageError(QStringLiteral(
            "a password needs a user name in the broker address (mqtt://USER@HOST)"));
        return parsed;
    }
    return parsed;
}

} // namespace PublishOptions
