// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsdialog.h"

#include "settingspage.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>

// Holds the settings pages in a stack, with a list beside it to choose the one shown, and lets OK
// through only when each page passes its own check. A row in the list is the same number as its
// page in the stack, so the two must be filled together, as addPage() does. accept() asks the
// pages in turn and hands the first problem to showProblem(); an edit on a page hides it again.
// The dialog itself neither reads nor stores the pages' values.
SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
    , m_pages(new QStackedWidget(this))
    , m_problem(new QLabel(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(tr("Voltari Settings"));
    m_list->setObjectName(QStringLiteral("SettingsPages"));
    m_problem->setObjectName(QStringLiteral("SettingsProblem"));
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    m_problem->setPalette(warning);
    // Room for a problem of a few lines stays under the pages whether one
    // shows or not: saying one moves no field and squeezes no page.
    QSizePolicy kept = m_problem->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    m_problem->setSizePolicy(kept);
    m_problem->setFixedHeight(ProblemLines * m_problem->fontMetrics().lineSpacing());
    m_problem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_problem->hide();
    m_list->setMaximumWidth(fontMetrics().horizontalAdvance(u'M') * 12);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_list, 0, 0);
    layout->addWidget(m_pages, 0, 1);
    layout->addWidget(m_problem, 1, 0, 1, 2);
    layout->addWidget(m_buttons, 2, 0, 1, 2);
    layout->setColumnStretch(1, 1);

    // The link runs one way, from list to stack, so pages are switched through the list; moving
    // the stack directly would leave the wrong row marked.
    connect(m_list, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
}

void SettingsDialog::addPage(SettingsPage *page)
{
    // The page goes in before its row, so a row that gets selected already has a page behind it.
    // The stack becomes its parent.
    m_pages->addWidget(page);
    m_list->addItem(page->title());
    if (m_list->currentRow() < 0)
        m_list->setCurrentRow(0);
    connect(page, &SettingsPage::edited, m_problem, &QWidget::hide);
}

int SettingsDialog::pageCount() const
{
    return m_pages->count();
}

SettingsPage *SettingsDialog::page(int index) const
{
    // An index out of range gives null.
    return qobject_cast<SettingsPage *>(m_pages->widget(index));
}

SettingsPage *SettingsDialog::currentPage() const
{
    return qobject_cast<SettingsPage *>(m_pages->currentWidget());
}

void SettingsDialog::setCurrentPage(SettingsPage *page)
{
    const int index = m_pages->indexOf(page);
    // A page that was never added has index -1 and changes nothing.
    if (index >= 0)
        m_list->setCurrentRow(index);
}

void SettingsDialog::showProblem(SettingsPage *page, const QString &message, QWidget *field)
{
    setCurrentPage(page);
    // The library's messages start in lower case, to go inside sentences.
    QString text = message;
    // An empty message has no first character to raise.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    m_problem->setText(text);
    // A longer one makes the dialog taller, below the pages. Before the
    // dialog is first shown its label has no width yet: the dialog's own
    // is the one it will have.
    const QMargins margins = layout()->contentsMargins();
    const int width
        = isVisible() ? m_problem->width() : sizeHint().width() - margins.left() - margins.right();
    const int needed = m_problem->heightForWidth(width);
    if (needed > m_problem->height()) {
        // If three lines take 51 pixels and the message needs 85, the label and a visible window
        // both grow by 34, so the pages keep their height. The label does not shrink again for a
        // shorter problem.
        const int extra = needed - m_problem->height();
        m_problem->setFixedHeight(needed);
        if (isVisible())
            resize(this->width(), height() + extra);
    }
    m_problem->show();
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
        // With the old text selected, typing replaces it.
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->selectAll();
    }
}

void SettingsDialog::accept()
{
    // Stops at the first problem; later pages are not asked until it is corrected and OK is
    // pressed again.
    for (int i = 0; i < pageCount(); ++i) {
        if (const auto problem = page(i)->check()) {
            showProblem(page(i), problem->message, problem->field);
            return;
        }
    }
    m_problem->hide();
    QDialog::accept();
}
