// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conditionfields.h"

#include <QDialog>
#include <QLocale>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimeEdit;

// Run > Conditions...: what starts and stops the shown meter's runs, the
// pre-trigger and the sample interval. It shows and edits ConditionFields;
// OK is refused, with the reason beside it, while they do not read.
class ConditionsDialog : public QDialog
{
    Q_OBJECT

public:
    ConditionsDialog(const ConditionFields &fields, const QString &meter,
                     QWidget *parent = nullptr);

    ConditionFields fields() const;
    // The conditions once accepted.
    const RunConditions &conditions() const { return m_conditions; }

    void accept() override;

private:
    void showChoices();

    QLocale m_locale;
    RunConditions m_conditions;
    QComboBox *m_start;
    QTimeEdit *m_startAt;
    QLineEdit *m_startLevel;
    QSpinBox *m_startHold;
    QSpinBox *m_pre;
    QComboBox *m_stop;
    QLineEdit *m_duration;
    QSpinBox *m_count;
    QTimeEdit *m_stopAt;
    QLineEdit *m_stopLevel;
    QSpinBox *m_stopHold;
    QLineEdit *m_every;
    QComboBox *m_keep;
    QLabel *m_problem;
};
