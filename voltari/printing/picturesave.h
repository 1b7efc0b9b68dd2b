// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Prompter;
struct Picture;

// Save View: asks for a file beside the log, named after it, and writes the
// picture as the file type chosen there (PNG, SVG or PDF). A failure is
// told to the user, naming the file. Returns the file written; empty when
// the dialog was cancelled or the file could not be written.
QString savePicture(Prompter &prompter, const Picture &picture, const QString &logFileName);
