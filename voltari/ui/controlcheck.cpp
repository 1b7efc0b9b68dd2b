// SPDX-License-Identifier: GPL-3.0-or-later
#include "controlcheck.h"

#include "controlhost.h"
#include "trendinterface.h"

#include <QDir>
#include <QWidget>

#include <cstdio>
#include <optional>

// Looks the chart control up by its class id and has the host create one under a throwaway parent.
// Failure prints the host's error to stderr; success prints the control's id, version and library
// path to stdout.
int checkControls()
{
    ComponentModel::ControlHost host;
    const std::optional<ComponentModel::ControlClassInfo> info
        = host.findClass(TrendInterface::Clsid.toString(QUuid::WithBraces).toUpper());
    // Found is not enough: the library must load and make a control.
    QWidget parent;
    if (!info || !host.createControl(TrendInterface::Clsid, &parent)) {
        std::fprintf(stderr, "voltari: %s\n", qUtf8Printable(host.errorString()));
        return 1;
    }
    std::printf("%s %s %s\n", qUtf8Printable(info->progId), qUtf8Printable(info->version),
                qUtf8Printable(QDir::toNativeSeparators(info->libraryPath)));
    return 0;
}
