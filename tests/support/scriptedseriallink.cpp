// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedseriallink.h"

// Plays a serial device in memory: a port opens only if the table knows its device and that device
// is answering. Bytes from send() collect in a buffer until input() takes them; they are dropped
// while no port is open, and closing or pullOut() empties the buffer.
ScriptedSerialLink::ScriptedSerialLink(const QStringList &devices, QObject *parent)
    : SerialLink(parent)
    , m_ports(devices)
{
}

void ScriptedSerialLink::pullOut(const QString &device)
{
    m_answering.remove(device);
    if (m_open != device)
        return;
    // Closed before the signal, so that a portLost handler finds the port gone already.
    m_open.clear();
    m_input.clear();
    emit portLost(QStringLiteral("the device stopped delivering data"));
}

void ScriptedSerialLink::send(const QByteArray &bytes)
{
    if (m_open.isEmpty())
        return;
    m_input += bytes;
    emit received();
    // As often as the handler takes bytes and the threshold is still met.
    while (m_rThreshold > 0 && !m_open.isEmpty() && m_input.size() >= m_rThreshold) {
        // Remembered to stop when a handler takes nothing, which would loop forever. With a
        // threshold of 4 and 10 bytes waiting, a handler that takes 4 is called twice and leaves
        // 2.
        const qsizetype waiting = m_input.size();
        emit comm(Event::Receive);
        if (m_input.size() >= waiting)
            break;
    }
}

SerialLink::OpenError ScriptedSerialLink::setPortOpen(bool open)
{
    if (!open) {
        m_open.clear();
        m_input.clear();
        return OpenError::None;
    }
    if (!m_open.isEmpty())
        return OpenError::PortAlreadyOpen;
    const QString device = m_ports.device(m_commPort);
    if (device.isEmpty()) {
        m_errorString = QStringLiteral("There is no port %1.").arg(PortTable::comName(m_commPort));
        return OpenError::InvalidPort;
    }
    if (!m_answering.contains(device)) {
        m_errorString = QStringLiteral("%1 does not answer.").arg(device);
        return OpenError::CannotOpen;
    }
    m_open = device;
    m_input.clear();
    m_errorString.clear();
    return OpenError::None;
}

QByteArray ScriptedSerialLink::input()
{
    const qsizetype n
        = m_inputLen > 0 ? std::min<qsizetype>(m_inputLen, m_input.size()) : m_input.size();
    const QByteArray bytes = m_input.left(n);
    m_input.remove(0, n);
    return bytes;
}
