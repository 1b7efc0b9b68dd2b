// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>

// A read-only text box for a status message (the toolbar row's `WaitText`).
// It asks for the room the whole message needs; given less, it shows the
// message cut at its end with "…" and the whole of it as its tool tip, so
// the words that matter, at the start, are never the ones lost.
class StatusText : public QLineEdit
{
    Q_OBJECT

public:
    explicit StatusText(const QString &status = {}, QWidget *parent = nullptr);

    void setStatus(const QString &status);
    QString status() const { return m_status; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showStatus();
    // The width the text box has for text.
    int textRoom() const;

    QString m_status;
};
