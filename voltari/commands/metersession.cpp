// SPDX-License-Identifier: GPL-3.0-or-later
#include "metersession.h"

#include "logsession.h"
#include "publishingsession.h"
#include "serialcomponent.h"

MeterSession::MeterSession(Prompter &prompter, const Options &options, QObject *parent)
    : QObject(parent)
{
    if (options.link) {
        m_link = options.link;
    } else {
        m_ownLink = std::make_unique<SerialComponent>(options.ports);
        m_link = m_ownLink.get();
    }
    m_acquisition = std::make_unique<AcquisitionController>(m_link);
    m_log = std::make_unique<LogSession>(prompter, options.title, options.documentsFolder,
                                         options.journalFolder);
    m_publishing = std::make_unique<PublishingSession>(
        *m_log,
        PublishingSession::Options {options.settingsFile, options.outboxFolder,
                                    options.remembersMeter});

    connect(m_acquisition.get(), &AcquisitionController::frameReceived, this,
            [this](const Framer::Payload &payload) { m_log->addReading(payload, m_clock.now()); });
    connect(m_acquisition.get(), &AcquisitionController::stateChanged, this,
            [this](AcquisitionController::State state) {
                if (state == AcquisitionController::State::Acquiring)
                    acquiring();
                emit changed();
            });
    connect(m_acquisition.get(), &AcquisitionController::portLost, this, &MeterSession::changed);
    connect(m_acquisition.get(), &AcquisitionController::portRestored, this,
            &MeterSession::changed);
    connect(m_publishing.get(), &PublishingSession::meterChanged, this, &MeterSession::changed);
}

MeterSession::~MeterSession() = default;

QString MeterSession::name() const
{
    // A meter added to search has no name until it is found.
    if (m_publishing->preferences().port <= 0)
        return tr("new meter");
    return m_publishing->preferences().effectiveMeterName();
}

int MeterSession::portNumber() const
{
    return m_acquisition->state() == AcquisitionController::State::Acquiring
        ? m_link->commPort()
        : m_acquisition->portNumber();
}

MeterSession::State MeterSession::state() const
{
    switch (m_acquisition->state()) {
    case AcquisitionController::State::Idle:
        return State::Idle;
    case AcquisitionController::State::Searching:
        return State::Searching;
    case AcquisitionController::State::Acquiring:
        break;
    }
    return m_acquisition->isPortLost() ? State::Disconnected : State::Logging;
}

QString MeterSession::stateText(State state)
{
    switch (state) {
    case State::Idle:
        return tr("stopped");
    case State::Searching:
        return tr("searching");
    case State::Logging:
        return tr("logging");
    case State::Disconnected:
        return tr("disconnected");
    }
    return {};
}

bool MeterSession::start()
{
    if (!m_log->readyForReadings())
        return false;
    m_acquisition->start();
    m_publishing->beginSession();
    return true;
}

void MeterSession::stop()
{
    m_acquisition->stop();
}

void MeterSession::acquiring()
{
    // Publishing and the journal name the meter found, whichever port it
    // is on.
    const int port = m_link->commPort();
    const PortTable &ports = m_link->ports();
    m_publishing->setMeter(port, ports.device(port), ports.adapterId(port));
    m_log->setMeter({name(), ports.device(port), port});
}
