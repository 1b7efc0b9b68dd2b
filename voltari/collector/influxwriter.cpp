// SPDX-License-Identifier: GPL-3.0-or-later
#include "influxwriter.h"
#include "countedtext.h"

#include "collectorlog.h"
#include "readingintake.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

// Moves lines from the spool to InfluxDB, one HTTP request at a time, driven by timers and replies
// on the event loop. add() appends to the spool, flush() seals what is there, and sendNext() posts
// the oldest batch, whose fate replied() decides: removed, retried after a pause, or held while
// the database is created. m_reply marks a request in flight and m_batch keeps what it carries
// until the answer comes. open() must succeed before anything is sent, as it creates the network
// manager. finish() ends the run through m_finishTimer, which closes the spool and emits
// finished().
InfluxWriter::InfluxWriter(const InfluxTarget &target, QObject *parent)
    : QObject(parent)
    , m_target(target)
{
    m_flushTimer.setInterval(FlushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &InfluxWriter::flush);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &InfluxWriter::sendNext);
    m_finishTimer.setSingleShot(true);
    connect(&m_finishTimer, &QTimer::timeout, this, [this] {
        if (m_reply) {
            // What InfluxDB may have taken is sent again next time: it
            // keeps one point per series and time.
            QNetworkReply *reply = std::exchange(m_reply, nullptr);
            // abort() emits the reply's finished signal at once; still connected, replied() would
            // run and treat the shutdown as a failure to retry.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
            m_spool.abandon();
        }
        m_finishing = false;
        m_spool.close();
        emit finished();
    });
}

InfluxWriter::~InfluxWriter()
{
    // Disconnected first for the same reason: abort() would otherwise call replied() on an object
    // being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool InfluxWriter::open(const QString &spoolFolder, QString &error)
{
    if (!m_spool.open(spoolFolder, error))
        return false;
    // Must exist before sendNext() below, which may post a batch left from an earlier run straight
    // away.
    m_network = std::make_unique<QNetworkAccessManager>();
    m_flushTimer.start();
    if (m_spool.waiting() > 0) {
        const bool one = m_spool.waiting() == 1;
        emit note(QStringLiteral("%1 from an earlier run %2 in %3 for InfluxDB and %4 sent first")
                      .arg(CountedText::of(m_spool.waiting(), "reading", "readings"),
                           one ? QStringLiteral("waits") : QStringLiteral("wait"), m_spool.folder(),
                           one ? QStringLiteral("is") : QStringLiteral("are")));
    }
    sendNext();
    return true;
}

void InfluxWriter::add(const QByteArray &line)
{
    if (line.isEmpty())
        return;
    if (QString error; !m_spool.append(line, error))
        reportSpoolError(error);
    if (m_spool.dropped() > m_droppedReported) {
        // Only the first drop is announced; later ones just show in status().
        if (m_droppedReported == 0)
            emit note(QStringLiteral("InfluxDB has been away too long: the oldest readings "
                                     "waiting for it in %1 are dropped (the archive's files "
                                     "keep them)")
                          .arg(m_spool.folder()));
        m_droppedReported = m_spool.dropped();
    }
    // A full segment goes out without waiting for the flush timer, which bounds a batch at
    // SegmentLines lines.
    if (m_spool.isSegmentFull())
        flush();
}

// Says a disk failure once until the next flush(), which clears the flag and, through seal(), lets
// the spool try the disk again.
void InfluxWriter::reportSpoolError(const QString &error)
{
    if (m_spoolFailing)
        return;
    m_spoolFailing = true;
    emit note(error + QStringLiteral("; readings are not kept for InfluxDB meanwhile"));
}

void InfluxWriter::flush()
{
    m_spool.seal();
    m_spoolFailing = false;
    sendNext();
}

// Safe to call at any time: it does nothing while a request is in flight or a retry pause runs.
// The pause has to be tested here because flush() calls this every second and would otherwise cut
// a 30-second pause short.
void InfluxWriter::sendNext()
{
    while (!m_reply && !m_retryTimer.isActive() && m_spool.hasBatch()) {
        QString error;
        if (m_spool.takeOldest(m_batch, error)) {
            post(m_target.writeUrl(), m_batch.body, "text/plain; charset=utf-8");
            return;
        }
        // The spool has already discarded the unreadable segment, so the loop goes on to the next
        // and comes to an end.
        emit note(error);
    }
    // Nothing is left to send, so the deadline set by finish() is replaced by an immediate end.
    if (m_finishing && !m_reply && !m_spool.hasBatch())
        m_finishTimer.start(0);
}

void InfluxWriter::post(const QUrl &url, const QByteArray &body, const QByteArray &contentType)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // A server that accepts the connection and then stays silent would otherwise hold m_reply, and
    // with it the queue, indefinitely.
    request.setTransferTimeout(RequestTimeoutMs);
    if (!m_target.user.isEmpty())
        request.setRawHeader("Authorization",
                             "Basic "
                                 + (m_target.user.toUtf8() + ':' + m_target.password).toBase64());
    m_reply = m_network->post(request, body);
    connect(m_reply, &QNetworkReply::finished, this, &InfluxWriter::replied);
}

// The batch that met the missing database stays first in the spool. m_creating tells replied()
// that the next answer is about the database and not about m_batch; after success sendNext() takes
// the same batch again.
void InfluxWriter::createDatabase()
{
    m_creating = true;
    post(m_target.queryUrl(), "q=" + QUrl::toPercentEncoding(m_target.createStatement()),
         "application/x-www-form-urlencoded");
}

void InfluxWriter::replied()
{
    // Cleared before anything else, as sendNext() starts no request while m_reply is set. The
    // reply is deleted later because its own signal is still being delivered.
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    // Stays 0 when no HTTP answer arrived, for instance on a refused connection; the last branches
    // rely on that.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    const QString server = m_target.toString();
    // InfluxDB says what is wrong in {"error": "..."}.
    const QString error
        = QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toString();
    QString said = ReadingIntake::printable(error, 300);
    if (said.isEmpty())
        said = reply->errorString();

    if (std::exchange(m_creating, false)) {
        if (status / 100 == 2) {
            emit note(QStringLiteral("created the database \"%1\" in InfluxDB at %2")
                          .arg(m_target.database, server));
            sendNext();
        } else {
            retryLater(QStringLiteral("cannot create the database \"%1\" in InfluxDB at %2: %3")
                           .arg(m_target.database, server, said));
        }
        return;
    }
    if (status / 100 == 2) {
        succeeded();
        return;
    }
    // One attempt until a batch succeeds: if the database is still missing after it was created,
    // the second 404 falls through to retryLater() instead of looping between the two requests.
    if (status == 404 && body.contains("database not found") && !m_createTried) {
        m_createTried = true;
        createDatabase();
        return;
    }
    if (status == 400 || status == 413) {
        // Sending it again cannot help: the rest must not wait behind it.
        const std::int64_t refused
            = status == 400 ? refusedLines(error, m_batch.lines) : m_batch.lines;
        if (refused < m_batch.lines)
            emit note(QStringLiteral("InfluxDB at %1 refused %2 of %3: %4")
                          .arg(server)
                          .arg(refused)
                          .arg(CountedText::of(m_batch.lines, "reading", "readings"), said));
        else
            emit note(QStringLiteral("InfluxDB at %1 refused %2: %3")
                          .arg(server, CountedText::of(refused, "reading", "readings"), said));
        // Of 5000 lines with 3 refused, 3 count as refused and 4997 as written. The batch then
        // leaves the spool as if it had succeeded.
        m_refused += refused;
        m_written += m_batch.lines - refused;
        m_spool.remove(m_batch.id);
        sendNext();
        return;
    }
    if (status == 401 || status == 403)
        retryLater(QStringLiteral("InfluxDB at %1 refused the login: %2").arg(server, said));
    else if (status == 0)
        retryLater(QStringLiteral("cannot reach InfluxDB at %1: %2").arg(server, said));
    else
        retryLater(
            QStringLiteral("InfluxDB at %1 answered %2: %3").arg(server).arg(status).arg(said));
}

// Returns all of `lines` unless the error has the partial form with a readable count. For "partial
// write: unable to parse 'x': bad\nfield type conflict dropped=2" the count gives 2 and the one
// unparsed line makes it 3.
std::int64_t InfluxWriter::refusedLines(const QString &error, std::int64_t lines)
{
    // InfluxDB 1.x writes what it can of a batch and answers 400 with
    // "partial write: REASON dropped=N". N counts the points it parsed but
    // would not keep (a field of another type, a time outside the
    // retention policy); each line it could not parse is one line "unable
    // to parse '...': ..." of the reason, and not in N.
    static const QString partial = QStringLiteral("partial write: ");
    static const QString dropped = QStringLiteral(" dropped=");
    static const QString unparsed = QStringLiteral("unable to parse '");
    if (!error.startsWith(partial))
        return lines;
    // Searched from the end, since the reason before it can quote text from the lines sent.
    const qsizetype at = error.lastIndexOf(dropped);
    bool ok = false;
    std::int64_t refused = at < 0 ? 0 : error.mid(at + dropped.size()).toLongLong(&ok);
    if (!ok || refused < 0)
        return lines;
    const QStringView reason = QStringView(error).mid(partial.size(), at - partial.size());
    for (const QStringView line : reason.tokenize(u'\n')) {
        if (line.startsWith(unparsed))
            ++refused;
    }
    // The count is the database's word: it can neither take more than it
    // was sent nor say a batch was refused in part and name no line.
    return std::clamp<std::int64_t>(refused, 1, lines);
}

void InfluxWriter::succeeded()
{
    // Removed before sendNext(), which would otherwise post the same batch again, and before the
    // note, so that its count covers only what still waits.
    m_spool.remove(m_batch.id);
    m_written += m_batch.lines;
    m_retryMs = FirstRetryMs;
    m_createTried = false;
    m_lastError.clear();
    if (std::exchange(m_failing, false))
        emit note(QStringLiteral("InfluxDB at %1 is back; %2 for it")
                      .arg(m_target.toString(),
                           CountedText::of(m_spool.waiting(), "reading waits", "readings wait")));
    sendNext();
}

void InfluxWriter::retryLater(const QString &error)
{
    // The batch keeps its place, but while no request carries it a spool over its limit may drop
    // it.
    m_spool.abandon();
    // The same failure again and again is said once.
    if (!m_failing || error != m_lastError) {
        qCDebug(lcCollector).noquote() << error;
        emit note(m_failing ? error
                            : error
                          + QStringLiteral("; readings wait in %1 until it answers")
                                .arg(m_spool.folder()));
    }
    m_failing = true;
    m_lastError = error;
    if (m_finishing) {
        // The database is away: what waits is for the next run.
        m_finishTimer.start(0);
        return;
    }
    m_retryTimer.start(m_retryMs);
    // The pause doubles from 500 ms through 1, 2, 4, 8 and 16 seconds, then stays at 30;
    // succeeded() sets it back.
    m_retryMs = std::min(m_retryMs * 2, MaxRetryMs);
}

void InfluxWriter::finish(int timeoutMs)
{
    m_finishing = true;
    m_flushTimer.stop();
    // With the database away no time is spent on another attempt: the open segment is sealed for
    // the next run. The zero timer makes finished() come from the event loop, not from inside this
    // call.
    if (m_failing) {
        m_retryTimer.stop();
        m_spool.seal();
        m_finishTimer.start(0);
        return;
    }
    // Started before flush(): with nothing to send, sendNext() restarts this timer at 0, and the
    // reverse order would put the full timeout back.
    m_finishTimer.start(timeoutMs);
    flush();
}

InfluxWriter::Status InfluxWriter::status() const
{
    // Filled by position, so the order must follow the fields of Status. Lines of a batch in
    // flight still count as waiting.
    return {m_failing, m_spool.waiting(), m_written, m_spool.dropped(), m_refused, m_lastError};
}
