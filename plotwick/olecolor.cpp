// SPDX-License-Identifier: GPL-3.0-or-later
#include "olecolor.h"

#include <QPalette>

#include <array>

namespace OleColor {

namespace {

struct SystemColor
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The system colour numbers mapped onto the palette roles that play the same
// part in a Qt theme.
constexpr std::array<SystemColor, 31> systemColors {{
    {QPalette::Active, QPalette::Button}, // 0 scroll bar
    {QPalette::Active, QPalette::Window}, // 1 desktop
    {QPalette::Active, QPalette::Highlight}, // 2 active caption
    {QPalette::Inactive, QPalette::Mid}, // 3 inactive caption
    {QPalette::Active, QPalette::Window}, // 4 menu
    {QPalette::Active, QPalette::Base}, // 5 window
    {QPalette::Active, QPalette::Shadow}, // 6 window frame
    {QPalette::Active, QPalette::WindowText}, // 7 menu text
    {QPalette::Active, QPalette::Text}, // 8 window text
    {QPalette::Active, QPalette::HighlightedText}, // 9 caption text
    {QPalette::Active, QPalette::Window}, // 10 active border
    {QPalette::Inactive, QPalette::Window}, // 11 inactive border
    {QPalette::Active, QPalette::Mid}, // 12 application workspace
    {QPalette::Active, QPalette::Highlight}, // 13 highlight
    {QPalette::Active, QPalette::HighlightedText}, // 14 highlighted text
    {QPalette::Active, QPalette::Button}, // 15 button face
    {QPalette::Active, QPalette::Dark}, // 16 button shadow
    {QPalette::Disabled, QPalette::Text}, // 17 grey text
    {QPalette::Active, QPalette::ButtonText}, // 18 button text
    {QPalette::Inactive, QPalette::WindowText}, // 19 inactive caption text
    {QPalette::Active, QPalette::Light}, // 20 button highlight
    {QPalette::Active, QPalette::Shadow}, // 21 3D dark shadow
    {QPalette::Active, QPalette::Midlight}, // 22 3D light
    {QPalette::Active, QPalette::ToolTipText}, // 23 tooltip text
    {QPalette::Active, QPalette::ToolTipBase}, // 24 tooltip background
    {QPalette::Active, QPalette::Window}, // 25 (unused)
    {QPalette::Active, QPalette::Link}, // 26 hot-tracked item
    {QPalette::Active, QPalette::Highlight}, // 27 active caption gradient
    {QPalette::Inactive, QPalette::Mid}, // 28 inactive caption gradient
    {QPalette::Active, QPalette::Highlight}, // 29 menu highlight
    {QPalette::Active, QPalette::Window}, // 30 menu bar
}};

} // namespace

bool isValid(quint32 oleColor)
{
    if (oleColor & systemFlag)
        return (oleColor & ~systemFlag) < systemColors.size();
    return oleColor <= 0x00FFFFFFu;
}

QColor toColor(quint32 oleColor, const QPalette &palette)
{
    if (oleColor & systemFlag) {
        const quint32 index = oleColor & ~systemFlag;
        if (index >= systemColors.size())
            return Qt::black;
        const SystemColor &c = systemColors[index];
        return palette.color(c.group, c.role);
    }
    if (oleColor > 0x00FFFFFFu)
        return Qt::black;
    return QColor(int(oleColor & 0xFF), int((oleColor >> 8) & 0xFF), int((oleColor >> 16) & 0xFF));
}

} // namespace OleColor
