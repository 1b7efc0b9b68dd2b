// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publishpreferences.h"
#include "settingspage.h"

#include <QByteArray>

#include <optional>

class Prompter;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The settings dialog's Publishing page: the broker, the login, the meter's
// name, the CA file, the topics' prefix and Home Assistant. The password
// field starts empty: what the keyring keeps is never shown, and only a
// password typed replaces it.
class PublishingPage : public SettingsPage
{
    Q_OBJECT

public:
    PublishingPage(const PublishPreferences &preferences, Prompter &prompter,
                   QWidget *parent = nullptr);

    QString title() const override { return tr("Publishing"); }
    std::optional<Problem> check() const override;

    // Publishing is to start once the dialog is accepted: a broker must
    // be named.
    void setNeedsAddress(bool needs) { m_needsAddress = needs; }

    // The values as the page holds them.
    PublishPreferences preferences() const;
    // A password typed, to replace the one kept; nothing when none was.
    std::optional<QByteArray> password() const;

    QWidget *field(PublishPreferences::Field field) const;
    QLineEdit *address() const { return m_address; }
    QLineEdit *user() const { return m_user; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *meterName() const { return m_meterName; }
    QLineEdit *caFile() const { return m_caFile; }
    QPushButton *caFileBrowse() const { return m_caBrowse; }
    QLineEdit *prefix() const { return m_prefix; }
    QCheckBox *homeAssistant() const { return m_homeAssistant; }

private:
    void chooseCaFile();
    void showDefaultPrefix();

    PublishPreferences m_initial;
    Prompter &m_prompter;
    bool m_needsAddress = false;
    QLineEdit *m_address;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLineEdit *m_meterName;
    QLineEdit *m_caFile;
    QPushButton *m_caBrowse;
    QLineEdit *m_prefix;
    QCheckBox *m_homeAssistant;
};
