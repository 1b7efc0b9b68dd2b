// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// A one-line label that never widens its window: a text longer than its
// room is cut at the end with "...", and the whole text is its tooltip.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    // `widestChars`: the most room it asks for, in average characters.
    explicit ElidedLabel(int widestChars, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_full;
    int m_widestChars;
};
