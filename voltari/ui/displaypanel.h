// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keptpicture.h"
#include "panelstate.h"

#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QStaticText>

class MarkSymbol;

// A label that keeps its text inside its box: the meter's digits shrink a
// little rather than being cut off when a long reading needs the room. A
// meter repeats its readings, so each text seen lately is kept laid out in
// the size that fits; a new reading then costs a copy, not a text layout.
class FitLabel : public QWidget
{
    Q_OBJECT

public:
    FitLabel(const QFont &font, QWidget *parent);
    void setFitText(const QString &text);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Fitted
    {
        QFont font;
        QStaticText text;
    };
    const Fitted &fitted();

    QFont m_font;
    QString m_text;
    QHash<QString, Fitted> m_fitted;
};

// The panel that mimics the meter's display, inside the frame "READING":
// the main and secondary values with their units, and the mode marks.
class DisplayPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit DisplayPanel(QWidget *parent = nullptr);

    void showState(const PanelState &state);
    // A red glass while the latest reading lies outside its limits.
    void setGlassAlarm(bool on);
    QColor glassColour() const;
    bool glassAlarm() const { return m_glassAlarm; }

    // For tests and the status of the window: what each part shows now.
    QString mainText() const { return m_mainDisp->text(); }
    QString subText() const { return m_subDisp->text(); }
    FitLabel *mainDisp() const { return m_mainDisp; }
    FitLabel *subDisp() const { return m_subDisp; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    QRectF glassRect() const;
    // The frame, its caption and the glass, without the parts on it.
    void paintLook(QPainter &painter) const;

    FitLabel *m_mainDisp;
    QLabel *m_dispMainUnit;
    FitLabel *m_subDisp;
    QLabel *m_dispSubUnit;
    QLabel *m_dispAuto;
    QLabel *m_dispRel;
    MarkSymbol *m_ac;
    MarkSymbol *m_dc;
    MarkSymbol *m_buzzer;
    MarkSymbol *m_diode;
    MarkSymbol *m_ncv;
    bool m_glassAlarm = false;
    KeptPicture m_look;
};
