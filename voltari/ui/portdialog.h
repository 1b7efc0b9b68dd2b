// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class SerialLink;

// The port settings: scan for the meter, or use one fixed port chosen from
// those that can be opened right now.
class PortDialog : public QDialog
{
    Q_OBJECT

public:
    PortDialog(SerialLink &comm, bool autoScan, int portNumber, QWidget *parent = nullptr);

    // The choice, valid once the dialog was accepted.
    bool autoScan() const { return m_autoScan; }
    int portNumber() const { return m_portNumber; }

    // The port number OK reads from the combo box's text: its last
    // character when the text is shorter than 5, else its last two.
    static int portNumberFromText(const QString &text);

    QRadioButton *optionAuto() const { return m_optionAuto; }
    QRadioButton *optionManual() const { return m_optionManual; }
    QComboBox *combo1() const { return m_combo; }
    QLabel *deviceLabel() const { return m_device; }
    QPushButton *commandOK() const { return m_ok; }
    QPushButton *commandCancel() const { return m_cancel; }

private:
    void OptionAuto_Click();
    void OptionManual_Click();
    void CommandOK_Click();
    void showDevice();

    SerialLink &m_comm;
    QRadioButton *m_optionAuto;
    QRadioButton *m_optionManual;
    QComboBox *m_combo;
    QLabel *m_device;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    bool m_autoScan;
    int m_portNumber;
};
