// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kindlimits.h"
#include "meteralarm.h"
#include "picture.h"
#include "readinghistory.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class HistoryChart;
class LogGridModel;
class PrintService;
class Prompter;
class QPushButton;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSplitter;
class QTableWidget;
class ReadingLog;

// View > History: every reading of the log against time with zoom and pan,
// the statistics of the span shown and of the whole log, and limits per
// kind. It follows the grid as readings are listed and as the log is
// cleared, so it is live whether it is shown or not. Other meters' logs
// can lie beside the first one's: each shown meter's readings of the kind
// chosen share the time axis, and each has statistics of its own.
class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    // Meter 0's grid and log: the window is built on them.
    HistoryWindow(const LogGridModel &grid, const ReadingLog &log, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Another meter, shown from now on, whose history follows its grid as
    // meter 0's does; its grid and log must live until it is removed.
    // Returns its id. Meter 0 has no name until renamed ("Meter 1" then).
    // Its rows are checked against `alarm`'s limits (its own, which must
    // live as long as it is here); null: meter 0's. The limit fields edit
    // meter 0's.
    int addMeter(const QString &name, const LogGridModel &grid, const ReadingLog &log,
                 const MeterAlarm *alarm = nullptr);
    // Any meter but meter 0, which stays as long as the window.
    void removeMeter(int id);
    void renameMeter(int id, const QString &name);
    QList<int> meterIds() const;
    // The history of a meter; null for an id that is not one.
    const ReadingHistory *meterHistory(int id) const;
    // Which meters are shown; hidden while there is one meter.
    QWidget *meterChooser() const { return m_meterBar; }
    QCheckBox *meterBox(int id) const;

    const ReadingHistory &history() const;
    HistoryChart *chart() const { return m_chart; }
    QComboBox *kindSelector() const { return m_kinds; }
    QTableWidget *statistics() const { return m_stats; }
    QSplitter *splitter() const { return m_splitter; }
    QLineEdit *lowLimitEdit() const { return m_low; }
    QLineEdit *highLimitEdit() const { return m_high; }
    // The unit the limits are typed in: the chart's, such as "mF".
    QString limitUnit() const;
    // Why the limits typed were refused; empty while they are not.
    QString limitMessage() const;
    // How many readings were left out for want of a valid time stamp, as
    // the window says it; empty when none were.
    QString leftOutNote() const;

    // Meter 0's limits and sound, which the window shows and edits: its
    // session's, kept with the meter. Until set, the window's own.
    void setAlarm(MeterAlarm *alarm);
    // The limits of a kind by name.
    void setLimits(const QString &kindName, const Limits &limits);
    Limits limits(const QString &kindName) const { return m_alarm->limits().limits(kindName); }
    // Whether a crossing beeps (the window's watch beeps, not this one).
    void setSoundOn(bool on);
    bool soundOn() const;

    // Where Save View and Print View ask their questions, print, and find
    // the log's file name (meter 0's); until given, both are disabled.
    void setOutput(Prompter &prompter, PrintService &printing,
                   std::function<QString()> logFileName);
    QPushButton *saveViewButton() const { return m_saveView; }
    QPushButton *printViewButton() const { return m_printView; }
    // The heading of a saved or printed view: who and what, then the span.
    QStringList viewHeading() const;
    // The span shown as the chart draws it, under its heading, at `size`
    // (the chart's own with room for the heading when empty).
    Picture viewPicture(QSize size = {}) const;
    // Save View: the file written, empty when none was.
    QString saveView();
    // Print View: the picture on one page of the current printer.
    void printView();

    // Whether a listed reading of meter 0 lies outside its kind's limits.
    bool isOutside(int readingRow) const;
    // Readings of meter 0's kind k outside its limits in its whole log.
    std::int64_t outsideCount(int k) const;

signals:
    // A reading of meter 0 was clicked in the chart, by its record index.
    void readingSelected(int recordIndex);
    // The same for a reading of another meter.
    void meterReadingSelected(int meterId, int recordIndex);
    // Whether meter 0's latest reading lies outside its kind's limits.
    void latestOutsideChanged(bool outside);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Meter;
    // The slot of a grid row's kind and whether the reading lies outside
    // its limits; slot -1 for a row without a kind.
    struct RowCheck
    {
        int slot = -1;
        bool outside = false;
    };
    RowCheck checkRow(Meter &m, int row);
    bool isOutside(const Meter &m, int readingRow) const;
    std::int64_t outsideCount(const Meter &m, const QString &kindName) const;
    void appendRows(Meter &m, int first, int last);
    void catchUp(Meter &m);
    int slotOf(Meter &m, std::uint8_t function, Unit unit);
    void resetFromGrid(Meter &m);
    Meter *meter(int id) const;
    QString displayName(const Meter &m) const;
    QColor unusedColour() const;
    // After a meter came, went, was renamed, shown or hidden.
    void metersChanged();
    // The kinds of the shown meters; `latest` offers its latest kind when
    // none is chosen.
    void refreshKinds(const Meter *latest = nullptr);
    // The shown meters' series of the kind chosen.
    void showSeries();
    void kindChosen();
    void applyLimitsEdit();
    void showLimitsOfKind();
    // The unit beside the limits follows the chart's axis; limits not being
    // typed are shown anew in it.
    void followAxisUnit();
    void showLeftOut();
    void sizeStatistics();
    // A block of rows per shown meter once there are several meters.
    void layOutStatistics();
    void saveLayout();
    void recountOutside(Meter &m);
    void updateStatistics();
    void showStatistics(const Meter &m, int firstRow);
    QString selectedKind() const;
    Limits limitsOfKind(const QString &name) const;
    const KindLimits &limitsOf(const Meter &m) const;

    // Meter 0 first, then the others as they came.
    std::vector<std::unique_ptr<Meter>> m_meters;
    int m_nextId = 1;
    std::vector<int> m_blocks; // the meter of each block of statistics
    MeterAlarm m_ownAlarm;
    MeterAlarm *m_alarm = &m_ownAlarm;
    QMetaObject::Connection m_alarmConnection;
    // After the limits or the sound changed, here or elsewhere.
    void limitsChanged();

    QComboBox *m_kinds;
    QWidget *m_meterBar;
    QHBoxLayout *m_meterBoxes;
    HistoryChart *m_chart;
    QTableWidget *m_stats;
    QLineEdit *m_low;
    QLineEdit *m_high;
    QLabel *m_lowUnit;
    QLabel *m_highUnit;
    int m_limitExponent = 0; // the prefix the limits are shown and typed in
    QLabel *m_limitMessage;
    QCheckBox *m_sound;
    QSplitter *m_splitter;
    QLabel *m_hover;
    QLabel *m_leftOut;
    QPushButton *m_saveView;
    QPushButton *m_printView;
    Prompter *m_prompter = nullptr;
    PrintService *m_printing = nullptr;
    std::function<QString()> m_logFileName;
    QTimer m_statsTimer; // statistics of the shown span, once per burst of changes
};
