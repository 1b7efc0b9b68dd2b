// SPDX-License-Identifier: GPL-3.0-or-later
#include "noteline.h"

// Texts queue in m_waiting and are shown in turn, the minimum timer spacing them and the expiry
// timer blanking the last.
NoteLine::NoteLine(QWidget *parent)
    : ElidedLabel(120, parent)
{
    setObjectName(QStringLiteral("NoteLine"));
    m_minimum.setSingleShot(true);
    m_minimum.setInterval(MinimumMs);
    connect(&m_minimum, &QTimer::timeout, this, &NoteLine::showNext);
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(ShownMs);
    connect(&m_expiry, &QTimer::timeout, this, [this] { setFullText({}); });
}

void NoteLine::add(const QString &text)
{
    if (m_waiting.size() >= MaxWaiting)
        m_waiting.removeFirst();
    m_waiting.append(text);
    // While this timer runs, its timeout shows the text; once idle, nothing else would.
    if (!m_minimum.isActive())
        showNext();
}

void NoteLine::clear()
{
    m_waiting.clear();
    m_minimum.stop();
    m_expiry.stop();
    setFullText({});
}

void NoteLine::showNext()
{
    if (m_waiting.isEmpty())
        return;
    setFullText(m_waiting.takeFirst());
    m_minimum.start();
    // Restarts the count, so an earlier note's expiry cannot blank this one.
    m_expiry.start();
}
