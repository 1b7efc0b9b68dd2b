// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A log session as the window holds it, without the window. Header only:
// the tests that use it link voltari_commands.

#include "daycount.h"
#include "journaltestsupport.h"
#include "logsession.h"
#include "scriptedprompter.h"

#include <QDir>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

struct SessionFixture
{
    // A folder of the test's own: `documents` where the dialogs start,
    // `state` where the journal lives.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedPrompter> prompter;
    std::unique_ptr<LogSession> session;

    static void setUpApplication()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void open()
    {
        dir = std::make_unique<QTemporaryDir>();
        QDir(dir->path()).mkpath(QStringLiteral("documents"));
        reopen();
    }

    // A new session on the same folders, as the next start of the program.
    void reopen()
    {
        session.reset();
        prompter = std::make_unique<ScriptedPrompter>();
        session = std::make_unique<LogSession>(*prompter, QStringLiteral("Voltari"), documents(),
                                               state());
    }

    // Ends without a clean exit, as a crash would: the journal stays.
    void close()
    {
        session.reset();
        prompter.reset();
        dir.reset();
    }

    QString documents() const { return dir->filePath(QStringLiteral("documents")); }
    QString state() const { return dir->filePath(QStringLiteral("state")); }
    QString path(const QString &name) const { return QDir(documents()).filePath(name); }
    // The files in the journal folder.
    QStringList journalFiles() const
    {
        return QDir(state()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QString untitledCaption() const
    {
        return QStringLiteral("Voltari//") + QDir::toNativeSeparators(path("default.mas"));
    }

    // Readings as the meter link hands them to the session, stamped with
    // their records' arrival; returns once the journal has them on disk.
    void receive(const std::vector<ReadingRecord> &records)
    {
        QSignalSpy durable(&session->journal(), &JournalSession::durable);
        for (const ReadingRecord &r : records)
            session->addReading(r.payload,
                                QDateTime(DayCount::toDate(r.date), DayCount::toTime(r.time)));
        const QByteArray added = TestRecords::bytesOf(records);
        QTRY_VERIFY(synced(durable, added));
    }
    void receive(int n, int first = 0) { receive(JournalBytes::readings(n, first)); }

    // The current journal ends with `added` and says all of it is durable.
    bool synced(const QSignalSpy &durable, const QByteArray &added) const
    {
        const QByteArray bytes = JournalBytes::contents(session->journal().journalPath());
        if (durable.isEmpty() || bytes.size() < 24 || !bytes.endsWith(added))
            return false;
        const qint64 headerSize = qFromLittleEndian<quint32>(bytes.constData() + 20);
        return durable.last().at(0).toLongLong() == (bytes.size() - headerSize) / 24;
    }

    QByteArray logBytes() const
    {
        const auto records = session->log().records();
        return {reinterpret_cast<const char *>(records.data()), qsizetype(records.size_bytes())};
    }
};
