// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kindlimits.h"
#include "readinghistory.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class HistoryChart;
class LogGridModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTableWidget;
class ReadingLog;

// View > History: every reading of the log against time with zoom and pan,
// the statistics of the span shown and of the whole log, and limits per
// kind. It follows the grid as readings are listed and as the log is
// cleared, so it is live whether it is shown or not.
class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    HistoryWindow(const LogGridModel &grid, const ReadingLog &log, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    const ReadingHistory &history() const { return m_history; }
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

    // The limits of a kind by name; kept in the settings.
    void setLimits(const QString &kindName, const Limits &limits);
    Limits limits(const QString &kindName) const { return m_limits.limits(kindName); }
    // Whether the window beeps when a reading crosses a limit; kept too.
    void setSoundOn(bool on);
    bool soundOn() const;
    // What a beep does; QApplication::beep() unless a test replaces it.
    void setBeeper(std::function<void()> beeper) { m_beeper = std::move(beeper); }

    // Whether a listed reading lies outside its kind's limits.
    bool isOutside(int readingRow) const;
    // Readings of kind k outside its limits in the whole log.
    std::int64_t outsideCount(int k) const;

signals:
    // A reading was clicked in the chart, by its record index.
    void readingSelected(int recordIndex);
    // Whether the latest reading lies outside its kind's limits.
    void latestOutsideChanged(bool outside);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The slot of a grid row's kind and whether the reading lies outside
    // its limits; slot -1 for a row without a kind.
    struct RowCheck
    {
        int slot = -1;
        bool outside = false;
    };
    RowCheck checkRow(int row);
    void appendRows(int first, int last);
    void catchUp();
    int slotOf(std::uint8_t function, Unit unit);
    void resetFromGrid();
    void refreshKinds();
    void kindChosen();
    void applyLimitsEdit();
    void showLimitsOfKind();
    // The unit beside the limits follows the chart's axis; limits not being
    // typed are shown anew in it.
    void followAxisUnit();
    void showLeftOut();
    void sizeStatistics();
    void saveLayout();
    void recountOutside();
    void updateStatistics();
    int selectedKind() const;
    Limits limitsOfKind(int k) const;

    const LogGridModel &m_grid;
    QPointer<LogGridModel> m_gridAlive;
    const ReadingLog &m_log;
    ReadingHistory m_history;
    KindLimits m_limits;
    int m_listed = 0; // grid rows taken into m_history

    // Limits are checked by the grid's function code and unit, so that a
    // reading needs no texts: each pair maps to a slot per kind name, with
    // the kind's limits, its readings outside them and whether the latest
    // one was outside.
    std::array<std::array<int, 14>, 12> m_slots = [] {
        std::array<std::array<int, 14>, 12> table;
        for (auto &row : table)
            row.fill(-1);
        return table;
    }();
    QStringList m_slotNames;
    std::vector<Limits> m_slotLimits;
    std::vector<std::int64_t> m_outside;
    std::vector<char> m_wasOutside;
    bool m_latestOutside = false;
    std::function<void()> m_beeper;

    QComboBox *m_kinds;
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
    QTimer m_statsTimer; // statistics of the shown span, once per burst of changes
};
