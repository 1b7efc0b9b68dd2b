// SPDX-License-Identifier: GPL-3.0-or-later
#include "picturesave.h"

#include "dialogfolder.h"
#include "picturefile.h"
#include "prompter.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <array>

namespace {

using Format = PictureFile::Format;

// The dialog's file types, in the order it offers them.
constexpr std::array<Format, 3> formats = {Format::Png, Format::Svg, Format::Pdf};

// A free function has no class context of its own, so each text is looked up under the fixed
// context "SavePicture".
QString tr(const char *text)
{
    return QCoreApplication::translate("SavePicture", text);
}

} // namespace

QString savePicture(Prompter &prompter, const Picture &picture, const QString &logFileName)
{
    Prompter::FileRequest ask;
    ask.mode = Prompter::FileRequest::Save;
    ask.title = tr("Save View");
    ask.directory = DialogFolder::forLog(logFileName, DialogFolder::documents());
    // Only the last extension is replaced: a log "run.2.log" suggests "run.2.png".
    ask.fileName = QFileInfo(logFileName).completeBaseName() + QStringLiteral(".png");
    // The order must match `formats`, because the index the dialog stores in `filter` picks the
    // entry there.
    ask.filters = {tr("PNG image (*.png)"), tr("SVG drawing (*.svg)"), tr("PDF document (*.pdf)")};
    ask.defaultSuffix = QStringLiteral("png");
    ask.confirmOverwrite = true;
    int filter = 0;
    const std::optional<QString> chosen = prompter.fileName(ask, &filter);
    if (!chosen)
        return {};
    // The name's own extension decides; a name without one of the three
    // takes the file type chosen, and its extension.
    QString fileName = *chosen;
    std::optional<Format> format = PictureFile::formatOf(fileName);
    if (!format) {
        // An index outside the array falls back to PNG. The suffix is appended and replaces
        // nothing: "view" with filter 1 becomes "view.svg".
        format = formats[std::size_t(filter >= 0 && filter < int(formats.size()) ? filter : 0)];
        fileName += u'.' + PictureFile::suffixOf(*format);
    }
    const QString error = PictureFile::write(picture, fileName, *format);
    if (error.isEmpty())
        return fileName;
    // The failure is told here, as the empty result looks the same to the caller as a cancelled
    // dialog.
    prompter.message(QCoreApplication::applicationName(),
                     tr("The view was not saved.\n\n%1").arg(error), Prompter::Icon::Warning,
                     Prompter::Buttons::Ok);
    return {};
}
