// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: the program's title, version and licence.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel *lblTitle() const { return m_title; }
    QLabel *lblVersion() const { return m_version; }
    QLabel *lblLicence() const { return m_licence; }
    QPushButton *cmdOK() const { return m_ok; }

private:
    QLabel *m_title;
    QLabel *m_version;
    QLabel *m_licence;
    QPushButton *m_ok;
};
