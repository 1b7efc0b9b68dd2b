// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialcomponent.h"

#include <QLoggingCategory>

#include <algorithm>

#include <termios.h>

Q_LOGGING_CATEGORY(lcSerial, "voltari.meter.serial", QtInfoMsg)

SerialComponent::SerialComponent(PortTable ports, QObject *parent)
    : SerialLink(parent)
    , m_ports(std::move(ports))
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialComponent::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialComponent::onError);
}

bool SerialComponent::setSettings(const QString &settings)
{
    const QStringList parts = settings.split(u',');
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return false;
    const QString parity = parts[1].trimmed().toLower();
    const int dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || dataBits < 5 || dataBits > 8 || parity.size() != 1
        || !QStringLiteral("neoms").contains(parity))
        return false;
    const QString stop = parts[3].trimmed();
    if (stop != u"1" && stop != u"1.5" && stop != u"2")
        return false;
    m_settings = settings;
    return m_port.isOpen() ? applySettings() : true;
}

bool SerialComponent::applySettings()
{
    const QStringList parts = m_settings.split(u',');
    const QChar parity = parts[1].trimmed().toLower().at(0);
    const QString stop = parts[3].trimmed();
    bool ok = m_port.setBaudRate(parts[0].trimmed().toInt());
    ok &= m_port.setDataBits(QSerialPort::DataBits(parts[2].trimmed().toInt()));
    ok &= m_port.setParity(parity == u'e'       ? QSerialPort::EvenParity
                               : parity == u'o' ? QSerialPort::OddParity
                               : parity == u'm' ? QSerialPort::MarkParity
                               : parity == u's' ? QSerialPort::SpaceParity
                                                : QSerialPort::NoParity);
    ok &= m_port.setStopBits(stop == u"2"         ? QSerialPort::TwoStop
                                 : stop == u"1.5" ? QSerialPort::OneAndHalfStop
                                                  : QSerialPort::OneStop);
    ok &= m_port.setFlowControl(QSerialPort::NoFlowControl);
    return ok;
}

SerialLink::OpenError SerialComponent::setPortOpen(bool open)
{
    if (!open) {
        if (m_port.isOpen())
            m_port.close();
        clearInput();
        return OpenError::None;
    }
    if (m_port.isOpen())
        return OpenError::PortAlreadyOpen;

    const QString device = m_ports.device(m_commPort);
    if (device.isEmpty()) {
        m_errorString = tr("There is no port %1.").arg(PortTable::comName(m_commPort));
        return OpenError::InvalidPort;
    }
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadOnly)) {
        m_errorString = m_port.errorString();
        const auto error = m_port.error();
        m_port.clearError();
        qCDebug(lcSerial) << "cannot open" << device << m_errorString;
        if (error == QSerialPort::DeviceNotFoundError)
            return OpenError::InvalidPort;
        return error == QSerialPort::PermissionError ? OpenError::PortAlreadyOpen
                                                     : OpenError::CannotOpen;
    }
    applySettings();
    // A freshly opened port starts empty, whatever the line held before.
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
    clearInput();
    m_wakeCount = 0;
    updateWakeCount();
    m_errorString.clear();
    return OpenError::None;
}

void SerialComponent::takeFromPort()
{
    if (!m_port.isOpen() || m_port.bytesAvailable() <= 0)
        return;
    if (m_inputAt == m_input.size()) {
        m_input = m_port.readAll();
        m_inputAt = 0;
    } else {
        m_input += m_port.readAll();
    }
}

void SerialComponent::queueNotifyIfDue()
{
    if (m_rThreshold > 0 && !m_notifying && !m_notifyQueued
        && m_input.size() - m_inputAt >= m_rThreshold) {
        m_notifyQueued = true;
        QMetaObject::invokeMethod(this, &SerialComponent::notify, Qt::QueuedConnection);
    }
}

void SerialComponent::clearInput()
{
    ++m_taken;
    m_input.clear();
    m_inputAt = 0;
}

qint64 SerialComponent::inBufferCount()
{
    takeFromPort();
    return m_input.size() - m_inputAt;
}

void SerialComponent::discardInput()
{
    if (m_port.isOpen()) {
        m_port.clear(QSerialPort::Input);
        m_port.readAll();
    }
    clearInput();
    updateWakeCount();
}

QByteArray SerialComponent::input()
{
    const qint64 waiting = inBufferCount();
    const qint64 n = m_inputLen > 0 ? std::min<qint64>(m_inputLen, waiting) : waiting;
    if (n <= 0)
        return {};
    QByteArray bytes = m_input.mid(m_inputAt, n);
    m_inputAt += n;
    m_taken += quint64(n);
    if (m_inputAt == m_input.size()) {
        clearInput();
    } else if (m_inputAt >= 4096 && m_inputAt * 2 >= m_input.size()) {
        // Drop what was read once it is most of the buffer, so reading a
        // long burst in small pieces stays linear.
        m_input.remove(0, m_inputAt);
        m_inputAt = 0;
    }
    return bytes;
}

void SerialComponent::updateWakeCount()
{
    // A meter's bytes often arrive one or two at a time (a USB adapter's
    // poll, a paced line); waking for each costs far more than the reading.
    // A non-canonical terminal with no read timer reports itself readable
    // only once it holds its minimum count, so that count is set to what
    // the threshold still lacks. Reads stay non-blocking and take whatever
    // is there; a terminal that ignores the count merely wakes more often.
    // Bytes the terminal holds back are not counted as waiting until then.
    if (!m_port.isOpen())
        return;
    const qint64 held = m_input.size() - m_inputAt;
    const int wanted = m_rThreshold > 0 && !m_wakeEveryByte
        ? int(std::clamp<qint64>(m_rThreshold - held, 1, 255))
        : 1;
    if (wanted == m_wakeCount)
        return;
    const int fd = int(m_port.handle());
    termios tio {};
    if (fd < 0 || ::tcgetattr(fd, &tio) != 0)
        return;
    tio.c_cc[VMIN] = cc_t(wanted);
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) == 0)
        m_wakeCount = wanted;
}

void SerialComponent::setRThreshold(int bytes)
{
    m_rThreshold = std::max(bytes, 0);
    takeFromPort();
    updateWakeCount();
    queueNotifyIfDue();
}

void SerialComponent::onReadyRead()
{
    takeFromPort();
    emit received();
    notify();
}

void SerialComponent::notify()
{
    m_notifyQueued = false;
    if (m_notifying)
        return;
    m_notifying = true;
    // Bytes a read left behind are still waiting: notify again while the
    // threshold is met and the handler keeps taking bytes.
    while (m_rThreshold > 0 && m_port.isOpen()) {
        const qint64 waiting = inBufferCount();
        if (waiting < m_rThreshold)
            break;
        // Whether the handler took anything, whatever arrived meanwhile.
        const quint64 taken = m_taken;
        emit comm(Event::Receive);
        if (m_taken == taken)
            break;
    }
    m_notifying = false;
    updateWakeCount();
}

void SerialComponent::onError(QSerialPort::SerialPortError error)
{
    // A device that went away is reported as a resource error or, when its
    // last read found nothing (a terminal hung up), as a read error with
    // whatever error number was left over; either way the port reads no
    // more, and staying open would only spin on empty reads.
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        || !m_port.isOpen())
        return;
    QString text = m_port.errorString();
    if (error == QSerialPort::ReadError)
        text = tr("the device stopped delivering data");
    qCDebug(lcSerial) << "port lost" << m_port.portName() << text;
    m_port.clearError();
    m_port.close();
    // A frame cut off by the loss must not be completed by the bytes of
    // another after the port returns.
    clearInput();
    emit portLost(text);
}
