// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controlhost.h"
#include "dispatch.h"
#include "propertybag.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

// A window that hosts one `Trend` created by its programmatic identifier and
// talks to it only through dispatch identifiers, as the program does. It
// records the events the control raises and the keys that reach the window.
class TrendTestHost : public QWidget, public ComponentModel::EventSink
{
public:
    using Handler = std::function<void(ComponentModel::DispId, QVariantList &)>;

    // The chart of the program's main window: 7455 x 7695 twips.
    static constexpr QSize mainChartSize {497, 513};

    // Null, with the host's error in `error`, when the control cannot be made.
    static std::unique_ptr<TrendTestHost> create(QString *error, QSize chartSize = mainChartSize);
    ~TrendTestHost() override;

    ComponentModel::Control *control() const { return m_control; }
    QWidget *chart() const;
    QWidget *part(const QString &name) const;
    QString labelText(const QString &name) const;

    ComponentModel::HResult put(ComponentModel::DispId property, const QVariant &value);
    QVariant get(ComponentModel::DispId property);
    ComponentModel::HResult call(ComponentModel::DispId method, QVariantList args = {},
                                 QVariant *result = nullptr);
    void load(const ComponentModel::PropertyBag &bag);

    // The plot area as it shows on screen.
    QImage plotImage() const;

    // Events raised, in order, and a handler that may change their arguments.
    QList<ComponentModel::DispId> events;
    Handler handler;
    // Texts of the key presses that reached the window.
    QStringList keysReceived;

    // The settings the program's main window saves for its chart.
    static ComponentModel::PropertyBag mainWindowDesign();

    ComponentModel::HResult invokeEvent(ComponentModel::DispId event, QVariantList &args) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TrendTestHost() = default;

    ComponentModel::ControlHost m_host;
    ComponentModel::Control *m_control = nullptr;
};

// Pixels of exactly `color` in each row (horizontal) or column (vertical).
QList<int> colorCounts(const QImage &image, QRgb color, Qt::Orientation orientation);
// Positions of the lines of `color`: runs of rows (or columns) in which at
// least a quarter of the pixels have that colour, each given by its first row.
QList<int> linePositions(const QImage &image, QRgb color, Qt::Orientation orientation);
int countColor(const QImage &image, QRgb color);
