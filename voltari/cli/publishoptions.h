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

} // namespace PublishOptions
