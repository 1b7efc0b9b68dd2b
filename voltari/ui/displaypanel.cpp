// SPDX-License-Identifier: GPL-3.0-or-later
#include "displaypanel.h"

#include "twips.h"

#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGroupBox>

namespace {

// Paints the meter's display: a framed glass with a main and a smaller second value, their units
// and the mode marks. showState copies one PanelState into child widgets at fixed places, which
// draw themselves over the panel. Values go through FitLabel, which shrinks a text until it fits
// and remembers the result for that text. The frame and glass are kept as a picture, which is
// thrown away when the palette, position or alarm changes, so a new reading does not draw them
// again.
const QColor lcdInk(28, 34, 30);
const QColor lcdBackground(196, 208, 182);

QFont arialBold(qreal points)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(true);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

} // namespace

// One of the meter's mode symbols, drawn in the display's ink.
class MarkSymbol : public QWidget
{
public:
    enum Kind { Ac, Dc, Buzzer, Diode, Ncv };

    // The kind is fixed for the widget's life; showState only shows or hides it.
    MarkSymbol(Kind kind, QWidget *parent)
        : QWidget(parent)
        , m_kind(kind)
    {
        // Lets the panel's glass show around the strokes.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 32 x 20 design grid, scaled to the widget.
        p.scale(width() / 32.0, height() / 20.0);
        // The pen is scaled along with the grid, so strokes thicken as the widget grows.
        QPen pen(lcdInk, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        switch (m_kind) {
        case Ac: {
            QPainterPath wave;
            // One period about the middle line y = 10: a crest from x = 3 to 16, then a trough to
            // 29.
            wave.moveTo(3, 10);
            wave.cubicTo(8, 1, 11, 1, 16, 10);
            wave.cubicTo(21, 19, 24, 19, 29, 10);
            p.drawPath(wave);
            break;
        }
        case Dc:
            p.drawLine(QPointF(3, 6), QPointF(29, 6));
            // Round caps would add one unit at each end of a dash and narrow the gaps from 3 units
            // to 1.
            p.setPen(QPen(lcdInk, 2.0, Qt::SolidLine, Qt::FlatCap));
            // Four dashes, at x = 3, 10, 17 and 24; the last ends at 28, close to the end of the
            // line above.
            for (int x = 3; x < 29; x += 7)
                p.drawLine(QPointF(x, 13), QPointF(x + 4, 13));
            break;
        case Buzzer: {
            QPainterPath speaker;
            speaker.moveTo(3, 7);
            speaker.lineTo(7, 7);
            speaker.lineTo(12, 3);
            speaker.lineTo(12, 17);
            speaker.lineTo(7, 13);
            speaker.lineTo(3, 13);
            speaker.closeSubpath();
            p.setBrush(lcdInk);
            p.drawPath(speaker);
            p.setBrush(Qt::NoBrush);
            // Sound waves around (15, 10). Angles are in sixteenths of a degree, counted
            // anticlockwise from the right: each arc starts at -45 degrees and spans 90, so it
            // opens towards the speaker.
            for (int r : {4, 8, 12})
                p.drawArc(QRectF(12 - r, 10 - r, 2 * r, 2 * r).translated(3, 0), -45 * 16, 90 * 16);
            break;
        }
        case Diode: {
            p.drawLine(QPointF(2, 10), QPointF(30, 10));
            QPainterPath arrow;
            arrow.moveTo(10, 3);
            arrow.lineTo(20, 10);
            arrow.lineTo(10, 17);
            arrow.closeSubpath();
            p.setBrush(lcdInk);
            p.drawPath(arrow);
            p.drawLine(QPointF(21, 3), QPointF(21, 17));
            break;
        }
        case Ncv: {
            QFont f = arialBold(6);
            // Replaces the point size given above: 9 grid units stay within the 11-unit text box
            // whatever the screen's resolution.
            f.setPixelSize(9);
            p.setFont(f);
            p.drawText(QRectF(0, 0, 32, 11), Qt::AlignCenter, QStringLiteral("NCV"));
            QPainterPath bolt;
            bolt.moveTo(18, 11);
            bolt.lineTo(13, 15.5);
            bolt.lineTo(18, 15.5);
            bolt.lineTo(13, 20);
            p.setPen(QPen(lcdInk, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(bolt);
            break;
        }
        }
    }

private:
    Kind m_kind;
};

// m_font keeps the design size from which each fitting starts, so a long text that was shrunk does
// not make the next one smaller.
FitLabel::FitLabel(const QFont &font, QWidget *parent)
    : QWidget(parent)
    , m_font(font)
{
    setFont(font);
}

void FitLabel::setFitText(const QString &text)
{
    // A steady reading brings the same text again and costs no repaint.
    if (text == m_text)
        return;
    m_text = text;
    // The digits are painted, not a label's text: screen readers get them
    // as the widget's name.
    setAccessibleName(text);
    update();
}

// Gives the current text with the font that fits it, measured once and then taken from the cache.
// The reference points into that cache, so use it before anything inserts or clears.
const FitLabel::Fitted &FitLabel::fitted()
{
    if (const auto it = m_fitted.constFind(m_text); it != m_fitted.cend())
        return *it;
    // A few dozen texts cover a steady reading; a drifting one starts over.
    if (m_fitted.size() >= 64)
        m_fitted.clear();
    Fitted f {m_font, QStaticText(m_text)};
    f.text.setTextFormat(Qt::PlainText);
    f.text.setPerformanceHint(QStaticText::AggressiveCaching);
    const int room = contentsRect().width();
    // Each pass takes 5 % off the size: from 48 points to 45.6, then 43.32. It ends at the first
    // size that fits, or once the size is down to 60 %, 28.8 of 48, so it stops even with no room
    // at all; a text still too wide then runs out at the left.
    for (;;) {
        // Lays the text out in this font, so that the width tested next belongs to the size being
        // tried.
        f.text.prepare(QTransform(), f.font);
        if (f.font.pointSizeF() <= m_font.pointSizeF() * 0.6 || f.text.size().width() <= room)
            break;
        f.font.setPointSizeF(f.font.pointSizeF() * 0.95);
    }
    return *m_fitted.insert(m_text, f);
}

void FitLabel::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    const Fitted &f = fitted();
    const QRect box = contentsRect();
    // The position is worked out from this size. QRect::right() is the last column inside the box,
    // hence the 1 added to it below.
    const QSizeF size = f.text.size();
    QPainter p(this);
    // Must be the font the text was prepared with, or it would be laid out again and no longer
    // match the measured size.
    p.setFont(f.font);
    p.setPen(palette().color(QPalette::WindowText));
    // Right-aligned and centred upright, as the meter shows its digits.
    p.drawStaticText(
        QPointF(box.right() + 1 - size.width(), box.top() + (box.height() - size.height()) / 2),
        f.text);
}

void FitLabel::resizeEvent(QResizeEvent *event)
{
    // The remembered fonts were chosen for the old width.
    m_fitted.clear();
    QWidget::resizeEvent(event);
}

void FitLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_fitted.clear();
    QWidget::changeEvent(event);
}

DisplayPanel::DisplayPanel(QWidget *parent)
    : QGroupBox(tr("READING"), parent)
    , m_mainDisp(new FitLabel(arialBold(48), this))
    , m_dispMainUnit(new QLabel(this))
    , m_subDisp(new FitLabel(arialBold(21.75), this))
    , m_dispSubUnit(new QLabel(this))
    , m_dispAuto(new QLabel(this))
    , m_dispRel(new QLabel(this))
    , m_ac(new MarkSymbol(MarkSymbol::Ac, this))
    , m_dc(new MarkSymbol(MarkSymbol::Dc, this))
    , m_buzzer(new MarkSymbol(MarkSymbol::Buzzer, this))
    , m_diode(new MarkSymbol(MarkSymbol::Diode, this))
    , m_ncv(new MarkSymbol(MarkSymbol::Ncv, this))
{
    setFont(arialBold(12));
    setObjectName(QStringLiteral("Frame1"));
    // Tells Qt that the panel covers its whole area itself. That holds because paintLook() first
    // fills the full rectangle, including the parts outside the frame and glass.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_mainDisp->setObjectName(QStringLiteral("MainDisp"));
    m_subDisp->setObjectName(QStringLiteral("SubDisp"));
    m_dispMainUnit->setObjectName(QStringLiteral("DispMainUnit"));
    m_dispSubUnit->setObjectName(QStringLiteral("DispSubUnit"));
    m_dispAuto->setObjectName(QStringLiteral("DispAuto"));
    m_dispRel->setObjectName(QStringLiteral("DispREL"));

    // One ink for values and labels: FitLabel paints with the palette's WindowText colour, as
    // QLabel does.
    QPalette lcd = palette();
    lcd.setColor(QPalette::WindowText, lcdInk);
    for (QWidget *w : std::initializer_list<QWidget *> {m_mainDisp, m_dispMainUnit, m_subDisp,
                                                        m_dispSubUnit, m_dispAuto, m_dispRel})
        w->setPalette(lcd);

    m_dispMainUnit->setFont(arialBold(12));
    m_dispSubUnit->setFont(arialBold(10.5));
    m_dispAuto->setFont(arialBold(12));
    m_dispRel->setFont(arialBold(14.25));
    m_dispAuto->setText(QStringLiteral("AUTO"));
    m_dispRel->setText(QStringLiteral("REL"));

    // Positions within the frame, as the meter's face has them. The main
    // value reaches a little further left than its design box, into room
    // the left column's marks leave free, so a negative reading fits.
    m_ncv->setGeometry(twipRect(120, 360, 480, 300));
    m_dispRel->setGeometry(twipRect(720, 350, 600, 330));
    m_diode->setGeometry(twipRect(1320, 360, 480, 300));
    m_buzzer->setGeometry(twipRect(1850, 310, 480, 360));
    m_subDisp->setGeometry(twipRect(2880, 240, 870, 510));
    m_dispSubUnit->setGeometry(twipRect(3840, 360, 540, 270));
    m_dispAuto->setGeometry(twipRect(120, 720, 720, 300));
    m_dc->setGeometry(twipRect(120, 1320, 480, 300));
    m_ac->setGeometry(twipRect(120, 1680, 480, 300));
    m_mainDisp->setGeometry(twipRect(840, 840, 2415, 1125));
    m_dispMainUnit->setGeometry(twipRect(3480, 1200, 900, 330));

    // A default state decides what is visible until the first reading arrives.
    showState(PanelState());
}

// Sets every value, unit and mark on each call, hidden ones too, so nothing of the previous
// reading is left behind.
void DisplayPanel::showState(const PanelState &s)
{
    // The default locale is taken anew each time, so a change of it shows with the next state.
    const QLocale locale;
    m_mainDisp->setFitText(s.mainText.text(locale));
    m_mainDisp->setVisible(s.mainTextVisible);
    m_dispMainUnit->setText(unitText(s.mainUnit));
    m_dispMainUnit->setVisible(s.mainUnitVisible);
    m_subDisp->setFitText(s.subText.text(locale));
    m_subDisp->setVisible(s.subTextVisible);
    m_dispSubUnit->setText(unitText(s.subUnit));
    m_dispSubUnit->setVisible(s.subUnitVisible);
    m_dispAuto->setVisible(s.autoMark);
    m_dispRel->setVisible(s.relMark);
    m_ac->setVisible(s.acMark);
    m_dc->setVisible(s.dcMark);
    m_buzzer->setVisible(s.buzzerMark);
    m_diode->setVisible(s.diodeMark);
    m_ncv->setVisible(s.ncvMark);
}

QRectF DisplayPanel::glassRect() const
{
    // Everything below the frame's caption.
    return QRectF(rect()).adjusted(6, twips(240) + 2, -6, -6);
}

void DisplayPanel::paintEvent(QPaintEvent *event)
{
    // A reading repaints values over the glass, some across its edge: the
    // frame and glass are kept as a picture and copied where they show.
    if (!m_look.fits(this))
        m_look.redraw(this, true, [this](QPainter &p) { paintLook(p); });
    m_look.show(this, event->region());
}

// Paints from back to front: the window's background, the group box with its caption, then the
// glass.
void DisplayPanel::paintLook(QPainter &p) const
{
    // What the window paints under the panel: the panel paints all of
    // itself, so the window need not paint there first.
    const QWidget *top = window();
    p.save();
    // Starts the brush at the window's corner instead of the panel's, so a pattern runs on without
    // a seam: for a panel at (10, 20) the origin is (-10, -20).
    p.setBrushOrigin(-mapTo(top, QPoint(0, 0)));
    p.fillRect(rect(), top->palette().brush(top->backgroundRole()));
    p.restore();
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, this);
    constexpr qreal radius = 6;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 130, 112), 1));
    p.setBrush(glassColour());
    p.drawRoundedRect(glassRect(), radius, radius);
}

// Does not ask which change it was; one that leaves the look alone costs a single redraw.
void DisplayPanel::changeEvent(QEvent *event)
{
    // A new palette, style, font or enabled state draws it anew.
    m_look.clear();
    QGroupBox::changeEvent(event);
}

void DisplayPanel::moveEvent(QMoveEvent *event)
{
    // The window's background may be a pattern aligned to the window.
    m_look.clear();
    QGroupBox::moveEvent(event);
}

QColor DisplayPanel::glassColour() const
{
    // Red while the latest reading is outside its limits.
    return m_glassAlarm ? QColor(240, 150, 140) : lcdBackground;
}

void DisplayPanel::setGlassAlarm(bool on)
{
    // Readings that stay on the same side of the limits keep the picture.
    if (on == m_glassAlarm)
        return;
    m_glassAlarm = on;
    // The glass colour is part of the kept picture; without this, update() would copy the old
    // colour again.
    m_look.clear();
    update();
}
