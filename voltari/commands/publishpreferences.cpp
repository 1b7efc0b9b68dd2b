// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishpreferences.h"

#include "metername.h"
#include "mqttclient.h"
#include "publishtopics.h"

#include <QSettings>
#include <QUrl>

namespace {

const QString Group = QStringLiteral("Publishing");
// One group per meter, by what identifies it.
const QString MetersGroup = QStringLiteral("Meters");
// Where a single name for every meter was kept before names were per meter.
const QString SharedNameKey = QStringLiteral("Publishing/meterName");

QString meterKey(const QString &adapterId, const QString &device)
{
    // Percent-encoded: a '/' of a device path would open groups.
    const QString key = adapterId.isEmpty() ? QStringLiteral("port:") + device
                                            : QStringLiteral("adapter:") + adapterId;
    return MetersGroup + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'/';
}

} // namespace

QString PublishPreferences::meterGroup(const QString &adapterId, const QString &device)
{
    return meterKey(adapterId, device);
}

QString PublishPreferences::savedMeterName(QSettings &settings, const QString &adapterId,
                                           const QString &device)
{
    return settings.value(meterKey(adapterId, device) + QStringLiteral("name")).toString();
}

PublishPreferences PublishPreferences::load(QSettings &settings)
{
    PublishPreferences p;
    settings.beginGroup(Group);
    p.enabled = settings.value(QStringLiteral("enabled"), p.enabled).toBool();
    p.address = settings.value(QStringLiteral("address")).toString();
    p.user = settings.value(QStringLiteral("user")).toString();
    p.caFile = settings.value(QStringLiteral("caFile")).toString();
    p.prefix = settings.value(QStringLiteral("prefix")).toString();
    p.homeAssistant = settings.value(QStringLiteral("homeAssistant"), p.homeAssistant).toBool();
    p.port = settings.value(QStringLiteral("port"), p.port).toInt();
    p.device = settings.value(QStringLiteral("device")).toString();
    p.adapterId = settings.value(QStringLiteral("adapterId")).toString();
    settings.endGroup();
    // A name chosen when there was one for every meter, or before any
    // meter was known, goes to the next meter found (save() moves it).
    p.meterName = p.adapterId.isEmpty() && p.device.isEmpty()
        ? settings.value(SharedNameKey).toString()
        : savedMeterName(settings, p.adapterId, p.device);
    // Settings of a Voltari that named meters by their COM number: the
    // meter published under that name, which brokers, dashboards and the
    // outbox know, and the first meter found keeps it.
    const bool namedByPort = settings.contains(Group + QStringLiteral("/port"))
        && !settings.contains(Group + QStringLiteral("/device"));
    if (p.meterName.isEmpty() && namedByPort && !p.address.isEmpty())
        p.meterName = MeterName::defaultName(p.port);
    return p;
}

void PublishPreferences::save(QSettings &settings, bool asMeterInUse) const
{
    settings.beginGroup(Group);
    // On or off is the window's, said by its first meter.
    if (asMeterInUse)
        settings.setValue(QStringLiteral("enabled"), enabled);
    settings.setValue(QStringLiteral("address"), address);
    settings.setValue(QStringLiteral("user"), user);
    settings.setValue(QStringLiteral("caFile"), caFile);
    settings.setValue(QStringLiteral("prefix"), prefix);
    settings.setValue(QStringLiteral("homeAssistant"), homeAssistant);
    if (asMeterInUse) {
        settings.setValue(QStringLiteral("port"), port);
        settings.setValue(QStringLiteral("device"), device);
        settings.setValue(QStringLiteral("adapterId"), adapterId);
    }
    settings.endGroup();
    // A name is kept with its meter once the meter is known; until then it
    // waits where one name once served every meter.
    if (adapterId.isEmpty() && device.isEmpty()) {
        if (asMeterInUse)
            settings.setValue(SharedNameKey, meterName);
        return;
    }
    const QString key = meterKey(adapterId, device) + QStringLiteral("name");
    if (meterName.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, meterName);
    // The name waiting for the first meter is the first meter's to take.
    if (asMeterInUse)
        settings.remove(SharedNameKey);
}

QString PublishPreferences::effectiveMeterName() const
{
    return meterName.isEmpty() ? defaultMeterName() : meterName;
}

QString PublishPreferences::defaultMeterName() const
{
    return MeterName::defaultName(adapterId, port);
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
        if (QUrl(BrokerAddress::withScheme(address)).userInfo().contains(u':'))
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
    // The text carries the effective user, so another name in the User field gives another
    // account.
    if (!brokerAddress(parsed) || parsed.user.isEmpty())
        return {};
    return parsed.toString();
}
