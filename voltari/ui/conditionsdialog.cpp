// SPDX-License-Identifier: GPL-3.0-or-later
#include "conditionsdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Builds the form for a run's start, stop and sample interval, and keeps it consistent while it is
// edited. The constructor makes the named widgets, fills the choices, lays them out, loads the
// given fields and only then connects the change signals. showChoices enables the inputs that the
// chosen start and stop use, fields() gathers the form again, and accept() has those fields read
// into the stored conditions before the dialog may close.
template<class T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QSpinBox *seconds(const char *name, int maximum)
{
    auto *box = named(new QSpinBox, name);
    box->setRange(0, maximum);
    box->setSuffix(QObject::tr(" s"));
    return box;
}

} // namespace

// The inputs are made without a parent. The form layouts hand them to their group boxes, and the
// dialog's layout takes the boxes, the message and the buttons, so the dialog deletes them all.
ConditionsDialog::ConditionsDialog(const ConditionFields &fields, const QString &meter,
                                   QWidget *parent)
    : QDialog(parent)
    , m_start(named(new QComboBox, "StartChoice"))
    , m_startAt(named(new QTimeEdit, "StartAt"))
    , m_startLevel(named(new QLineEdit, "StartLevel"))
    , m_startHold(seconds("StartHold", 86400))
    , m_pre(seconds("PreTrigger", int(RunConditions::MaxPreMs / 1000)))
    , m_stop(named(new QComboBox, "StopChoice"))
    , m_duration(named(new QLineEdit, "StopDuration"))
    , m_count(named(new QSpinBox, "StopCount"))
    , m_stopAt(named(new QTimeEdit, "StopAt"))
    , m_stopLevel(named(new QLineEdit, "StopLevel"))
    , m_stopHold(seconds("StopHold", 86400))
    , m_every(named(new QLineEdit, "Every"))
    , m_keep(named(new QComboBox, "Keep"))
    , m_problem(named(new QLabel, "Problem"))
{
    setObjectName(QStringLiteral("ConditionsDialog"));
    setWindowTitle(tr("Conditions for %1").arg(meter));

    // The order must follow ConditionFields::Start, because the index is cast to that enum and
    // back.
    m_start->addItems(
        {tr("Now"), tr("At a time"), tr("When it rises above"), tr("When it falls below")});
    // Tied in the same way to ConditionFields::Stop: an entry added here without its enum value
    // would shift the meaning of those after it.
    m_stop->addItems({tr("Only by Stop"), tr("After a duration"), tr("After a count"),
                      tr("At a time"), tr("When it rises above"), tr("When it falls below")});
    // Index 1 is Keep::Mean and index 0 Keep::First, both when loading and in fields().
    m_keep->addItems({tr("The first reading"), tr("Mean, minimum and maximum")});
    for (QTimeEdit *edit : {m_startAt, m_stopAt})
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // A spin box goes up to 99 by default and clamps what it is given, so the range has to be set
    // before the count is loaded.
    m_count->setRange(1, 1'000'000'000);
    m_startLevel->setPlaceholderText(tr("such as 3.0V"));
    m_stopLevel->setPlaceholderText(tr("such as 3.0V"));
    m_duration->setPlaceholderText(tr("such as 8h or 90min"));
    m_every->setPlaceholderText(tr("every reading; or such as 10s, 1min"));

    auto *startBox = new QGroupBox(tr("Start logging"));
    auto *start = new QFormLayout(startBox);
    start->addRow(tr("&Start:"), m_start);
    start->addRow(tr("At &time:"), m_startAt);
    start->addRow(tr("&Level:"), m_startLevel);
    start->addRow(tr("&Held for:"), m_startHold);
    start->addRow(tr("&Keep before the start:"), m_pre);

    auto *stopBox = new QGroupBox(tr("Stop logging"));
    auto *stop = new QFormLayout(stopBox);
    stop->addRow(tr("St&op:"), m_stop);
    stop->addRow(tr("&Duration:"), m_duration);
    stop->addRow(tr("&Readings:"), m_count);
    stop->addRow(tr("At t&ime:"), m_stopAt);
    stop->addRow(tr("L&evel:"), m_stopLevel);
    stop->addRow(tr("Held &for:"), m_stopHold);

    auto *intervalBox = new QGroupBox(tr("Sample interval"));
    auto *interval = new QFormLayout(intervalBox);
    interval->addRow(tr("Log one reading &every:"), m_every);
    interval->addRow(tr("Of each interval &log:"), m_keep);

    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00020"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The slot is virtual, so OK runs this class's accept() with its check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(startBox);
    layout->addWidget(stopBox);
    layout->addWidget(intervalBox);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    m_start->setCurrentIndex(int(fields.start));
    m_startAt->setTime(fields.startAt);
    m_startLevel->setText(fields.startLevel);
    m_startHold->setValue(fields.startHoldS);
    m_pre->setValue(fields.preS);
    m_stop->setCurrentIndex(int(fields.stop));
    m_duration->setText(fields.duration);
    // The limit is applied in 64 bits, before the narrowing to int: a count of 5,000,000,000 loads
    // as 1,000,000,000.
    m_count->setValue(int(std::min<qint64>(fields.count, m_count->maximum())));
    m_stopAt->setTime(fields.stopAt);
    m_stopLevel->setText(fields.stopLevel);
    m_stopHold->setValue(fields.stopHoldS);
    m_every->setText(fields.every);
    m_keep->setCurrentIndex(fields.keep == RunConditions::Keep::Mean ? 1 : 0);
    m_problem->hide();

    // Connected after loading, so that filling the form does not run showChoices over half-loaded
    // fields; the call at the end sets the first state.
    for (QComboBox *choice : {m_start, m_stop})
        connect(choice, &QComboBox::currentIndexChanged, this, &ConditionsDialog::showChoices);
    connect(m_every, &QLineEdit::textChanged, this, &ConditionsDialog::showChoices);
    showChoices();
}

// Runs when either choice or the interval text changes. It only enables and disables: an input out
// of use keeps its content, which comes back when its choice is made again.
void ConditionsDialog::showChoices()
{
    // Only the fields of the choices made take part.
    using Start = ConditionFields::Start;
    using Stop = ConditionFields::Stop;
    const auto start = Start(m_start->currentIndex());
    const auto stop = Stop(m_stop->currentIndex());
    const bool startLevel = start == Start::Above || start == Start::Below;
    const bool stopLevel = stop == Stop::Above || stop == Stop::Below;
    m_startAt->setEnabled(start == Start::AtTime);
    m_startLevel->setEnabled(startLevel);
    m_startHold->setEnabled(startLevel);
    // A start right away has no waiting time from which earlier readings could be kept.
    m_pre->setEnabled(start != Start::Now);
    m_duration->setEnabled(stop == Stop::AfterDuration);
    m_count->setEnabled(stop == Stop::AfterCount);
    m_stopAt->setEnabled(stop == Stop::AtTime);
    m_stopLevel->setEnabled(stopLevel);
    m_stopHold->setEnabled(stopLevel);
    // Blanks count as no interval, and then there is no group of readings to take a first or a
    // mean from.
    m_keep->setEnabled(!m_every->text().trimmed().isEmpty());
}

// Returns the form as it stands, unchecked and with the inputs of choices not made; read() judges
// it in accept().
ConditionFields ConditionsDialog::fields() const
{
    ConditionFields f;
    f.start = ConditionFields::Start(m_start->currentIndex());
    f.startAt = m_startAt->time();
    f.startLevel = m_startLevel->text();
    f.startHoldS = m_startHold->value();
    f.preS = m_pre->value();
    f.stop = ConditionFields::Stop(m_stop->currentIndex());
    f.duration = m_duration->text();
    f.count = m_count->value();
    f.stopAt = m_stopAt->time();
    f.stopLevel = m_stopLevel->text();
    f.stopHoldS = m_stopHold->value();
    f.every = m_every->text();
    f.keep = m_keep->currentIndex() == 1 ? RunConditions::Keep::Mean : RunConditions::Keep::First;
    return f;
}

// A failed read returns without closing, so the entries stay for correction. conditions() holds
// the accepted result only once the base accept() has been reached.
void ConditionsDialog::accept()
{
    QString error;
    if (!fields().read(m_locale, &m_conditions, &error)) {
        // The message stays up until another OK replaces it or closes the dialog.
        m_problem->setText(error);
        m_problem->show();
        return;
    }
    QDialog::accept();
}
