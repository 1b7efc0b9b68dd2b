// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishpreferences.h"

#include "metername.h"
#include "mqttclient.h"
#include "publishtopics.h"

#include <QSettings>
#include <QUrl>

namespace {

const QString Group = QStringLiteral("Publishing");

} // namespace

PublishPreferences PublishPreferences::load(QSettings &settings)
{
    PublishPreferences p;
    settings.beginGroup(Group);
    p.enabled = settings.value(QStringLiteral("enabled"), p.enabled).toBool();
    p.address = settings.value(QStringLiteral("address")).toString();
    p.user = settings.value(QStringLiteral("user")).toString();
    p.meterName = settings.value(QStringLiteral("meterName")).toString();
    p.caFile = settings.value(QStringLiteral("caFile")).toString();
    p.prefix = settings.value(QStringLiteral("prefix")).toString();
    p.homeAssistant = settings.value(QStringLiteral("homeAssistant"), p.homeAssistant).toBool();
    p.port = settings.value(QStringLiteral("port"), p.port).toInt();
    settings.endGroup();
    return p;
}

void PublishPreferences::save(QSettings &settings) const
{
    settings.beginGroup(Group);
    settings.setValue(QStringLiteral("enabled"), enabled);
    settings.setValue(QStringLiteral("address"), address);
    settings.setValue(QStringLiteral("user"), user);
    settings.setValue(QStringLiteral("meterName"), meterName);
    settings.setValue(QStringLiteral("caFile"), caFile);
    settings.setValue(QStringLiteral("prefix"), prefix);
    settings.setValue(QStringLiteral("homeAssistant"), homeAssistant);
    settings.setValue(QStringLiteral("port"), port);
    settings.endGroup();
}

QString PublishPreferences::effectiveMeterName() const
{
    return meterName.isEmpty() ? MeterName::defaultName(port) : meterName;
}

bool PublishPreferences::brokerAddress(BrokerAddress &parsed, QString *error) const
{
    QString why;
    if (!BrokerAddress::parse(address, parsed, why)) {
        if (error)
            *error = why;
        return false;
    }
    if (!user.isEmpty())
        parsed.user = user;
    return true;
}

PublishPreferences::Problem PublishPreferences::check(bool hasPassword, bool needsAddress) const
{
    BrokerAddress parsed;
    const bool named = !address.trimmed().isEmpty();
    if (named) {
        // The window has a field of its own for the password.
        if (QUrl(address.trimmed()).userInfo().contains(u':'))
            return {Field::Address,
                    QStringLiteral("the broker address must not hold a password; type it in the "
                                   "Password field")};
        if (QString error; !brokerAddress(parsed, &error))
            return {Field::Address, error};
        BrokerAddress asTyped;
        QString ignored;
        BrokerAddress::parse(address, asTyped, ignored);
        if (!user.isEmpty() && !asTyped.user.isEmpty() && asTyped.user != user)
            return {Field::User,
                    QStringLiteral("the broker address names the user \"%1\" and the User field "
                                   "\"%2\"; give the user in one place")
                        .arg(asTyped.user, user)};
    } else if (needsAddress) {
        return {Field::Address,
                QStringLiteral("publishing needs the broker's address, such as "
                               "mqtt://HOST or mqtts://HOST:8883")};
    }
    if (hasPassword && parsed.user.isEmpty())
        return {Field::Password,
                QStringLiteral("a password needs a user: fill in the User field or name one in "
                               "the broker address (mqtt://USER@HOST)")};
    if (const QString error = MeterName::check(effectiveMeterName()); !error.isEmpty())
        return {Field::MeterName, error};
    if (!caFile.isEmpty()) {
        if (named && !parsed.tls)
            return {Field::CaFile,
                    QStringLiteral("a CA file is used only with an mqtts:// address")};
        MqttClient::Options options;
        options.address.tls = true;
        options.caFile = caFile;
        if (QString error; !MqttClient(options).check(error))
            return {Field::CaFile, error};
    }
    if (!prefix.isEmpty()) {
        if (const QString error = PublishTopics::checkPrefix(prefix); !error.isEmpty())
            return {Field::Prefix, error};
    }
    return {};
}

PublishSettings PublishPreferences::settings(const QByteArray &password,
                                             const QString &outboxFolder) const
{
    PublishSettings s;
    brokerAddress(s.address);
    s.password = s.address.user.isEmpty() ? QByteArray() : password;
    s.noPasswordHint = QStringLiteral("the system keyring holds none for %1; type it in the "
                                      "settings")
                           .arg(s.address.user);
    s.caFile = s.address.tls ? caFile : QString();
    s.meterName = effectiveMeterName();
    s.prefix = prefix;
    s.homeAssistant = homeAssistant;
    s.outboxFolder = outboxFolder;
    return s;
}

QString PublishPreferences::account() const
{
    BrokerAddress parsed;
    if (!brokerAddress(parsed) || parsed.user.isEmpty())
        return {};
    return parsed.toString();
}
