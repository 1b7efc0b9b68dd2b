// SPDX-License-Identifier: GPL-3.0-or-later
#include "elidedlabel.h"

#include <QResizeEvent>

#include <algorithm>

// Keeps the whole text in m_full and gives QLabel only as much as fits, cutting it afresh whenever
// the text or the width changes.
ElidedLabel::ElidedLabel(int widestChars, QWidget *parent)
    : QLabel(parent)
    , m_widestChars(widestChars)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_full)
        return;
    m_full = text;
    setToolTip(text);
    elide();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int widest = metrics.averageCharWidth() * m_widestChars;
    // Measured from the whole text, not the cut one on show; otherwise a label once narrowed would
    // not ask for its room back.
    const int width = std::min(metrics.horizontalAdvance(m_full), widest);
    return {width + 2 * margin() + 4, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 4, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width()));
}
