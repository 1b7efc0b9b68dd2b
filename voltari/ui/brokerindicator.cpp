// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerindicator.h"

#include "publisherstatus.h"

BrokerIndicator::BrokerIndicator(QWidget *parent)
    : ElidedLabel(60, parent)
{
    setObjectName(QStringLiteral("BrokerIndicator"));
    setFrameShape(QFrame::StyledPanel);
}

void BrokerIndicator::setStatus(const PublisherStatus &status)
{
    const QString text = status.text();
    setFullText(text);
    // The count hides the error that keeps the readings waiting.
    const bool hidden = !status.lastError.isEmpty() && !text.contains(status.lastError);
    setToolTip(hidden ? text + u'\n' + status.lastError : text);
}
