// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

// Sends a desktop notification through the freedesktop notification
// service on the session bus. Fire and forget: the call is asynchronous,
// and a missing bus or service is silent, so an alarm never waits on it.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    void notify(const QString &summary, const QString &body);

signals:
    // The service's answer arrived: the id it gave, 0 when it failed (for
    // tests; nobody needs to wait for it).
    void answered(uint id);
};
