// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class MeterAlarm;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

// Run > Limits...: the shown meter's low and high limit per kind, typed
// with or without unit as History's fields take them, how long a reading
// stays outside before it is an alarm, and whether an alarm beeps. OK
// gives them to the meter's watch (which keeps them); a refused limit
// says why and keeps the dialog open.
class LimitsDialog : public QDialog
{
    Q_OBJECT

public:
    LimitsDialog(MeterAlarm &alarm, const QString &meterName, QWidget *parent = nullptr);

    // The fields of a kind ("DC V"); null for a kind not listed.
    QLineEdit *lowEdit(const QString &kindName) const;
    QLineEdit *highEdit(const QString &kindName) const;
    QDoubleSpinBox *holdBox() const { return m_hold; }
    QCheckBox *soundBox() const { return m_sound; }
    QString message() const;

    void accept() override;

private:
    struct Row
    {
        QString kind;
        QString unit;
        QLineEdit *low;
        QLineEdit *high;
    };

    MeterAlarm &m_alarm;
    QList<Row> m_rows;
    QDoubleSpinBox *m_hold;
    QCheckBox *m_sound;
    QLabel *m_message;
};
