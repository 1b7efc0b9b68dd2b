// SPDX-License-Identifier: GPL-3.0-or-later
#include "limitsdialog.h"

#include "limittext.h"
#include "meteralarm.h"
#include "siprefix.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace {

// The kinds the meter measures with a value, as History names them.
const char16_t *const meterKinds[]
    = {u"DC V", u"AC V", u"DC A", u"AC A", u"Res Ω", u"Con Ω", u"Cap F", u"Freq Hz", u"Diode V"};

// The unit is whatever follows the last space: "DC V" gives "V", "Res Ω" gives "Ω". A name without
// a space has an empty unit, not the whole name as its unit.
QString unitOf(const QString &kindName)
{
    const qsizetype space = kindName.lastIndexOf(u' ');
    return space < 0 ? QString() : kindName.mid(space + 1);
}

} // namespace

// Builds a row of two fields per kind from the alarm's present settings. The alarm is only read
// here: edits stay in the widgets until accept() writes them back, so Cancel changes nothing.
LimitsDialog::LimitsDialog(MeterAlarm &alarm, const QString &meterName, QWidget *parent)
    : QDialog(parent)
    , m_alarm(alarm)
{
    setObjectName(QStringLiteral("Limits"));
    setWindowTitle(tr("Limits of %1").arg(meterName));

    QStringList kinds;
    for (const char16_t *k : meterKinds)
        kinds.append(QString::fromUtf16(k));
    // Kinds given limits elsewhere (the command line's units, History's
    // kinds) are listed too.
    for (const QString &k : alarm.limits().kindNames()) {
        // A kind listed twice would get two rows, and in accept() the later row's limits would
        // replace the earlier one's.
        if (!kinds.contains(k))
            kinds.append(k);
    }

    const QLocale locale;
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Kind")), 0, 0);
    grid->addWidget(new QLabel(tr("Low limit")), 0, 1);
    grid->addWidget(new QLabel(tr("High limit")), 0, 2);
    const auto edit = [&](const QString &name, const std::optional<double> &value,
                          const QString &unit) {
        // The test is whether a limit is set, not its value, so a limit of 0 is shown and only a
        // missing one leaves the field empty.
        auto *e = new QLineEdit(value ? SiPrefix::valueText(*value, unit, locale) : QString());
        e->setObjectName(name);
        e->setPlaceholderText(tr("none"));
        e->setToolTip(tr("A value with or without its unit, such as 3.5, 3.5 V or 500m; "
                         "empty for no limit"));
        return e;
    };
    for (const QString &kind : std::as_const(kinds)) {
        const Limits l = alarm.limits().limits(kind);
        const QString unit = unitOf(kind);
        Row row {kind, unit, edit(QStringLiteral("Low ") + kind, l.low, unit),
                 edit(QStringLiteral("High ") + kind, l.high, unit)};
        // Read once, before the widgets go in, because adding them raises the count. The headings
        // fill row 0, so the first kind lands in row 1.
        const int r = grid->rowCount();
        grid->addWidget(new QLabel(kind), r, 0);
        grid->addWidget(row.low, r, 1);
        grid->addWidget(row.high, r, 2);
        m_rows.append(row);
    }

    m_hold = new QDoubleSpinBox;
    m_hold->setObjectName(QStringLiteral("AlarmHold"));
    // The range must be set before the value: a spin box stops at 99.99 by default and would cut a
    // hold of 120 s.
    m_hold->setRange(0, 24 * 3600);
    m_hold->setDecimals(1);
    m_hold->setSuffix(tr(" s"));
    // Held in milliseconds, shown in seconds with one decimal, so 1240 ms appears as 1.2 and OK
    // writes back 1200.
    m_hold->setValue(double(alarm.holdMs()) / 1000.0);
    m_hold->setToolTip(tr("A reading is an alarm once it has stayed outside a limit this long; "
                          "0 for at once"));
    auto *holdRow = new QHBoxLayout;
    holdRow->addWidget(new QLabel(tr("Alarm after:")));
    holdRow->addWidget(m_hold);
    holdRow->addStretch();
    m_sound = new QCheckBox(tr("Beep on an alarm"));
    m_sound->setObjectName(QStringLiteral("Sound"));
    m_sound->setChecked(alarm.soundOn());
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("LimitMessage"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #c00000"));
    m_message->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &LimitsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LimitsDialog::reject);
    auto *layout = new QVBoxLayout(this);
    // The widgets were made without a parent; adding their layouts to the dialog's own makes them
    // its children, which it then deletes.
    layout->addLayout(grid);
    layout->addLayout(holdRow);
    layout->addWidget(m_sound);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

// Matches the kind's full name exactly; null for a kind without a row.
QLineEdit *LimitsDialog::lowEdit(const QString &kindName) const
{
    for (const Row &r : m_rows) {
        if (r.kind == kindName)
            return r.low;
    }
    return nullptr;
}

QLineEdit *LimitsDialog::highEdit(const QString &kindName) const
{
    for (const Row &r : m_rows) {
        if (r.kind == kindName)
            return r.high;
    }
    return nullptr;
}

// Empty until accept() refuses an entry.
QString LimitsDialog::message() const
{
    return m_message->text();
}

// All or nothing: every row is parsed into a copy of the limits first, and the alarm is changed
// only once all have passed. The first bad row shows its error and returns before
// QDialog::accept(), so the dialog stays open with the entries as typed.
void LimitsDialog::accept()
{
    const QLocale locale;
    // Starting from the alarm's current limits keeps those of a kind that has no row, such as one
    // added since the dialog was built.
    KindLimits limits = m_alarm.limits();
    for (const Row &r : std::as_const(m_rows)) {
        const LimitsEntry entry
            = LimitText::parseLimits(r.low->text(), r.high->text(), r.unit, 0, locale);
        if (!entry.ok) {
            m_message->setText(QStringLiteral("%1: %2").arg(r.kind, entry.error));
            m_message->show();
            (entry.limits.low ? r.high : r.low)->setFocus();
            return;
        }
        limits.setLimits(r.kind, entry.limits);
    }
    m_alarm.setLimits(limits);
    // The cast drops the fraction, so 0.5 is added to round: a product just under 2300 still gives
    // 2300. This suits only values from 0 up, which the field's range ensures.
    m_alarm.setHoldMs(std::int64_t(m_hold->value() * 1000.0 + 0.5));
    m_alarm.setSoundOn(m_sound->isChecked());
    QDialog::accept();
}
