// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// Paints the log's cells as the styled delegate does, with the text laid out
// once and kept: the styled delegate shapes each text twice per paint (to
// measure, then to draw), and a new reading paints a whole row. A log
// repeats its texts (units, dates, values), so most come from the cache.
// Cells with an icon, a check box, more than one line or no room for their
// text, and the selected and focused cells, are left to the styled delegate.
class LogCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    const QStaticText &laidOut(const QString &text, const QFont &font) const;

    mutable QHash<QString, QStaticText> m_texts;
    mutable QFont m_font;
};
