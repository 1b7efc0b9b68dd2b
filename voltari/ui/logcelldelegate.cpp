// SPDX-License-Identifier: GPL-3.0-or-later
#include "logcelldelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <utility>

const QStaticText &LogCellDelegate::laidOut(const QString &text, const QFont &font) const
{
    if (font != m_font || m_texts.size() >= 512) {
        // A new font lays every text out anew; a log that keeps showing
        // new texts starts the cache over now and then.
        m_texts.clear();
        m_font = font;
    }
    if (const auto it = m_texts.constFind(text); it != m_texts.cend())
        return *it;
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.prepare(QTransform(), font);
    return *m_texts.insert(text, laid);
}

void LogCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    constexpr auto others = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator
        | QStyleOptionViewItem::HasDecoration;
    if ((opt.features & others) || (opt.state & (QStyle::State_Selected | QStyle::State_HasFocus))
        || opt.direction != Qt::LeftToRight || !painter->transform().isIdentity()
        || opt.text.contains(QChar::LineSeparator) || opt.text.contains(u'\n')) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget *widget = opt.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = opt.rect.adjusted(margin, 0, -margin, 0);
    const QString shown = std::exchange(opt.text, QString());
    if (shown.isEmpty()) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    const QStaticText &text = laidOut(shown, opt.font);
    const QSize size = text.size().toSize();
    if (text.size().width() > room.width()) {
        // Elided as the styled delegate elides.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The view has painted the row's background already; the style adds
    // only a cell's own brush.
    if (opt.backgroundBrush.style() != Qt::NoBrush)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    QPalette::ColorGroup group
        = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setPen(opt.palette.color(group, QPalette::Text));
    painter->setFont(opt.font);
    painter->setClipRect(opt.rect, Qt::IntersectClip);
    // Upright as the style places a line; across at the text's exact width,
    // as a line aligned within its box is.
    QPointF at = QStyle::alignedRect(opt.direction, opt.displayAlignment, size, room).topLeft();
    const Qt::Alignment across
        = QStyle::visualAlignment(opt.direction, opt.displayAlignment) & Qt::AlignHorizontal_Mask;
    const qreal width = text.size().width();
    if (across & Qt::AlignRight)
        at.setX(room.left() + room.width() - width);
    else if (across & Qt::AlignHCenter)
        at.setX(room.left() + (room.width() - width) / 2);
    else
        at.setX(room.left());
    painter->drawStaticText(at, text);
    painter->restore();
}
