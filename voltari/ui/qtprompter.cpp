// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtprompter.h"

#include "dialogfolder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

Prompter::Answer QtPrompter::message(const QString &title, const QString &text, Icon icon,
                                     Buttons buttons)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(title);
    // Messages carry names from files and the network (a meter's, a
    // journal's): shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        return Answer::Cancel;
    }
}

void QtPrompter::notice(const QString &title, const QString &text)
{
    // No parent: the box stays when the window it was said over has gone,
    // and the program ends once it is read.
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("Notice"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

std::optional<QString> QtPrompter::fileName(const FileRequest &request, int *chosenFilter)
{
    QFileDialog dialog(m_parent, request.title);
    // Given to the constructor, a folder that is not there would be taken
    // for the name of a file to fill in.
    dialog.setDirectory(QFileInfo(request.directory).isDir() ? request.directory
                                                             : DialogFolder::documents());
    dialog.setNameFilters(request.filters);
    if (request.filterIndex >= 0 && request.filterIndex < request.filters.size())
        dialog.selectNameFilter(request.filters[request.filterIndex]);
    dialog.setAcceptMode(request.mode == FileRequest::Save ? QFileDialog::AcceptSave
                                                           : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mode == FileRequest::Save         ? QFileDialog::AnyFile
                           : request.mode == FileRequest::Folder ? QFileDialog::Directory
                                                                 : QFileDialog::ExistingFile);
    if (request.mode == FileRequest::Folder)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.defaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(request.defaultSuffix);
        // A name typed without an extension takes the one of the filter
        // the user picked.
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
                static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
                const QRegularExpressionMatch m = pattern.match(filter);
                if (m.hasMatch())
                    dialog.setDefaultSuffix(m.captured(1));
            });
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    if (chosenFilter)
        *chosenFilter = int(request.filters.indexOf(dialog.selectedNameFilter()));
    return dialog.selectedFiles().first();
}
