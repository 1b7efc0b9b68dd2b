// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotwickfactory.h"

#include "trend.h"
#include "trendinterface.h"

// Makes a Trend for the one class identifier it knows, otherwise null, and permits unloading once
// none is alive.
ComponentModel::Control *PlotwickFactory::createControl(const QUuid &clsid, QWidget *parent)
{
    if (clsid != TrendInterface::Clsid)
        return nullptr;
    return new Trend(parent);
}

bool PlotwickFactory::canUnloadNow() const
{
    return Trend::liveCount() == 0;
}
