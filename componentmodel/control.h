// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dispatch.h"

#include <QObject>
#include <QUuid>

class QWidget;

namespace ComponentModel {

class PropertyBag;

// One hosted control: a widget the host places and resizes, reached for
// everything else through its dispatch interface. The widget owns the
// control; it goes when its parent widget goes or when the host deletes it.
class Control : public Dispatch
{
public:
    virtual QWidget *widget() = 0;

    // The sink that receives the control's events, or null for none. The
    // host keeps the sink alive while it is set.
    virtual void setEventSink(EventSink *sink) = 0;

    // The settings of the host's design. Loading changes no picture by itself;
    // the control paints when it is shown.
    virtual void loadProperties(const PropertyBag &bag) = 0;
    virtual void saveProperties(PropertyBag &bag) const = 0;
};

// The root object of a control library: it makes the controls of the classes
// listed in the library's metadata.
class ControlFactory
{
public:
    virtual ~ControlFactory() = default;

    // A new control of class `clsid` as a child of `parent`, or null for a
    // class the library does not provide.
    virtual Control *createControl(const QUuid &clsid, QWidget *parent) = 0;

    // Whether no control made by this library is alive, so it may be unloaded.
    virtual bool canUnloadNow() const = 0;
};

// Keys of a control library's plugin metadata:
//   { "library": "Plotwick", "version": "1.0", "fileVersion": "1.0.0.0",
//     "classes": [ { "name": "Trend", "clsid": "{...}", "progid": "Plotwick.Trend",
//                    "version": "1.0",
//                    "interfaces": { "default": { "name": "_Trend", "iid": "{...}" },
//                                    "events": { "name": "__Trend", "iid": "{...}" } } } ] }
namespace MetaDataKey {
inline constexpr char library[] = "library";
inline constexpr char version[] = "version";
inline constexpr char fileVersion[] = "fileVersion";
inline constexpr char classes[] = "classes";
inline constexpr char name[] = "name";
inline constexpr char clsid[] = "clsid";
inline constexpr char progId[] = "progid";
inline constexpr char interfaces[] = "interfaces";
inline constexpr char defaultInterface[] = "default";
inline constexpr char eventInterface[] = "events";
inline constexpr char iid[] = "iid";
} // namespace MetaDataKey

} // namespace ComponentModel

#define ComponentModel_ControlFactory_iid "org.voltari.ComponentModel.ControlFactory/1.0"
Q_DECLARE_INTERFACE(ComponentModel::ControlFactory, ComponentModel_ControlFactory_iid)
