// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishoptions.h"

#include "brokerconnection.h"
#include "clicommand.h"
#include "fileio.h"
#include "metername.h"
#include "publishtopics.h"

#include <QCommandLineParser>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PublishOptions {

namespace {
// Defines and reads the options that publish readings to an MQTT broker, with the two login
// options kept apart for commands that get the broker's address another way. The options are
// registered by add(), then read() checks them into a Parsed and goes through readLogin() and
// readPassword() for the CA file and the password. An error is reported where it is found and
// travels back as an exit code, which a caller must test before it uses the settings. The address
// has to be parsed before readLogin() runs, because that looks at its TLS flag and its user.
const QString Record = QStringLiteral("record");
}

void add(QCommandLineParser &parser)
{
    parser.addOption({QStringLiteral("publish"),
                      QStringLiteral("also publish each reading to this MQTT broker"),
                      QStringLiteral("URL")});
    parser.addOption({QStringLiteral("name"), QStringLiteral("the meter's name on the broker"),
                      QStringLiteral("NAME")});
    parser.addOption(
        {QStringLiteral("prefix"), QStringLiteral("the topics' prefix"), QStringLiteral("PREFIX")});
    addLoginOptions(parser);
    parser.addOption(
        {QStringLiteral("home-assistant"), QStringLiteral("announce the meter to Home Assistant")});
}

void addLoginOptions(QCommandLineParser &parser)
{
    parser.addOption({QStringLiteral("ca"),
                      QStringLiteral("the CA that signed the broker's certificate"),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("password-file"),
                      QStringLiteral("the broker password, read from this file"),
                      QStringLiteral("FILE")});
}

int readLogin(const QCommandLineParser &parser, const QString &command,
              const BrokerAddress &address, QString &caFile, QByteArray &password)
{
    if (parser.isSet(QStringLiteral("ca"))) {
        // A CA only matters when the broker shows a certificate, so with an address that does not
        // use TLS the option is refused rather than ignored.
        if (!address.tls)
            return Cli::usageError(command, QStringLiteral("--ca needs an mqtts:// address"));
        caFile = parser.value(QStringLiteral("ca"));
        // A CA that cannot work is the command line's fault, said at once
        // rather than with every attempt to connect.
        BrokerConnection connection;
        connection.address = address;
        connection.caFile = caFile;
        if (QString error; !connection.check(error))
            return Cli::usageError(command, error);
    }
    // A file named on the command line wins over the environment.
    const QString file = parser.value(QStringLiteral("password-file"));
    if (!file.isEmpty() || !address.user.isEmpty()) {
        QString warning;
        if (QString error; !readPassword(file, PasswordVariable, password, error, &warning))
            return Cli::fail(error);
        if (!warning.isEmpty())
            std::fprintf(stderr, "voltari-cli: warning: %s\n", qUtf8Printable(warning));
    }
    if (!password.isEmpty() && address.user.isEmpty())
        return Cli::usageError(
            command,
            QStringLiteral(
                "a password needs a user name in the broker address (mqtt://USER@HOST)"));
    return Cli::Success;
}

Parsed read(const QCommandLineParser &parser)
{
    Parsed parsed;
    const QString publish = QStringLiteral("publish");
    if (!parser.isSet(publish)) {
        // Without --publish these options would have no effect, so the first one found in this
        // order is refused. An option added to add() that depends on --publish belongs in this
        // list too. With none of them set the result is exit code 0 and enabled false.
        for (const char *option : {"name", "prefix", "ca", "password-file", "home-assistant"}) {
            if (parser.isSet(QLatin1String(option))) {
                parsed.exitCode = Cli::usageError(
                    Record, QStringLiteral("--%1 needs --publish").arg(QLatin1String(option)));
                return parsed;
            }
        }
        return parsed;
    }
    // Set before anything is checked, so enabled alone does not mean the settings can be used:
    // exitCode comes first.
    parsed.enabled = true;
    PublishSettings &s = parsed.settings;
    if (QString error; !BrokerAddress::parse(parser.value(publish), s.address, error)) {
        parsed.exitCode = Cli::usageError(Record, error);
        return parsed;
    }
    if (parser.isSet(QStringLiteral("name"))) {
        s.meterName = parser.value(QStringLiteral("name"));
        parsed.nameGiven = true;
        if (const QString error = MeterName::check(s.meterName); !error.isEmpty()) {
            parsed.exitCode = Cli::usageError(Record, error);
            return parsed;
        }
    }
    if (parser.isSet(QStringLiteral("prefix"))) {
        s.prefix = parser.value(QStringLiteral("prefix"));
        if (const QString error = PublishTopics::checkPrefix(s.prefix); !error.isEmpty()) {
            parsed.exitCode = Cli::usageError(Record, error);
            return parsed;
        }
    }
    s.homeAssistant = parser.isSet(QStringLiteral("home-assistant"));
    parsed.exitCode = readLogin(parser, Record, s.address, s.caFile, s.password);
    s.noPasswordHint = noPasswordHint();
    return parsed;
}

QString noPasswordHint()
{
    return QStringLiteral("--password-file or %1").arg(QLatin1String(PasswordVariable));
}

bool readPassword(const QString &file, const char *variable, QByteArray &password, QString &error,
                  QString *warning)
{
    if (file.isEmpty()) {
        password = qgetenv(variable);
        return true;
    }
    // A link to the file is common and fine; a FIFO or a device would
    // block or never end, so only a regular file is read.
    const QByteArray name = QFile::encodeName(file);
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, to be refused by the
    // check below. O_CLOEXEC keeps the descriptor out of programs this process starts.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("cannot read the password file %1: %2")
                    .arg(file, FileIo::systemError(errno));
        return false;
    }
    struct stat st
    {
    };
    // The open descriptor is examined, not the path again, so the file that was checked is the one
    // that is read even if the name comes to point elsewhere meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = QStringLiteral("cannot read the password file %1: it is not a regular file")
                    .arg(file);
        return false;
    }
    // Any permission bit for the group or others counts: 0640 leaves 040 and warns with "0640",
    // 0600 leaves 0 and says nothing. The password is still read.
    if (warning && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        *warning = QStringLiteral("the password file %1 can be read by others (mode %2); chmod 600 "
                                  "%1")
                       .arg(file)
                       .arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
    QFile in;
    // From a successful open on, AutoCloseHandle makes `in` the owner of the descriptor; until
    // then each way out has to close it by hand.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = QStringLiteral("cannot read the password file %1: %2").arg(file, in.errorString());
        return false;
    }
    password = in.read(4096);
    // One line: a trailing line end is not part of the password.
    if (password.endsWith('\n'))
        password.chop(1);
    // Looked at after the line feed is gone, so "secret\r\n" gives "secret". One line end is taken
    // off and no more: "secret\n\n" still holds a line feed and is refused below.
    if (password.endsWith('\r'))
        password.chop(1);
    // By now `password` already holds what was read, so on false a caller must not use it.
    if (password.isEmpty() || password.contains('\n')) {
        error = QStringLiteral("the password file %1 must hold the password on one line").arg(file);
        return false;
    }
    return true;
}

} // namespace PublishOptions
