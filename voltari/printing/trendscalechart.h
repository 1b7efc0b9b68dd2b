// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dispatch.h"

// A stand-in for the print dialog's hidden trend chart where there is no
// window to host one (the command line): it keeps the scale and line width
// a trend page reads, with the chart's rules (scale values held as whole
// numbers, halves to even), and takes the drawing calls without drawing.
// Its start values are those of the print dialog's chart design.
class TrendScaleChart : public ComponentModel::Dispatch
{
public:
    ComponentModel::HResult invoke(ComponentModel::DispId member, ComponentModel::InvokeKind kind,
                                   QVariantList &args, QVariant *result) override;

private:
    ComponentModel::HResult scale(qint32 &member, ComponentModel::InvokeKind kind,
                                  QVariantList &args, QVariant *result);

    qint32 m_topY = 1000;
    qint32 m_bottomY = -1000;
    qint32 m_leftX = 0;
    qint32 m_rightx = 100;
    qint32 m_lineWidth = 1;
};
