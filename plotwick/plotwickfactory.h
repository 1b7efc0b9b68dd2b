// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "control.h"

#include <QObject>

// The root object of the Plotwick library: makes `Trend` controls for the
// host and tells it when the library may be unloaded.
class PlotwickFactory : public QObject, public ComponentModel::ControlFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ComponentModel_ControlFactory_iid FILE "plotwick.json")
    Q_INTERFACES(ComponentModel::ControlFactory)

public:
    ComponentModel::Control *createControl(const QUuid &clsid, QWidget *parent) override;
    bool canUnloadNow() const override;
};
