// SPDX-License-Identifier: GPL-3.0-or-later
#include "trendscalechart.h"

#include "trendinterface.h"
#include "variantconvert.h"

using namespace ComponentModel;
namespace Id = TrendInterface::DispId;

// Answers property and method calls by member number from five stored numbers. invoke picks the
// member and hands the four scale properties to scale, which reads or writes the number it is
// given by reference; the line width is handled in place. Scale values go out as float but are
// stored as whole numbers, so a value read back may differ from the one written.
HResult TrendScaleChart::scale(qint32 &member, InvokeKind kind, QVariantList &args,
                               QVariant *result)
{
    if (kind == InvokeKind::PropertyGet) {
        if (!args.isEmpty())
            return DISP_E_BADPARAMCOUNT;
        // A caller that passes no result still gets S_OK.
        if (result)
            *result = QVariant::fromValue(float(member));
        return S_OK;
    }
    if (kind != InvokeKind::PropertyPut)
        return DISP_E_MEMBERNOTFOUND;
    if (args.size() != 1)
        return DISP_E_BADPARAMCOUNT;
    float value = 0;
    if (const HResult hr = toSingle(args[0], &value); !succeeded(hr))
        return hr;
    // A value that roundToLong gives no number for leaves the old one in place, and the call still
    // succeeds.
    if (const auto rounded = roundToLong(value))
        member = *rounded;
    return S_OK;
}

HResult TrendScaleChart::invoke(DispId member, InvokeKind kind, QVariantList &args,
                                QVariant *result)
{
    switch (member) {
    case Id::TopY:
        return scale(m_topY, kind, args, result);
    case Id::BottomY:
        return scale(m_bottomY, kind, args, result);
    case Id::LeftX:
        return scale(m_leftX, kind, args, result);
    case Id::Rightx:
        return scale(m_rightx, kind, args, result);
    case Id::LineWidth:
        if (kind == InvokeKind::PropertyGet) {
            if (result)
                *result = m_lineWidth;
            return S_OK;
        }
        // A put with the wrong number of arguments ends as member not found, unlike the scale
        // properties.
        if (kind == InvokeKind::PropertyPut && args.size() == 1) {
            qint32 value = 0;
            if (const HResult hr = toLong(args[0], &value); !succeeded(hr))
                return hr;
            // A width outside 1 to 32767 is ignored without an error: after a put of 0 the old
            // width still stands.
            if (value >= 1 && value <= 32767)
                m_lineWidth = value;
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    case Id::Cls:
    case Id::MoveTo:
    case Id::DrawLine:
    case Id::DisplayTime:
    case Id::Refresh:
        return kind == InvokeKind::Method ? S_OK : DISP_E_MEMBERNOTFOUND;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}
