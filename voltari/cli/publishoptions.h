// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publishsettings.h"

class QCommandLineParser;

// `record`'s publishing options: --publish URL, --name, --prefix, --ca,
// --password-file and --home-assistant. The password comes from the file or
// from VOLTARI_MQTT_PASSWORD, never from the command line.
namespace PublishOptions {

constexpr const char *PasswordVariable = "VOLTARI_MQTT_PASSWORD";

void add(QCommandLineParser &parser);

struct Parsed
{
    bool enabled = false; // --publish given
    bool nameGiven = false; // otherwise the name waits for the port's COM number
    PublishSettings settings;
    int exitCode = 0; // a usage error or a failure, already reported
};
Parsed read(const QCommandLineParser &parser);

// --ca and --password-file: how a command logs in to a broker.
void addLoginOptions(QCommandLineParser &parser);
// The CA file and the password for `address` from those options (the
// password from VOLTARI_MQTT_PASSWORD without a file); a usage error (of
// `command`) or a failure is reported and its code returned, 0 when they
// can be used.
int readLogin(const QCommandLineParser &parser, const QString &command,
              const BrokerAddress &address, QString &caFile, QByteArray &password);

// Where the password comes from, said with a login refused for want of
// one: "--password-file or VOLTARI_MQTT_PASSWORD".
QString noPasswordHint();

// A login's password: from `file` when one is named (one line), otherwise
// from the environment variable `variable` (empty when it is not set).
// False with the reason when the file cannot be read, is no regular file
// or holds no password. `warning` tells of a file others can read.
bool readPassword(const QString &file, const char *variable, QByteArray &password, QString &error,
                  QString *warning = nullptr);

} // namespace PublishOptions
