// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishingpage.h"

#include "metername.h"
#include "prompter.h"
#include "publishtopics.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// Puts the publishing preferences into a form and hands back an edited copy. The constructor fills
// the fields, preferences() lays what they hold over the values the page was given, and check()
// runs the preferences' own rules on that result and names the widget to correct. The password
// travels apart from the rest, through password(). Typing in a text field or picking a CA file
// emits edited(), and the prefix's placeholder follows the meter name.
QLineEdit *lineEdit(const char *name, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

// The meter name starts as the effective one, so a default name stands in the field as real text
// and preferences() has to recognise it again. The prompter is kept by reference and must outlive
// the page.
PublishingPage::PublishingPage(const PublishPreferences &preferences, Prompter &prompter,
                               QWidget *parent)
    : SettingsPage(parent)
    , m_initial(preferences)
    , m_prompter(prompter)
    , m_address(lineEdit("BrokerAddress", preferences.address, this))
    , m_user(lineEdit("BrokerUser", preferences.user, this))
    , m_password(lineEdit("BrokerPassword", QString(), this))
    , m_meterName(lineEdit("MeterName", preferences.effectiveMeterName(), this))
    , m_caFile(lineEdit("CaFile", preferences.caFile, this))
    , m_caBrowse(new QPushButton(tr("Browse..."), this))
    , m_prefix(lineEdit("TopicPrefix", preferences.prefix, this))
    , m_homeAssistant(new QCheckBox(tr("Announce the meter to Home Assistant"), this))
{
    setObjectName(QStringLiteral("PublishingPage"));
    m_address->setPlaceholderText(QStringLiteral("mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"));
    m_user->setPlaceholderText(tr("None"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("Kept in the system keyring; type to replace"));
    m_meterName->setPlaceholderText(preferences.defaultMeterName());
    m_meterName->setMaxLength(MeterName::MaxLength * 2); // a name too long is said, not cut
    m_caFile->setPlaceholderText(tr("The system's certificates"));
    m_caBrowse->setObjectName(QStringLiteral("CaFileBrowse"));
    m_homeAssistant->setObjectName(QStringLiteral("HomeAssistant"));
    m_homeAssistant->setChecked(preferences.homeAssistant);
    // Called once by hand: the name was set before textChanged was connected, so no signal fills
    // the first placeholder.
    showDefaultPrefix();

    auto *intro = new QLabel(tr("While Run > Publish Readings is on, every reading from the meter "
                                "goes to this MQTT broker. Readings the broker has not taken "
                                "wait on disk and follow when it is back."),
                             this);
    intro->setObjectName(QStringLiteral("PublishingIntro"));
    intro->setWordWrap(true);
    auto *nameHint = new QLabel(
        tr("Letters, digits, '-' and '_'; empty for this computer and the port."), this);
    nameHint->setObjectName(QStringLiteral("MeterNameHint"));
    nameHint->setWordWrap(true);
    // Disabled only to draw the hint greyed; it takes no input anyway.
    nameHint->setEnabled(false);
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(m_caFile, 1);
    caRow->addWidget(m_caBrowse);

    // The fields are wide enough for their hints, which say what to type.
    int hintWidth = 0;
    for (const QLineEdit *edit : {m_address, m_password})
        hintWidth
            = std::max(hintWidth, edit->fontMetrics().horizontalAdvance(edit->placeholderText()));
    // The wider of the two hints sets the minimum, with four average characters added for the
    // frame and margins.
    m_address->setMinimumWidth(hintWidth + 4 * m_address->fontMetrics().averageCharWidth());
    // A label names the field its shortcut goes to; a row of two widgets
    // has no field of its own.
    auto *caLabel = new QLabel(tr("&CA file:"), this);
    caLabel->setBuddy(m_caFile);

    auto *form = new QFormLayout(this);
    form->addRow(intro);
    form->addRow(tr("Broker &address:"), m_address);
    form->addRow(tr("&User:"), m_user);
    form->addRow(tr("&Password:"), m_password);
    form->addRow(tr("&Meter name:"), m_meterName);
    form->addRow(QString(), nameHint);
    form->addRow(caLabel, caRow);
    form->addRow(tr("&Topic prefix:"), m_prefix);
    form->addRow(QString(), m_homeAssistant);

    // textEdited comes from the user's typing, not from setText(), so code that fills a field must
    // emit edited() itself.
    for (QLineEdit *edit : {m_address, m_user, m_password, m_meterName, m_caFile, m_prefix})
        connect(edit, &QLineEdit::textEdited, this, &SettingsPage::edited);
    // textChanged also comes from setText(), so the placeholder stays right however the name
    // changes.
    connect(m_meterName, &QLineEdit::textChanged, this, &PublishingPage::showDefaultPrefix);
    connect(m_caBrowse, &QPushButton::clicked, this, &PublishingPage::chooseCaFile);
}

PublishPreferences PublishingPage::preferences() const
{
    // Starting from the values given keeps whatever the page has no field for.
    PublishPreferences p = m_initial;
    p.address = m_address->text().trimmed();
    // Taken exactly as typed, outer spaces included, unlike the trimmed fields around it.
    p.user = m_user->text();
    // The default name, as shown, stays the default: it follows the meter.
    const QString name = m_meterName->text().trimmed();
    // If the default is "lab-1", then " lab-1 " is stored as empty and "lab-2" as itself. Storing
    // the default's text would fix the name even after the default changed.
    p.meterName = name == p.defaultMeterName() ? QString() : name;
    p.caFile = m_caFile->text().trimmed();
    p.prefix = m_prefix->text().trimmed();
    p.homeAssistant = m_homeAssistant->isChecked();
    return p;
}

std::optional<QByteArray> PublishingPage::password() const
{
    // An empty field means "keep the stored password", so it cannot be used to ask for an empty
    // one.
    if (m_password->text().isEmpty())
        return std::nullopt;
    // Not trimmed, and encoded as UTF-8: "é" becomes two bytes.
    return m_password->text().toUtf8();
}

std::optional<SettingsPage::Problem> PublishingPage::check() const
{
    // Checks the same trimmed values that preferences() returns to be kept. The first argument
    // says only whether a password was typed here, not whether one is stored.
    const PublishPreferences::Problem problem
        = preferences().check(password().has_value(), m_needsAddress);
    if (problem.isEmpty())
        return std::nullopt;
    return Problem {problem.message, field(problem.field)};
}

QWidget *PublishingPage::field(PublishPreferences::Field which) const
{
    using Field = PublishPreferences::Field;
    switch (which) {
    case Field::None:
        // No widget to go to: the dialog then shows the message without moving the focus.
        return nullptr;
    case Field::Address:
        return m_address;
    case Field::User:
        return m_user;
    case Field::Password:
        return m_password;
    case Field::MeterName:
        return m_meterName;
    case Field::CaFile:
        return m_caFile;
    case Field::Prefix:
        return m_prefix;
    }
    return nullptr;
}

void PublishingPage::chooseCaFile()
{
    Prompter::FileRequest request;
    request.mode = Prompter::FileRequest::Open;
    request.title = tr("CA Certificate");
    const QString current = m_caFile->text().trimmed();
    // With "/etc/ssl/ca.pem" in the field, the dialog is asked to open in "/etc/ssl" with "ca.pem"
    // filled in; with an empty field it is asked for the home folder and no name.
    request.directory = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
    request.fileName = current.isEmpty() ? QString() : QFileInfo(current).fileName();
    request.filters = {tr("Certificates (*.pem *.crt *.cer)"), tr("All files (*)")};
    // No file chosen leaves the field as it was and emits nothing.
    if (const std::optional<QString> chosen = m_prompter.fileName(request)) {
        m_caFile->setText(*chosen);
        emit edited();
    }
}

void PublishingPage::showDefaultPrefix()
{
    const QString name = m_meterName->text().trimmed();
    // Only the placeholder changes: a prefix the user typed stays, and an empty one is still
    // returned as empty by preferences().
    m_prefix->setPlaceholderText(
        PublishTopics::defaultPrefix(name.isEmpty() ? m_initial.defaultMeterName() : name));
}
