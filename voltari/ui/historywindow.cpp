// SPDX-License-Identifier: GPL-3.0-or-later
#include "historywindow.h"

#include "daycount.h"
#include "historychart.h"
#include "limittext.h"
#include "loggridmodel.h"
#include "readinglog.h"
#include "showreading.h"
#include "siprefix.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString geometryKey = QStringLiteral("History/geometry");
const QString splitterKey = QStringLiteral("History/splitter");
const QString soundKey = QStringLiteral("History/sound");

enum StatRow {
    Readings,
    Overloads,
    Outside,
    Minimum,
    MinimumAt,
    Maximum,
    MaximumAt,
    Mean,
    StdDev,
    From,
    To,
    Duration,
    StatRowCount
};

QString stampText(double seconds)
{
    if (!std::isfinite(seconds))
        return {};
    const QLocale locale;
    const double days = seconds / 86400.0;
    return locale.toString(DayCount::toDate(std::floor(days)), DayCount::dateFormat(locale)) + u' '
        + locale.toString(DayCount::toTime(days - std::floor(days)), DayCount::timeFormat(locale));
}

QString durationText(double seconds)
{
    const auto total = std::int64_t(std::llround(seconds));
    const std::int64_t days = total / 86400;
    const QString hms = QStringLiteral("%1:%2:%3")
                            .arg(total / 3600 % 24, 2, 10, QLatin1Char('0'))
                            .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
                            .arg(total % 60, 2, 10, QLatin1Char('0'));
    return days > 0 ? QObject::tr("%1 d %2").arg(days).arg(hms) : hms;
}

} // namespace

HistoryWindow::HistoryWindow(const LogGridModel &grid, const ReadingLog &log, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_grid(grid)
    , m_gridAlive(const_cast<LogGridModel *>(&grid))
    , m_log(log)
    , m_history(
          [&log](std::int32_t index) { return Measurement::validArrivalSeconds(log.at(index)); })
    , m_beeper([] { QApplication::beep(); })
{
    setObjectName(QStringLiteral("History"));
    setWindowTitle(tr("History"));

    m_kinds = new QComboBox;
    m_kinds->setObjectName(QStringLiteral("Kind"));
    m_kinds->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *fitButton = new QPushButton(tr("Fit"));
    fitButton->setObjectName(QStringLiteral("Fit"));
    // Limits are typed as the chart shows values, in the unit beside them.
    const auto limitEdit = [](const QString &name) {
        auto *edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setPlaceholderText(tr("none"));
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(u'0') * 14);
        edit->setToolTip(tr("A value as the chart shows it, such as 3.5, 3.5 mF or 0.2k; "
                            "empty for no limit"));
        return edit;
    };
    m_low = limitEdit(QStringLiteral("LowLimit"));
    m_high = limitEdit(QStringLiteral("HighLimit"));
    m_lowUnit = new QLabel;
    m_lowUnit->setObjectName(QStringLiteral("LowLimitUnit"));
    m_highUnit = new QLabel;
    m_highUnit->setObjectName(QStringLiteral("HighLimitUnit"));
    m_sound = new QCheckBox(tr("Beep"));
    m_sound->setObjectName(QStringLiteral("Sound"));
    // A refused limit says why here, under the fields, until it is mended.
    m_limitMessage = new QLabel;
    m_limitMessage->setObjectName(QStringLiteral("LimitMessage"));
    m_limitMessage->setWordWrap(true);
    m_limitMessage->setStyleSheet(QStringLiteral("color: #c00000"));
    m_limitMessage->hide();

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("Kind:")));
    bar->addWidget(m_kinds);
    bar->addWidget(fitButton);
    bar->addSpacing(16);
    bar->addWidget(new QLabel(tr("Low limit:")));
    bar->addWidget(m_low);
    bar->addWidget(m_lowUnit);
    bar->addSpacing(8);
    bar->addWidget(new QLabel(tr("High limit:")));
    bar->addWidget(m_high);
    bar->addWidget(m_highUnit);
    bar->addSpacing(8);
    bar->addWidget(m_sound);
    bar->addStretch();

    m_chart = new HistoryChart;
    m_chart->setHistory(&m_history);
    m_stats = new QTableWidget(StatRowCount, 2);
    m_stats->setObjectName(QStringLiteral("Statistics"));
    m_stats->setHorizontalHeaderLabels({tr("Shown"), tr("Whole log")});
    m_stats->setVerticalHeaderLabels({tr("Readings"), tr("Overloads"), tr("Outside limits"),
                                      tr("Minimum"), tr("at"), tr("Maximum"), tr("at"), tr("Mean"),
                                      tr("Std. deviation"), tr("From"), tr("To"), tr("Duration")});
    m_stats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < StatRowCount; ++r) {
        for (int c = 0; c < 2; ++c) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_stats->setItem(r, c, item);
        }
    }
    sizeStatistics();
    m_splitter = new QSplitter;
    m_splitter->setObjectName(QStringLiteral("HistorySplitter"));
    m_splitter->addWidget(m_chart);
    m_splitter->addWidget(m_stats);
    // A larger window gives the chart the room; the figures keep theirs.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);

    m_hover = new QLabel;
    m_leftOut = new QLabel;
    m_leftOut->setObjectName(QStringLiteral("LeftOut"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_hover, 1);
    bottom->addWidget(m_leftOut);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_limitMessage);
    layout->addWidget(m_splitter, 1);
    layout->addLayout(bottom);

    QSettings settings;
    m_limits.load(settings);
    m_sound->setChecked(settings.value(soundKey, false).toBool());
    if (!restoreGeometry(settings.value(geometryKey).toByteArray())) {
        // Room for the chart and for both columns of figures beside it.
        const int figures = m_stats->minimumWidth();
        resize(std::max(980, 620 + figures), std::max(520, layout->sizeHint().height()));
        m_splitter->setSizes({width() - figures, figures});
    }
    m_splitter->restoreState(settings.value(splitterKey).toByteArray());

    m_statsTimer.setSingleShot(true);
    connect(&m_statsTimer, &QTimer::timeout, this, &HistoryWindow::updateStatistics);
    connect(m_chart, &HistoryChart::viewChanged, this, [this] {
        m_statsTimer.start(100);
        followAxisUnit();
    });
    connect(m_chart, &HistoryChart::readingClicked, this,
            [this](int, int recordIndex) { emit readingSelected(recordIndex); });
    connect(m_chart, &HistoryChart::hovered, m_hover, &QLabel::setText);
    connect(fitButton, &QPushButton::clicked, m_chart, &HistoryChart::fit);
    connect(m_kinds, &QComboBox::activated, this, &HistoryWindow::kindChosen);
    connect(m_low, &QLineEdit::editingFinished, this, &HistoryWindow::applyLimitsEdit);
    connect(m_high, &QLineEdit::editingFinished, this, &HistoryWindow::applyLimitsEdit);
    connect(m_sound, &QCheckBox::toggled, this,
            [](bool on) { QSettings().setValue(soundKey, on); });

    connect(&grid, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { appendRows(first, last); });
    connect(&grid, &QAbstractItemModel::modelReset, this, &HistoryWindow::resetFromGrid);

    const_cast<LogGridModel &>(grid).setMainDispForeground([this](int row) -> QVariant {
        return isOutside(row) ? QVariant(QColor(Qt::red)) : QVariant();
    });
    resetFromGrid();
}

HistoryWindow::~HistoryWindow()
{
    if (isVisible())
        saveLayout();
    // The grid may already be gone when the main window takes this one down.
    if (m_gridAlive)
        m_gridAlive->setMainDispForeground({});
}

void HistoryWindow::closeEvent(QCloseEvent *event)
{
    saveLayout();
    QWidget::closeEvent(event);
}

void HistoryWindow::saveLayout()
{
    QSettings settings;
    settings.setValue(geometryKey, saveGeometry());
    settings.setValue(splitterKey, m_splitter->saveState());
}

void HistoryWindow::sizeStatistics()
{
    // Both columns as wide as their widest figures: a stamp, a value with
    // its prefix, a count, a duration, as this locale writes them.
    const QLocale locale;
    const QFontMetrics metrics(m_stats->font());
    const QDateTime latest(QDate(2024, 12, 28), QTime(22, 58, 58));
    const QStringList widest {
        locale.toString(latest.date(), DayCount::dateFormat(locale)) + u' '
            + locale.toString(latest.time(), DayCount::timeFormat(locale)),
        SiPrefix::valueText(-888.888e-3, u"Hz", locale),
        locale.toString(qlonglong(88888888)),
        durationText(8888 * 86400.0 - 1),
        m_stats->horizontalHeaderItem(0)->text(),
        m_stats->horizontalHeaderItem(1)->text(),
    };
    int column = 0;
    for (const QString &text : widest)
        column = std::max(column, metrics.horizontalAdvance(text));
    column += 4 * metrics.averageCharWidth();
    QHeaderView *header = m_stats->horizontalHeader();
    header->setMinimumSectionSize(column);
    header->setSectionResizeMode(QHeaderView::Stretch);
    // Rows as tall as their text needs, so that all of them show.
    QHeaderView *rows = m_stats->verticalHeader();
    rows->setMinimumSectionSize(metrics.height());
    rows->setDefaultSectionSize(metrics.height() + 8);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    m_stats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * m_stats->frameWidth();
    m_stats->setMinimumWidth(rows->sizeHint().width() + 2 * column + frame);
    m_stats->setMinimumHeight(header->sizeHint().height()
                              + StatRowCount * rows->defaultSectionSize() + frame);
}

Limits HistoryWindow::limitsOfKind(int k) const
{
    return k >= 0 && k < m_history.kindCount() ? m_limits.limits(m_history.kind(k).name())
                                               : Limits {};
}

int HistoryWindow::slotOf(std::uint8_t function, Unit unit)
{
    const auto u = std::size_t(unit);
    if (function >= m_slots.size() || u >= m_slots[0].size())
        return -1;
    int &id = m_slots[function][u];
    if (id < 0) {
        const QString name = Measurement::kindOf(functionName(function), unitText(unit)).name();
        id = int(m_slotNames.indexOf(name));
        if (id < 0) {
            id = int(m_slotNames.size());
            m_slotNames.append(name);
            m_slotLimits.push_back(m_limits.limits(name));
            m_outside.push_back(0);
            m_wasOutside.push_back(0);
        }
    }
    return id;
}

HistoryWindow::RowCheck HistoryWindow::checkRow(int row)
{
    const LogGridModel::MainCell cell = m_grid.mainCell(row);
    const int id = slotOf(cell.function, cell.unit);
    if (id < 0)
        return {};
    return {id, m_slotLimits[std::size_t(id)].outside(Measurement::valueOf(cell.text, cell.unit))};
}

bool HistoryWindow::isOutside(int readingRow) const
{
    if (readingRow < 0 || readingRow >= m_grid.readingRowCount())
        return false;
    return const_cast<HistoryWindow *>(this)->checkRow(readingRow).outside;
}

std::int64_t HistoryWindow::outsideCount(int k) const
{
    if (k < 0 || k >= m_history.kindCount())
        return 0;
    const qsizetype id = m_slotNames.indexOf(m_history.kind(k).name());
    return id >= 0 ? m_outside[std::size_t(id)] : 0;
}

void HistoryWindow::appendRows(int first, int last)
{
    // Limits are checked for every reading, shown or not; the chart's
    // history is filled only while the window is open (see showEvent).
    bool crossed = false;
    last = std::min(last, m_grid.readingRowCount() - 1);
    for (int row = first; row <= last; ++row) {
        const auto [slot, outside] = checkRow(row);
        if (slot < 0)
            continue;
        const auto i = std::size_t(slot);
        if (outside) {
            ++m_outside[i];
            crossed |= !m_wasOutside[i];
        }
        m_wasOutside[i] = outside;
        if (row == last && outside != m_latestOutside) {
            m_latestOutside = outside;
            emit latestOutsideChanged(outside);
        }
    }
    // Readings listed one by one arrive from the meter; a batch is an opened
    // log being listed, whose crossings are history, not alarms.
    if (crossed && first == last && m_sound->isChecked())
        m_beeper();
    if (isVisible())
        catchUp();
}

void HistoryWindow::catchUp()
{
    const int rows = m_grid.readingRowCount();
    if (m_listed >= rows)
        return;
    for (; m_listed < rows; ++m_listed) {
        const LogGridModel::MainCell cell = m_grid.mainCell(m_listed);
        m_history.append(cell.function, cell.text, cell.unit, m_listed);
    }
    // The chart learns its first kind before the limits are shown in that
    // kind's unit.
    if (m_chart->kind() < 0 && m_history.latestKind() >= 0)
        m_chart->setKind(m_history.latestKind());
    refreshKinds(); // new kinds and the counts
    m_chart->readingsAdded();
    showLeftOut();
    if (!m_statsTimer.isActive())
        m_statsTimer.start(100);
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    catchUp();
    updateStatistics();
    QWidget::showEvent(event);
}

void HistoryWindow::resetFromGrid()
{
    m_history.clear();
    m_listed = 0;
    std::fill(m_outside.begin(), m_outside.end(), 0);
    std::fill(m_wasOutside.begin(), m_wasOutside.end(), 0);
    m_chart->setHistory(&m_history);
    m_kinds->clear();
    if (m_latestOutside) {
        m_latestOutside = false;
        emit latestOutsideChanged(false);
    }
    if (m_grid.readingRowCount() > 0)
        appendRows(0, m_grid.readingRowCount() - 1);
    m_chart->fit();
    showLimitsOfKind();
    showLeftOut();
    updateStatistics();
}

void HistoryWindow::refreshKinds()
{
    const int current = selectedKind();
    const QSignalBlocker block(m_kinds);
    for (int k = 0; k < m_history.kindCount(); ++k) {
        const QString text = QStringLiteral("%1 (%2)")
                                 .arg(m_history.kind(k).name())
                                 .arg(m_history.wholeLog(k).readings());
        if (k < m_kinds->count())
            m_kinds->setItemText(k, text);
        else
            m_kinds->addItem(text, k);
    }
    if (current < 0 && m_history.latestKind() >= 0) {
        m_kinds->setCurrentIndex(m_history.latestKind());
        showLimitsOfKind();
    }
}

int HistoryWindow::selectedKind() const
{
    return m_kinds->currentIndex();
}

void HistoryWindow::kindChosen()
{
    const int k = selectedKind();
    m_chart->setLimits(limitsOfKind(k));
    m_chart->setKind(k);
    showLimitsOfKind();
    updateStatistics();
}

QString HistoryWindow::limitUnit() const
{
    return m_lowUnit->text();
}

QString HistoryWindow::limitMessage() const
{
    return m_limitMessage->text();
}

QString HistoryWindow::leftOutNote() const
{
    return m_leftOut->text();
}

void HistoryWindow::showLimitsOfKind()
{
    const Limits l = limitsOfKind(selectedKind());
    const QLocale locale;
    m_limitExponent = m_chart->axisExponent();
    const QString unit = SiPrefix::text(m_limitExponent) + m_chart->kindUnit();
    m_lowUnit->setText(unit);
    m_highUnit->setText(unit);
    m_low->setText(l.low ? LimitText::text(*l.low, m_limitExponent, locale) : QString());
    m_high->setText(l.high ? LimitText::text(*l.high, m_limitExponent, locale) : QString());
    m_limitMessage->clear();
    m_limitMessage->hide();
    m_chart->setLimits(l);
}

void HistoryWindow::followAxisUnit()
{
    if (m_chart->axisExponent() == m_limitExponent
        && m_lowUnit->text() == SiPrefix::text(m_limitExponent) + m_chart->kindUnit())
        return;
    // Texts the user is typing, or that were refused, stay as typed.
    if (m_low->isModified() || m_high->isModified())
        return;
    showLimitsOfKind();
}

void HistoryWindow::applyLimitsEdit()
{
    const int k = selectedKind();
    if (k < 0)
        return;
    // A field left alone keeps its limit as it is; only typed text is read,
    // in the unit shown beside it.
    const Limits current = limitsOfKind(k);
    const QLocale locale;
    const QString unit = m_history.kind(k).unit;
    const auto typed = [&](QLineEdit *edit, const std::optional<double> &kept) {
        return edit->isModified()
            ? edit->text()
            : (kept ? LimitText::text(*kept, m_limitExponent, locale) : QString());
    };
    const LimitsEntry entry = LimitText::parseLimits(
        typed(m_low, current.low), typed(m_high, current.high), unit, m_limitExponent, locale);
    if (!entry.ok) {
        m_limitMessage->setText(entry.error);
        m_limitMessage->show();
        return;
    }
    Limits limits = entry.limits;
    if (!m_low->isModified())
        limits.low = current.low;
    if (!m_high->isModified())
        limits.high = current.high;
    if (limits == current)
        showLimitsOfKind(); // the typed text, shown as the chart shows values
    else
        setLimits(m_history.kind(k).name(), limits);
}

void HistoryWindow::showLeftOut()
{
    const int n = m_history.unstampedCount();
    m_leftOut->setText(n == 0 ? QString()
                           : n == 1
                           ? tr("1 reading without a valid time stamp is left out of the chart "
                                "and the figures")
                           : tr("%1 readings without a valid time stamp are left out of the chart "
                                "and the figures")
                                 .arg(n));
    m_leftOut->setVisible(n > 0);
}

void HistoryWindow::setLimits(const QString &kindName, const Limits &limits)
{
    if (m_limits.limits(kindName) == limits)
        return;
    m_limits.setLimits(kindName, limits);
    QSettings settings;
    m_limits.save(settings);
    recountOutside();
    showLimitsOfKind();
    const_cast<LogGridModel &>(m_grid).mainDispForegroundChanged();
    updateStatistics();
}

void HistoryWindow::setSoundOn(bool on)
{
    m_sound->setChecked(on);
}

bool HistoryWindow::soundOn() const
{
    return m_sound->isChecked();
}

void HistoryWindow::recountOutside()
{
    for (qsizetype i = 0; i < m_slotNames.size(); ++i)
        m_slotLimits[std::size_t(i)] = m_limits.limits(m_slotNames[i]);
    std::fill(m_outside.begin(), m_outside.end(), 0);
    std::fill(m_wasOutside.begin(), m_wasOutside.end(), 0);
    const int rows = m_grid.readingRowCount();
    for (int row = 0; row < rows; ++row) {
        const auto [slot, outside] = checkRow(row);
        if (slot < 0)
            continue;
        m_outside[std::size_t(slot)] += outside;
        m_wasOutside[std::size_t(slot)] = outside;
    }
    const bool latest = rows > 0 && isOutside(rows - 1);
    if (latest != m_latestOutside) {
        m_latestOutside = latest;
        emit latestOutsideChanged(latest);
    }
}

void HistoryWindow::updateStatistics()
{
    const int k = selectedKind();
    const HistoryChart::View &view = m_chart->view();
    RunningStats columns[2];
    std::int64_t outside[2] = {0, 0};
    QString unit;
    if (k >= 0 && k < m_history.kindCount()) {
        columns[0] = m_history.spanStatistics(k, view.x0, view.x1);
        columns[1] = m_history.wholeLog(k);
        unit = m_history.kind(k).unit;
        outside[1] = outsideCount(k);
        const Limits l = limitsOfKind(k);
        if (l.isSet() && columns[0].readings() > 0) {
            // The span's count is a walk over its readings; it runs once per
            // burst of view changes, never per reading.
            const KindSeries &s = m_history.series(k);
            const std::int64_t first = m_history.lowerBound(k, view.x0);
            const std::int64_t last = first + columns[0].readings();
            for (std::int64_t i = first; i < last && i < s.size(); ++i)
                outside[0] += l.outside(s.gridValue(i));
        }
    }
    const QLocale locale;
    for (int c = 0; c < 2; ++c) {
        const RunningStats &s = columns[c];
        const bool any = s.readings() > 0;
        const QString texts[StatRowCount] = {
            locale.toString(qlonglong(s.readings())),
            locale.toString(qlonglong(s.overloads())),
            locale.toString(qlonglong(outside[c])),
            SiPrefix::valueText(s.min(), unit, locale),
            s.values() ? stampText(s.minSeconds()) : QString(),
            SiPrefix::valueText(s.max(), unit, locale),
            s.values() ? stampText(s.maxSeconds()) : QString(),
            SiPrefix::valueText(s.mean(), unit, locale),
            SiPrefix::valueText(s.stdDev(), unit, locale),
            any ? stampText(s.firstSeconds()) : QString(),
            any ? stampText(s.lastSeconds()) : QString(),
            any ? durationText(s.durationSeconds()) : QString(),
        };
        for (int r = 0; r < StatRowCount; ++r)
            m_stats->item(r, c)->setText(texts[r]);
    }
}
