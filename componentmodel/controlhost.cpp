// SPDX-License-Identifier: GPL-3.0-or-later
#include "controlhost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLibrary>
#include <QLoggingCategory>
#include <QPluginLoader>
#include <QWidget>

namespace ComponentModel {

// Finds control libraries in a list of folders by their plugin metadata and loads one only when a
// control from it is asked for. A lookup scans the folders and matches the class id against the
// metadata; creation then goes through one loader per library path, shared by that library's
// controls. Each created widget adds to its library's live count, and its destruction takes one
// off and, at zero, queues the unload. Failed lookups and creations leave their text in
// m_errorString, which a success clears.
Q_LOGGING_CATEGORY(lcControlHost, "voltari.componentmodel.host")

namespace {

// A missing or malformed value gives a null UUID, not an error; classesOf relies on this to drop
// entries.
QUuid uuidOf(const QJsonValue &value)
{
    return QUuid::fromString(value.toString());
}

// Turns a library's metadata into one record per listed class. Qt puts the plugin's own JSON under
// "MetaData", beside the "IID" that metaDataOf checks. Absent keys read as empty objects, so a
// class without interface ids is still listed, with null ones.
QList<ControlClassInfo> classesOf(const QJsonObject &metaData, const QString &path)
{
    QList<ControlClassInfo> result;
    const QJsonObject own = metaData.value(QLatin1String("MetaData")).toObject();
    for (const QJsonValue &entry : own.value(QLatin1String(MetaDataKey::classes)).toArray()) {
        const QJsonObject c = entry.toObject();
        const QJsonObject interfaces = c.value(QLatin1String(MetaDataKey::interfaces)).toObject();
        ControlClassInfo info;
        info.clsid = uuidOf(c.value(QLatin1String(MetaDataKey::clsid)));
        info.progId = c.value(QLatin1String(MetaDataKey::progId)).toString();
        info.name = c.value(QLatin1String(MetaDataKey::name)).toString();
        info.version = c.value(QLatin1String(MetaDataKey::version)).toString();
        info.defaultIid = uuidOf(interfaces.value(QLatin1String(MetaDataKey::defaultInterface))
                                     .toObject()
                                     .value(QLatin1String(MetaDataKey::iid)));
        info.eventIid = uuidOf(interfaces.value(QLatin1String(MetaDataKey::eventInterface))
                                   .toObject()
                                   .value(QLatin1String(MetaDataKey::iid)));
        info.libraryPath = path;
        // The class id is what the factory is asked for later, so an entry without a valid one
        // could not be created.
        if (!info.clsid.isNull())
            result.append(info);
    }
    return result;
}

bool matches(const ControlClassInfo &info, const QString &classId)
{
    // The text is tried as a UUID first, with or without braces and in either letter case; what
    // does not parse is taken as a programmatic identifier.
    const QUuid asUuid = QUuid::fromString(classId);
    if (!asUuid.isNull())
        return info.clsid == asUuid;
    // Programmatic identifiers are compared ignoring case, as they always were.
    return info.progId.compare(classId, Qt::CaseInsensitive) == 0;
}

} // namespace

ControlHost::ControlHost(QObject *parent)
    : QObject(parent)
    , m_paths(defaultControlPaths())
{
}

ControlHost::~ControlHost()
{
    for (auto &[path, library] : m_libraries) {
        // Destroying a QPluginLoader does not unload its library, so the unload has to be
        // explicit.
        if (library.liveControls == 0 && library.loader->isLoaded())
            library.loader->unload();
        // A library with live controls stays loaded: its code runs until
        // their parents delete them.
    }
}

// The order is the search order. The paths are relative to the program's folder, not the working
// directory: from /opt/app/bin the last one lies in /opt/app/lib/voltari. They are cleaned before
// duplicates are removed, so two spellings of one folder count once and its libraries are not
// listed twice.
QStringList ControlHost::defaultControlPaths()
{
    const QDir exeDir(QCoreApplication::applicationDirPath());
    QStringList paths {
        QDir::cleanPath(exeDir.filePath(QStringLiteral(VOLTARI_CONTROL_DIR_NAME))),
        QDir::cleanPath(exeDir.filePath(QStringLiteral(VOLTARI_INSTALLED_CONTROL_DIR))),
        QDir::cleanPath(
            exeDir.filePath(QStringLiteral("../lib/voltari/" VOLTARI_CONTROL_DIR_NAME))),
    };
    paths.removeDuplicates();
    return paths;
}

// Takes effect at the next lookup, since each one scans again; libraries already loaded stay as
// they are.
void ControlHost::setControlPaths(const QStringList &paths)
{
    m_paths = paths;
}

const ControlHost::CachedMetaData &ControlHost::metaDataOf(const QString &path)
{
    const QFileInfo file(path);
    CachedMetaData &cached = m_metaData[path];
    // Size and modification time together stand for the file's content: a replaced library is read
    // again, an unchanged one costs no second read. Failures are remembered in the same way.
    if (cached.size == file.size() && cached.modified == file.lastModified())
        return cached;
    // Clears what an earlier state of the file left, so an old problem or class list cannot
    // outlive it.
    cached = CachedMetaData();
    cached.size = file.size();
    cached.modified = file.lastModified();
    // Reading the metadata does not load the library.
    QPluginLoader loader(path);
    const QJsonObject metaData = loader.metaData();
    // Three outcomes: unreadable metadata leaves a problem, a control library leaves its metadata,
    // and a plugin with another interface id leaves neither, so scan passes over it silently.
    if (metaData.isEmpty())
        cached.problem = loader.errorString();
    else if (metaData.value(QLatin1String("IID")).toString()
             == QLatin1String(ComponentModel_ControlFactory_iid))
        cached.metaData = metaData;
    return cached;
}

// Appends classes folder by folder, by file name within each; findClass takes the first match, so
// this order decides which library wins when two provide the same class. A folder that does not
// exist simply yields no files.
void ControlHost::scan(QList<ControlClassInfo> *found, QStringList *problems)
{
    for (const QString &dirPath : std::as_const(m_paths)) {
        const QDir dir(dirPath);
        const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            if (!QLibrary::isLibrary(file.fileName()))
                continue;
            const QString path = file.absoluteFilePath();
            const CachedMetaData &cached = metaDataOf(path);
            if (!cached.problem.isEmpty())
                problems->append(
                    QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), cached.problem));
            if (!cached.metaData.isEmpty())
                found->append(classesOf(cached.metaData, path));
        }
    }
}

std::optional<ControlClassInfo> ControlHost::findClass(const QString &classId)
{
    QList<ControlClassInfo> found;
    QStringList problems;
    // Scanned at each call, so a library added while the program runs is found. Problems matter
    // only when nothing matches; one unreadable file does not stop another library's class from
    // being used.
    scan(&found, &problems);
    for (const ControlClassInfo &info : std::as_const(found)) {
        if (matches(info, classId)) {
            m_errorString.clear();
            return info;
        }
    }
    m_errorString = notFoundMessage(classId, problems);
    return std::nullopt;
}

QString ControlHost::notFoundMessage(const QString &classId, const QStringList &problems) const
{
    QStringList folders;
    for (const QString &p : m_paths)
        folders.append(QDir::toNativeSeparators(p));
    QString message = tr("The control \"%1\" is not installed: no control library in %2 "
                         "provides it.")
                          .arg(classId, folders.join(QStringLiteral(", ")));
    // The wanted class may be in one of these libraries, which could not be asked.
    if (!problems.isEmpty())
        message += u' ' + tr("Libraries that could not be read: %1").arg(problems.join(u"; "));
    return message;
}

Control *ControlHost::createControl(const QString &classId, QWidget *parent)
{
    const std::optional<ControlClassInfo> info = findClass(classId);
    if (!info) {
        qCWarning(lcControlHost).noquote() << m_errorString;
        return nullptr;
    }
    return create(*info, classId, parent);
}

Control *ControlHost::createControl(const QUuid &clsid, QWidget *parent)
{
    // The braced text parses back to the same UUID in matches, so both overloads share one path
    // and its messages.
    return createControl(clsid.toString(QUuid::WithBraces).toUpper(), parent);
}

Control *ControlHost::create(const ControlClassInfo &info, const QString &requested,
                             QWidget *parent)
{
    // The reference, and the loader reference below, end when the entry is erased; the failure
    // branches therefore build their message first and return right after erasing.
    Library &library = m_libraries[info.libraryPath];
    if (!library.loader) {
        library.loader = std::make_unique<QPluginLoader>(info.libraryPath);
        // Plugin loaders keep libraries for good by default; a control library
        // is to go once its controls have.
        library.loader->setLoadHints(QLibrary::LoadHints());
    }
    QPluginLoader &loader = *library.loader;
    const QString shownPath = QDir::toNativeSeparators(info.libraryPath);

    // Succeeds at once when an earlier control has already loaded the library.
    if (!loader.load()) {
        m_errorString = tr("The control library %1 for \"%2\" could not be loaded: %3")
                            .arg(shownPath, requested, loader.errorString());
        qCWarning(lcControlHost).noquote() << m_errorString;
        m_libraries.erase(info.libraryPath);
        return nullptr;
    }
    auto *factory = qobject_cast<ControlFactory *>(loader.instance());
    if (!factory) {
        m_errorString = tr("The control library %1 for \"%2\" does not provide a control "
                           "factory: %3")
                            .arg(shownPath, requested, loader.errorString());
        qCWarning(lcControlHost).noquote() << m_errorString;
        // With controls still alive their code must stay loaded, so only an unused library is
        // dropped.
        if (library.liveControls == 0) {
            loader.unload();
            m_libraries.erase(info.libraryPath);
        }
        return nullptr;
    }
    Control *control = factory->createControl(info.clsid, parent);
    if (!control || !control->widget()) {
        m_errorString
            = tr("The control library %1 did not create the class %2 (\"%3\").")
                  .arg(shownPath, info.clsid.toString(QUuid::WithBraces).toUpper(), requested);
        qCWarning(lcControlHost).noquote() << m_errorString;
        unloadIfUnused(info.libraryPath);
        return nullptr;
    }

    // Counted only once the control has a widget, because that widget's destruction is what takes
    // the count down again.
    ++library.liveControls;
    // Copied for the lambda, which outlives info: createControl's record is gone when it returns.
    const QString path = info.libraryPath;
    connect(control->widget(), &QObject::destroyed, this, [this, path] { controlDestroyed(path); });
    m_errorString.clear();
    return control;
}

void ControlHost::controlDestroyed(const QString &libraryPath)
{
    auto it = m_libraries.find(libraryPath);
    if (it == m_libraries.end())
        return;
    // With two controls alive, the first destruction takes the count from 2 to 1 and stops here;
    // the second reaches 0 and queues the unload.
    if (--it->second.liveControls > 0)
        return;
    // The control's destructor, code of the library, is still on the stack:
    // unload once control has returned to the event loop.
    QMetaObject::invokeMethod(
        this, [this, libraryPath] { unloadIfUnused(libraryPath); }, Qt::QueuedConnection);
}

void ControlHost::unloadIfUnused(const QString &libraryPath)
{
    auto it = m_libraries.find(libraryPath);
    // Checked again because a new control may have been created, or the entry erased, between
    // queueing and this call.
    if (it == m_libraries.end() || it->second.liveControls > 0)
        return;
    QPluginLoader &loader = *it->second.loader;
    // Asked before instance(), which would load the library just to unload it.
    if (loader.isLoaded()) {
        auto *factory = qobject_cast<ControlFactory *>(loader.instance());
        // Controls made through the factory by someone else keep it loaded.
        if (factory && !factory->canUnloadNow())
            return;
        loader.unload();
    }
    m_libraries.erase(it);
}

bool ControlHost::isLoaded(const QString &libraryPath) const
{
    // Entries are keyed by the absolute path that scan produced, so a relative path is made
    // absolute first. A library waiting for its queued unload still counts as loaded.
    const auto it = m_libraries.find(QFileInfo(libraryPath).absoluteFilePath());
    return it != m_libraries.end() && it->second.loader->isLoaded();
}

} // namespace ComponentModel
