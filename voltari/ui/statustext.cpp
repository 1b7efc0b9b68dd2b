// SPDX-License-Identifier: GPL-3.0-or-later
#include "statustext.h"

#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// The margin QLineEdit keeps on either side of its text.
constexpr int textMargin = 2;

} // namespace

StatusText::StatusText(const QString &status, QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setStatus(status);
}

void StatusText::setStatus(const QString &status)
{
    // The same message again costs no new layout. An empty box goes on all the same, so that a
    // message not yet shown gets its chance.
    if (status == m_status && !text().isEmpty())
        return;
    m_status = status;
    showStatus();
    // sizeHint() depends on the message, so the layout has to ask again.
    updateGeometry();
}

QSize StatusText::sizeHint() const
{
    const QSize base = QLineEdit::sizeHint();
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QMargins margins = textMargins();
    // Measures the whole message, not the cut text on show, or a box once cut would never ask for
    // its room back. A message 120 pixels wide without text margins needs 120 + 4 + 1 = 125 before
    // the style adds its frame.
    const QSize text(fontMetrics().horizontalAdvance(m_status) + 2 * textMargin + margins.left()
                         + margins.right() + 1,
                     base.height());
    return {style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this).width(),
            base.height()};
}

int StatusText::textRoom() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.marginsRemoved(textMargins()).width() - 2 * textMargin;
}

void StatusText::showStatus()
{
    const QString shown = fontMetrics().elidedText(m_status, Qt::ElideRight, textRoom());
    QLineEdit::setText(shown);
    // setText() leaves the cursor at the end; at 0 the start stays in view.
    setCursorPosition(0);
    setToolTip(shown == m_status ? QString() : m_status);
}

void StatusText::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // Cut anew from m_status, so a wider box gets its words back.
    showStatus();
}
