// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exporterror.h"

#include <QString>

#include <cstdint>

// The embedded blank workbook template: resource type "XLS", id 101.
constexpr std::int32_t WorkbookTemplateId = 101;

// Writes one of the program's own resources to a file: `fileName` when it
// is not empty, otherwise folder/baseName.extension. An empty folder stands
// for the program's folder and an empty base name for "temp"; both are
// written back. Returns the path written, or "" with `error` set. An
// existing file is replaced only once the new one is complete.
QString GenFileFromRes(std::int32_t resourceId, const QString &resourceType,
                       const QString &extension, QString &folder, QString &baseName,
                       const QString &fileName, ExportError *error = nullptr);
