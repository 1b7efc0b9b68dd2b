#include "serialcomponent.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSerial, "voltari.meter.serial", QtInfoMsg)

SerialComponent::SerialComponent(PortTable ports, QObject *parent)
    : QObject(parent)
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

int SerialComponent::setPortOpen(bool open)
{
    if (!open) {
        if (m_port.isOpen())
            m_port.close();
        return NoError;
    }
    if (m_port.isOpen())
        return ErrorPortAlreadyOpen;

    const QString device = m_ports.device(m_commPort);
    if (device.isEmpty()) {
        m_errorString = tr("There is no port %1.").arg(PortTable::comName(m_commPort));
        return ErrorInvalidPort;
    }
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadOnly)) {
        m_errorString = m_port.errorString();
        const auto error = m_port.error();
        m_port.clearError();
        qCDebug(lcSerial) << "cannot open" << device << m_errorString;
        if (error == QSerialPort::DeviceNotFoundError)
            return ErrorInvalidPort;
        return error == QSerialPort::PermissionError ? ErrorPortAlreadyOpen : ErrorCannotOpen;
    }
    applySettings();
    // A freshly opened port starts empty, whatever the line held before.
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
    m_errorString.clear();
    return NoError;
}

void SerialComponent::discardInput()
{
    if (!m_port.isOpen())
        return;
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
}

QByteArray SerialComponent::input()
{
    if (!m_port.isOpen())
        return {};
    return m_inputLen > 0 ? m_port.read(m_inputLen) : m_port.readAll();
}

void SerialComponent::setRThreshold(int bytes)
{
    m_rThreshold = std::max(bytes, 0);
    if (m_rThreshold > 0 && inBufferCount() >= m_rThreshold)
        QMetaObject::invokeMethod(this, &SerialComponent::onReadyRead, Qt::QueuedConnection);
}

void SerialComponent::onReadyRead()
{
    emit received();
    if (m_rThreshold > 0 && inBufferCount() >= m_rThreshold)
        emit comm(EventReceive);
}

void SerialComponent::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ResourceError || !m_port.isOpen())
        return;
    const QString text = m_port.errorString();
    qCDebug(lcSerial) << "port lost" << m_port.portName() << text;
    m_port.clearError();
    m_port.close();
    emit portLost(text);
}
