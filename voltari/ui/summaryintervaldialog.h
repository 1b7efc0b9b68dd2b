// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// File > Export Summary's first question: the length of the intervals,
// picked from a few or typed ("30s", "2h"). OK stays off until the text
// is a span of at least the summary's shortest interval.
class SummaryIntervalDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SummaryIntervalDialog(QWidget *parent = nullptr);

    QComboBox *intervalBox() const { return m_interval; }
    // The interval typed or picked, or 0 while it is no span.
    qint64 intervalMs() const;

signals:
    // OK was pressed with this interval.
    void chosen(qint64 intervalMs);

private:
    void check();

    QComboBox *m_interval;
    QLabel *m_error;
    QPushButton *m_ok;
};
