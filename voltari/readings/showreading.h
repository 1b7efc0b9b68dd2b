// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "panelstate.h"

#include <QString>

#include <cstdint>

struct ReadingRecord;

// Decodes one reading record into the panel, as the meter itself would show
// it. Range codes without a row and function codes above 11 leave the texts
// of the previous reading in place.
void ShowReading(PanelState &panel, const ReadingRecord &record);

// The log grid's name of a function code; empty above 11.
QString functionName(std::uint8_t functionCode);
// The same without a copy, for texts put together in a buffer.
QStringView functionNameView(std::uint8_t functionCode);
