// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "passwordkeyring.h"
#include "publisherstatus.h"
#include "publishpreferences.h"
#include "shownreading.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class LogSession;
class Publisher;
class QSettings;

// Publishing from the window: Run > Publish Readings and the settings
// behind it. Each reading the log session receives from the meter goes to
// the publisher (readings replayed from a file do not); a Start begins a
// new session on the broker. The preferences live in the settings file,
// the password in the system keyring or, when no keyring answers, in
// memory after passwordNeeded() had the window ask for it. A new broker,
// name or port stops the publisher and starts another once the first has
// let go of its outbox; readings that come meanwhile wait here.
class PublishingSession : public QObject
{
    Q_OBJECT

public:
    // Readings kept at most while publishing waits for a password or for
    // the previous publisher to stop.
    static constexpr std::size_t PendingLimit = 200'000;

    struct Options
    {
        // Empty: the user's settings (organisation and program "Voltari").
        QString settingsFile;
        // Empty: the state folder's outbox folder.
        QString outboxFolder;
        // Keeps its meter as the one last in use, which the next start
        // begins with (the window's first meter); a further meter starts
        // unknown until setMeter() and keeps only its own name.
        bool remembersMeter = true;
    };

    PublishingSession(const LogSession &log, const Options &options, QObject *parent = nullptr);
    ~PublishingSession() override;

    const PublishPreferences &preferences() const { return m_preferences; }
    // The settings file the preferences live in; the meter's limits too.
    QSettings &settings() const { return *m_settings; }
    bool isOn() const { return m_on; }
    // How publishing stands; Off while it is off.
    const PublisherStatus &status() const { return m_status; }
    // What to say at quitting about `waiting` readings the broker has not
    // taken: the outbox keeps them for the next start. Empty for none.
    static QString waitingAtQuitText(std::uint64_t waiting);

    // At start-up: publishing goes on again if it was on when the program
    // last ended, and sends what an earlier run left in the outbox.
    void restore();
    // Turns publishing on or off. Turning on needs a broker and usable
    // preferences: false with the problem otherwise, and it stays off.
    bool setOn(bool on, PublishPreferences::Problem *problem = nullptr);
    // The settings dialog's OK: new preferences and, when one was typed, a
    // new password for their account.
    void apply(const PublishPreferences &preferences, const std::optional<QByteArray> &password);
    // The meter in use or chosen: its port, device and adapter id
    // (PortTable::adapterId()). Its own saved name, or its default, is the
    // one published under.
    void setMeter(int portNumber, const QString &device, const QString &adapterId);
    // Start: readings from now on are a new session on the broker.
    void beginSession();
    // A crossing's event and the alarm state after it, while publishing.
    void publishAlarm(const QByteArray &event, const QByteArray &state);
    // The answer to passwordNeeded(); none (cancelled) turns publishing off.
    void supplyPassword(const std::optional<QByteArray> &password);

signals:
    void onChanged(bool on);
    // The meter published, or its name, changed.
    void meterChanged();
    void statusChanged(const PublisherStatus &status);
    // Something to show for a while: what an earlier run left, a failure,
    // a password the keyring could not keep.
    void note(const QString &text);
    // Publishing could not start; it is off.
    void failed(const QString &message);
    // No keyring holds the password of `account`: ask for it.
    void passwordNeeded(const QString &account);

private:
    struct Pending
    {
        ShownReading reading;
        bool newSession; // a Start came before it
    };
    enum class Asking { Nobody, Keyring, User };

    void readingReceived(int index, const QDateTime &arrival);
    // Starts a publisher once nothing stands in the way: a publisher still
    // stopping, a password not yet known.
    void launch();
    // Stops the running publisher; it goes once it has stopped.
    void retire();
    void restart();
    void keyringRead(const QString &account, const PasswordKeyring::Answer &answer);
    void rememberPassword(const QString &account, const QByteArray &password);
    void setStatus(const PublisherStatus &status);
    void save();

    const LogSession &m_log;
    QString m_outboxFolder;
    bool m_remembersMeter = true;
    std::unique_ptr<QSettings> m_settings;
    PublishPreferences m_preferences;
    bool m_on = false;
    PublisherStatus m_status;

    Publisher *m_publisher = nullptr; // a child
    std::vector<Publisher *> m_retiring; // children, stopping

    PasswordKeyring m_keyring;
    // The password in memory, and whose it is.
    QString m_account;
    QByteArray m_password;
    Asking m_asking = Asking::Nobody;
    QString m_askedAccount;
    // The keyring answered the last question: a password typed goes there.
    bool m_keyringAnswered = false;

    std::vector<Pending> m_pending;
    bool m_pendingDropped = false;
    bool m_newSession = false; // a Start while no publisher ran
};
