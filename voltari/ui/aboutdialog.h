#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: the program's title and version.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel *lblTitle() const { return m_title; }
    QLabel *lblVersion() const { return m_version; }
    QPushButton *cmdOK() const { return m_ok; }

private:
    QLabel *m_title;
    QLabel *m_version;
    QPushButton *m_ok;
};
