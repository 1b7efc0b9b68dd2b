// SPDX-License-Identifier: GPL-3.0-or-later
#include "summaryintervaldialog.h"

#include "durationtext.h"
#include "intervalsummary.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Asks for an interval length and hands it on in milliseconds once OK is pressed. Each change of
// the box's text runs check(), which switches OK and the error label by what intervalMs() makes of
// the text. OK reads the text again through intervalMs(), closes the dialog and emits chosen().
SummaryIntervalDialog::SummaryIntervalDialog(QWidget *parent)
    : QDialog(parent)
    , m_interval(new QComboBox)
    , m_error(new QLabel)
{
    setWindowTitle(tr("Export Summary"));
    m_interval->setObjectName(QStringLiteral("Interval"));
    m_interval->setEditable(true);
    for (const char *span : {"10s", "1min", "10min", "1h"})
        m_interval->addItem(DurationText::text(*DurationText::parseMs(QString::fromLatin1(span))));
    m_interval->setCurrentIndex(1);
    m_error->setObjectName(QStringLiteral("IntervalError"));
    m_error->setWordWrap(true);
    m_error->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    auto *form = new QFormLayout;
    form->addRow(tr("One row every:"), m_interval);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);

    // Connected only after the box is filled and m_ok is set: filling it changes the current text,
    // and check() uses m_ok.
    connect(m_interval, &QComboBox::currentTextChanged, this, &SummaryIntervalDialog::check);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (const qint64 ms = intervalMs()) {
            // The dialog is hidden before chosen() goes out, so a directly connected slot runs
            // with it already off the screen.
            accept();
            emit chosen(ms);
        }
    });
}

qint64 SummaryIntervalDialog::intervalMs() const
{
    // "1 min" as the list shows it reads back as typed: units may follow a blank.
    const QString typed = m_interval->currentText().simplified().remove(u' ');
    const std::optional<qint64> ms = DurationText::parseMs(typed);
    // Unreadable text and a span that is too short both give 0, so callers need just one test.
    return ms && *ms >= IntervalSummary::MinIntervalMs ? *ms : 0;
}

void SummaryIntervalDialog::check()
{
    const bool ok = intervalMs() > 0;
    m_ok->setEnabled(ok);
    m_error->setVisible(!ok);
    if (!ok) {
        QString error;
        const QString typed = m_interval->currentText().simplified().remove(u' ');
        // Text that parses can only have failed here for being too short; otherwise the parser's
        // own message is shown.
        m_error->setText(DurationText::parseMs(typed, &error) ? tr("An interval is at least 1 s.")
                                                              : error);
    }
}
