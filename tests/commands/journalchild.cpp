// SPDX-License-Identifier: GPL-3.0-or-later
// A recording that the crash test kills: a simulated meter on a
// pseudo-terminal, the acquisition, the log and the journal, as the window
// runs them. Prints every reading it logs ("reading" and the record's 24
// bytes in hex) and every count the journal reports durable ("durable N").
//
//   journalchild STATE-FOLDER [OPENED.MAS]

#include "acquisitioncontroller.h"
#include "journalsession.h"
#include "logfileio.h"
#include "metersimulator.h"
#include "readinglog.h"
#include "serialcomponent.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;

    MeterSimulator meter;
    QString error;
    if (!meter.start(QStringLiteral("steady"), false, QString(), &error)) {
        std::fprintf(stderr, "cannot simulate: %s\n", qPrintable(error));
        return 1;
    }
    SerialComponent comm(PortTable(QStringList {meter.portPath()}));
    AcquisitionController acquisition(&comm);
    acquisition.setAutoScan(false);
    acquisition.setPortNumber(1);

    ReadingLog log;
    JournalSession journal(args.at(0));
    if (args.size() > 1) {
        std::vector<ReadingRecord> records;
        if (!ReadLogFile(args.at(1), records).ok)
            return 1;
        log.replace(std::move(records));
        journal.logOpened(args.at(1));
    }
    QObject::connect(&journal, &JournalSession::durable, &app, [](qint64 n) {
        std::printf("durable %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    });
    QObject::connect(&journal, &JournalSession::writeFailed, &app, [](const QString &message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QObject::connect(&acquisition, &AcquisitionController::frameReceived, &app,
                     [&](const Framer::Payload &payload) {
                         const int n = log.append(ReadingRecord::fromPayload(
                             payload.data(), QDateTime::currentDateTime()));
                         journal.readingAppended(log.at(n));
                         const QByteArray bytes(reinterpret_cast<const char *>(&log.at(n)),
                                                sizeof(ReadingRecord));
                         std::printf("reading %s\n", bytes.toHex().constData());
                         std::fflush(stdout);
                     });
    acquisition.start();
    return QCoreApplication::exec();
}
