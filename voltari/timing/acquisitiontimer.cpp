// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisitiontimer.h"

#include <QTimer>

namespace {

// Backs systemTimer() with a single-shot QTimer whose timeout is passed on as the interface's own
// signal; start() during a wait begins that wait again, since QTimer restarts when already
// running.
class SystemTimer final : public AcquisitionTimer
{
public:
    SystemTimer()
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &AcquisitionTimer::timeout);
    }

    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<AcquisitionTimer> AcquisitionTimer::systemTimer()
{
    return std::make_unique<SystemTimer>();
}
