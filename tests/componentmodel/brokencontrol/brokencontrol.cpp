// SPDX-License-Identifier: GPL-3.0-or-later
// A control library whose metadata reads fine but which cannot be loaded: it
// needs a variable that no library defines.
#include "control.h"

#include <QObject>

extern int brokenControlMissingVariable;

class BrokenControlFactory : public QObject, public ComponentModel::ControlFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ComponentModel_ControlFactory_iid FILE "brokencontrol.json")
    Q_INTERFACES(ComponentModel::ControlFactory)

public:
    ComponentModel::Control *createControl(const QUuid &, QWidget *) override
    {
        return reinterpret_cast<ComponentModel::Control *>(&brokenControlMissingVariable);
    }
    bool canUnloadNow() const override { return true; }
};

#include "brokencontrol.moc"
