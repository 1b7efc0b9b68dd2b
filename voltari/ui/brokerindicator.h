// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "elidedlabel.h"

struct PublisherStatus;

// How publishing stands, at the foot of the window while it is on:
// "Broker: connected", "Broker: 1,234 readings waiting" (the locale's
// digit grouping) or the last error; the error also in the tooltip while
// readings wait.
class BrokerIndicator : public ElidedLabel
{
    Q_OBJECT

public:
    explicit BrokerIndicator(QWidget *parent = nullptr);

    void setStatus(const PublisherStatus &status);
};
