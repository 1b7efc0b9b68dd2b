// SPDX-License-Identifier: GPL-3.0-or-later
#include "portdialog.h"

#include "porttable.h"
#include "seriallink.h"
#include "twips.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

// Lets the user choose between scanning and one fixed COM number, on a SerialLink shared with the
// caller. The constructor fills the combo box by opening and closing every number in turn, so it
// closes a port the link had open and does not open it again; only the port number is put back.
// The two option handlers keep the radio buttons and the combo box in step, and showDevice()
// describes the number in the combo's text. CommandOK_Click() alone changes m_autoScan and
// m_portNumber, so a cancelled dialog still holds the values it was given.
PortDialog::PortDialog(SerialLink &comm, bool autoScan, int portNumber, QWidget *parent)
    : QDialog(parent)
    , m_comm(comm)
    , m_optionAuto(new QRadioButton(tr("Auto Scan"), this))
    , m_optionManual(new QRadioButton(tr("Manual"), this))
    , m_combo(new QComboBox(this))
    , m_device(new QLabel(this))
    , m_ok(new QPushButton(tr("OK"), this))
    , m_cancel(new QPushButton(tr("CANCEL"), this))
    , m_autoScan(autoScan)
    , m_portNumber(portNumber)
{
    setObjectName(QStringLiteral("frmSetPort"));
    setWindowTitle(tr("SetPort"));
    setFixedSize(twips(4785), twips(2190));
    m_optionAuto->setObjectName(QStringLiteral("OptionAuto"));
    m_optionManual->setObjectName(QStringLiteral("OptionManual"));
    m_combo->setObjectName(QStringLiteral("Combo1"));
    m_ok->setObjectName(QStringLiteral("CommandOK"));
    m_cancel->setObjectName(QStringLiteral("CommandCancel"));

    m_optionAuto->setGeometry(twipRect(600, 360, 1455, 255));
    m_optionManual->setGeometry(twipRect(600, 840, 1215, 255));
    m_combo->setGeometry(twipRect(600, 1320, 1335, 360));
    // Room for a device path with what the system tells of it.
    m_device->setGeometry(twipRect(600, 1710, 4065, 450));
    m_device->setWordWrap(true);
    m_device->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ok->setGeometry(twipRect(3120, 480, 1215, 375));
    m_cancel->setGeometry(twipRect(3120, 1320, 1215, 375));
    m_ok->setDefault(true);
    QFont small = m_device->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_device->setFont(small);
    m_device->setEnabled(false);

    // A typed port must be COM1 to COM16.
    m_combo->setEditable(true);
    // The validator matches the whole text, so COM16 passes and COM17 does not. The limit is
    // spelled out here, apart from the PortTable::MaxPortNumber that bounds the loop below and the
    // check on OK; change them together.
    m_combo->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("COM([1-9]|1[0-6])")), m_combo));

    if (m_autoScan)
        OptionAuto_Click();
    else
        OptionManual_Click();

    // The ports that can be opened right now, tried one by one, among them
    // an adapter plugged in since the table was last looked at.
    (void)m_comm.setPortOpen(false);
    m_comm.refreshPorts();
    const int savedPort = m_comm.commPort();
    for (int i = 1; i <= PortTable::MaxPortNumber; ++i) {
        m_comm.setCommPort(i);
        // A port that does not open is left out of the list, though its number can still be typed.
        // Each one is closed again before the next is tried, as the link is needed for the next
        // number.
        if (m_comm.setPortOpen(true) == SerialLink::OpenError::None) {
            m_combo->addItem(PortTable::comName(i), i);
            (void)m_comm.setPortOpen(false);
        }
    }
    m_comm.setCommPort(savedPort);
    // Adding the first item to the combo box makes it current, so the configured port is written
    // after the loop; it is shown even when it did not open.
    m_combo->setEditText(PortTable::comName(m_portNumber));
    // Called by hand, because the text was set before the signal is connected below.
    showDevice();

    // setChecked() does not emit clicked, so the handlers can set both buttons without setting
    // each other off.
    connect(m_optionAuto, &QRadioButton::clicked, this, &PortDialog::OptionAuto_Click);
    connect(m_optionManual, &QRadioButton::clicked, this, &PortDialog::OptionManual_Click);
    connect(m_combo, &QComboBox::currentTextChanged, this, &PortDialog::showDevice);
    connect(m_ok, &QPushButton::clicked, this, &PortDialog::CommandOK_Click);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PortDialog::OptionAuto_Click()
{
    m_optionAuto->setChecked(true);
    m_optionManual->setChecked(false);
    m_combo->setEnabled(false);
}

void PortDialog::OptionManual_Click()
{
    m_optionAuto->setChecked(false);
    m_optionManual->setChecked(true);
    m_combo->setEnabled(true);
}

int PortDialog::portNumberFromText(const QString &text)
{
    bool ok = false;
    // "COM7" has 4 characters, so its last one gives 7; "COM12" has 5, so its last two give 12.
    // Text that does not end in a number, such as an empty one or "COM", gives 0, which OK turns
    // down.
    const int n = text.right(text.size() < 5 ? 1 : 2).toInt(&ok);
    return ok ? n : 0;
}

void PortDialog::showDevice()
{
    const int n = portNumberFromText(m_combo->currentText());
    const PortTable &ports = m_comm.ports();
    if (ports.device(n).isEmpty()) {
        m_device->setText(tr("no such port"));
        return;
    }
    PortInfo info = ports.info(n);
    info.device = QDir::toNativeSeparators(info.device);
    const QString text = PortTable::describe(info);
    // A device that went away keeps its number until it comes back.
    m_device->setText(ports.isPresent(n) ? text : tr("%1 (absent)").arg(text));
}

void PortDialog::CommandOK_Click()
{
    if (m_optionAuto->isChecked()) {
        // m_portNumber is left as it was, so the fixed port is not lost by a change to scanning.
        m_autoScan = true;
    } else {
        const int n = portNumberFromText(m_combo->currentText());
        // Out of range, the dialog just stays open. Only the range counts here: a port that is
        // absent or did not open is accepted.
        if (n < 1 || n > PortTable::MaxPortNumber)
            return;
        m_autoScan = false;
        m_portNumber = n;
    }
    accept();
}
