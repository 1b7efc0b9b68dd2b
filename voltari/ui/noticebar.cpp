// SPDX-License-Identifier: GPL-3.0-or-later
#include "noticebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

// Lays out an information icon, a wrapping label and a close button in one row on a tinted panel.
// showNotice() puts the text in the label and makes the bar visible, while the close button merely
// hides it, so one bar can be shown again with new text. text() reads the label back, hidden or
// not.
NoticeBar::NoticeBar(QWidget *parent)
    : QFrame(parent)
    , m_text(new QLabel(this))
    , m_close(new QToolButton(this))
{
    setFrameShape(QFrame::StyledPanel);
    // Tinted with the selection colour, so it stands apart from the window
    // in any colour scheme.
    QPalette tinted = palette();
    const QColor highlight = tinted.color(QPalette::Highlight);
    const QColor base = tinted.color(QPalette::Base);
    // Each channel is 85 % Base and 15 % Highlight: a base of 1.0 with a highlight of 0.2 gives
    // 0.85 + 0.03 = 0.88.
    tinted.setColor(QPalette::Window,
                    QColor::fromRgbF(base.redF() * 0.85f + highlight.redF() * 0.15f,
                                     base.greenF() * 0.85f + highlight.greenF() * 0.15f,
                                     base.blueF() * 0.85f + highlight.blueF() * 0.15f));
    // The fill is mostly Base, so the labels take Text, the colour a palette pairs with Base.
    tinted.setColor(QPalette::WindowText, tinted.color(QPalette::Text));
    setPalette(tinted);
    // Without this a child widget leaves its background to the parent and the tint would not show.
    setAutoFillBackground(true);

    auto *icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setToolTip(tr("Close"));
    m_close->setAccessibleName(tr("Close"));
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 4, 4);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    row->addWidget(m_close, 0, Qt::AlignTop);
}

void NoticeBar::showNotice(const QString &text)
{
    m_text->setText(text);
    setAccessibleDescription(text);
    show();
}

QString NoticeBar::text() const
{
    return m_text->text();
}
