// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QStackedWidget;
class SettingsPage;

// Voltari's settings (SetPort > Options...): a page per subject, chosen in
// a list beside them; Publishing comes first, and whatever else has no
// other home joins as a page. OK keeps the values only when every page can
// use its own; otherwise the dialog stays, shows the first problem under
// the pages, turns to its page and puts the cursor in its field.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);

    // The dialog takes the page.
    void addPage(SettingsPage *page);
    int pageCount() const;
    SettingsPage *page(int index) const;
    SettingsPage *currentPage() const;
    void setCurrentPage(SettingsPage *page);

    // Shows what is wrong on `page`, at `field` when given.
    void showProblem(SettingsPage *page, const QString &message, QWidget *field = nullptr);
    QLabel *problemLabel() const { return m_problem; }
    QDialogButtonBox *buttons() const { return m_buttons; }

    void accept() override;

    // Lines of a problem the dialog keeps room for.
    static constexpr int ProblemLines = 3;

private:
    QListWidget *m_list;
    QStackedWidget *m_pages;
    QLabel *m_problem;
    QDialogButtonBox *m_buttons;
};
