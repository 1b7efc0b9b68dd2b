// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "control.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

class QPluginLoader;
class QWidget;

namespace ComponentModel {

// A control class as its library's metadata describes it.
struct ControlClassInfo
{
    QUuid clsid;
    QString progId;
    QString name;
    QString version;
    QUuid defaultIid;
    QUuid eventIid;
    QString libraryPath;
};

// Finds control classes among the libraries in the control folders, creates
// their controls through the libraries' factories, and unloads a library once
// none of the controls it made for this host is alive. One host serves the
// whole program.
class ControlHost : public QObject
{
    Q_OBJECT

public:
    explicit ControlHost(QObject *parent = nullptr);
    ~ControlHost() override;

    // Next to the program (`controls/`, the build tree), then where an
    // installation puts control libraries (`../lib/voltari/controls`).
    static QStringList defaultControlPaths();
    void setControlPaths(const QStringList &paths);

    // `classId` is a class identifier in braces or a programmatic identifier
    // such as "Plotwick.Trend".
    std::optional<ControlClassInfo> findClass(const QString &classId);

    // A new control as a child of `parent`, or null with errorString() saying
    // why: no library provides the class, or the library failed to load.
    Control *createControl(const QString &classId, QWidget *parent);
    Control *createControl(const QUuid &clsid, QWidget *parent);

    QString errorString() const { return m_errorString; }

    bool isLoaded(const QString &libraryPath) const;

private:
    struct CachedMetaData
    {
        QDateTime modified;
        qint64 size = -1;
        QJsonObject metaData; // empty when the file is no control library
        QString problem; // why a library-looking file could not be read
    };
    struct Library
    {
        std::unique_ptr<QPluginLoader> loader;
        int liveControls = 0;
    };

    void scan(QList<ControlClassInfo> *found, QStringList *problems);
    const CachedMetaData &metaDataOf(const QString &path);
    Control *create(const ControlClassInfo &info, const QString &requested, QWidget *parent);
    void controlDestroyed(const QString &libraryPath);
    void unloadIfUnused(const QString &libraryPath);
    QString notFoundMessage(const QString &classId, const QStringList &problems) const;

    QStringList m_paths;
    QHash<QString, CachedMetaData> m_metaData;
    std::map<QString, Library> m_libraries;
    QString m_errorString;
};

} // namespace ComponentModel
