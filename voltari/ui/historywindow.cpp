// SPDX-License-Identifier: GPL-3.0-or-later
#include "historywindow.h"

#include "daycount.h"
#include "historychart.h"
#include "limittext.h"
#include "loggridmodel.h"
#include "picturesave.h"
#include "printservice.h"
#include "readinglog.h"
#include "showreading.h"
#include "siprefix.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// Both keys are written by saveLayout() and read back at the end of the constructor; renaming one
// loses the layout users have stored under it.
const QString geometryKey = QStringLiteral("History/geometry");
const QString splitterKey = QStringLiteral("History/splitter");

// One block of figures, from the top down. The labels in layOutStatistics() and the texts in
// showStatistics() are listed by hand in this same order, so a row added or moved here has to be
// added or moved in both. StatRowCount, 14 now, also sets the height of a block.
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
    Charge,
    ChargeMah,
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

// Rounds to whole seconds first, so that a carry reaches the larger fields: 86399.6 becomes 86400
// and reads "1 d 00:00:00", not 23:59:60. 90061 s reads "1 d 01:01:01"; below one day the day part
// is dropped. The argument must be finite.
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

// A meter's log as the window follows it: its history, and its readings
// outside the limits of their kinds.
struct HistoryWindow::Meter
{
    // Keeps references to the grid and the log, and the history calls back into the log for
    // arrival times, so neither may go while the meter still takes in readings. The const_cast is
    // there because the guarded pointer is used later to set and clear the grid's colouring.
    Meter(int id, const QString &name, const LogGridModel &grid, const ReadingLog &log,
          QColor colour)
        : id(id)
        , name(name)
        , grid(grid)
        , gridAlive(const_cast<LogGridModel *>(&grid))
        , history([&log](std::int32_t index) {
            return Measurement::validArrivalSeconds(log.at(index));
        })
        , colour(colour)
    {
        // -1 marks a pair of function and unit not met yet; slotOf() fills it in at its first
        // reading.
        for (auto &row : kindSlots)
            row.fill(-1);
    }

    // Stays the same for the meter's life, unlike its place in m_meters. It names the meter in
    // m_blocks and is the tag of its series in the chart; 0 is the meter the window is built with.
    int id;
    QString name;
    const LogGridModel &grid;
    // Turns null when the grid is destroyed. Test it before calling into the grid from code that
    // can run during shutdown; the plain reference above cannot tell.
    QPointer<LogGridModel> gridAlive;
    const MeterAlarm *alarm = nullptr; // its limits; null: meter 0's
    ReadingHistory history;
    // The mark up to which catchUp() has read the grid. It falls behind while the window is hidden
    // and returns to 0 with a reset.
    int listed = 0; // grid rows taken into the history
    // Limits are checked by the grid's function code and unit, so that a
    // reading needs no texts: each pair maps to a slot per kind name, with
    // the kind's limits, its readings outside them and whether the latest
    // one was outside.
    std::array<std::array<int, 14>, 12> kindSlots;
    // The index in this list is the slot. slotLimits, outside and wasOutside run parallel to it
    // and must grow in the same step, as slotOf() does.
    QStringList slotNames;
    std::vector<Limits> slotLimits;
    std::vector<std::int64_t> outside;
    std::vector<char> wasOutside;
    // The state last announced by latestOutsideChanged(), kept so that the signal is sent on a
    // change and not per reading. It is only ever set for meter 0.
    bool latestOutside = false;
    QColor colour;
    bool shown = true;
    QCheckBox *box = nullptr;
    // Declared last, so it is destroyed first: the connections made with it are cut before the
    // history and counts their lambdas use are gone.
    QObject context; // the grid's connections end with the meter
};

// Builds the widgets, then wires them, then takes in the first meter, whose existing rows
// resetFromGrid() reads at the end. From there on new grid rows go through appendRows(), which
// checks limits, and catchUp(), which feeds the history, the kind list, the chart and the figures.
// The limits themselves live in m_alarm; the fields and the red rows follow its settingsChanged().
HistoryWindow::HistoryWindow(const LogGridModel &grid, const ReadingLog &log, QWidget *parent)
    : QWidget(parent, Qt::Window)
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
    // The view as shown, into a file or onto paper: disabled until the
    // main window says where.
    const auto viewButton = [](const QString &text, const QString &name,
                               QKeySequence::StandardKey key, const QString &tip) {
        auto *button = new QPushButton(text);
        button->setObjectName(name);
        button->setShortcut(key);
        // The tip's %1 becomes the shortcut as this platform writes it, so a translated tip has to
        // keep the placeholder.
        button->setToolTip(tip.arg(QKeySequence(key).toString(QKeySequence::NativeText)));
        button->setEnabled(false);
        return button;
    };
    m_saveView = viewButton(tr("Save View..."), QStringLiteral("SaveView"), QKeySequence::Save,
                            tr("Saves the chart of the span shown as PNG, SVG or PDF (%1)"));
    m_printView = viewButton(tr("Print View"), QStringLiteral("PrintView"), QKeySequence::Print,
                             tr("Prints the chart of the span shown on one page (%1)"));
    bar->addWidget(m_saveView);
    bar->addWidget(m_printView);

    // A box per meter, from the second meter on.
    m_meterBar = new QWidget;
    m_meterBar->setObjectName(QStringLiteral("Meters"));
    m_meterBoxes = new QHBoxLayout(m_meterBar);
    m_meterBoxes->setContentsMargins(0, 0, 0, 0);
    m_meterBoxes->addWidget(new QLabel(tr("Meters:")));
    // This stretch must stay the last item: metersChanged() inserts new boxes one place before the
    // end.
    m_meterBoxes->addStretch();
    m_meterBar->hide();

    m_chart = new HistoryChart;
    m_stats = new QTableWidget(StatRowCount, 2);
    m_stats->setObjectName(QStringLiteral("Statistics"));
    m_stats->setHorizontalHeaderLabels({tr("Shown"), tr("Whole log")});
    m_stats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No meter exists yet, so this lays out the single block without a title row. sizeStatistics()
    // comes next because the default window size below uses the minimum width it sets.
    layOutStatistics();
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
    layout->addWidget(m_meterBar);
    layout->addWidget(m_splitter, 1);
    layout->addLayout(bottom);

    QSettings settings;
    // Without usable stored geometry the window gets a default size. With figures 400 wide it is
    // max(980, 1020) = 1020 wide, which leaves the chart 620.
    if (!restoreGeometry(settings.value(geometryKey).toByteArray())) {
        // Room for the chart and for both columns of figures beside it.
        const int figures = m_stats->minimumWidth();
        resize(std::max(980, 620 + figures), std::max(520, layout->sizeHint().height()));
        m_splitter->setSizes({width() - figures, figures});
    }
    // Comes after the default split so that a stored one wins; if nothing is stored, the sizes set
    // before stay.
    m_splitter->restoreState(settings.value(splitterKey).toByteArray());

    m_statsTimer.setSingleShot(true);
    connect(&m_statsTimer, &QTimer::timeout, this, &HistoryWindow::updateStatistics);
    connect(m_chart, &HistoryChart::viewChanged, this, [this] {
        // Started, not restarted: a view that follows live readings changes
        // more often than every 100 ms, and the figures must still follow.
        if (!m_statsTimer.isActive())
            m_statsTimer.start(100);
        // Runs at once, not with the timer: zooming can change the prefix of the value axis, and
        // the limit fields must not show a unit the axis has left.
        followAxisUnit();
    });
    // The tag is the meter's id as given in showSeries(). Meter 0 has a signal of its own without
    // an id; clicks on the others carry theirs.
    connect(m_chart, &HistoryChart::readingClicked, this, [this](int id, int recordIndex) {
        if (id == 0)
            emit readingSelected(recordIndex);
        else
            emit meterReadingSelected(id, recordIndex);
    });
    connect(m_chart, &HistoryChart::hovered, m_hover, &QLabel::setText);
    connect(fitButton, &QPushButton::clicked, m_chart, &HistoryChart::fit);
    connect(m_saveView, &QPushButton::clicked, this, &HistoryWindow::saveView);
    connect(m_printView, &QPushButton::clicked, this, &HistoryWindow::printView);
    // activated() comes from the user's choice alone, so the index changes made by refreshKinds()
    // do not run kindChosen().
    connect(m_kinds, &QComboBox::activated, this, &HistoryWindow::kindChosen);
    connect(m_low, &QLineEdit::editingFinished, this, &HistoryWindow::applyLimitsEdit);
    connect(m_high, &QLineEdit::editingFinished, this, &HistoryWindow::applyLimitsEdit);
    // Reads m_alarm when the box is toggled, so it reaches the current alarm after setAlarm()
    // without being connected anew.
    connect(m_sound, &QCheckBox::toggled, this, [this](bool on) { m_alarm->setSoundOn(on); });
    // Kept in a member because setAlarm() has to cut exactly this connection before it moves to
    // another alarm.
    m_alarmConnection
        = connect(m_alarm, &MeterAlarm::settingsChanged, this, &HistoryWindow::limitsChanged);

    m_meters.push_back(
        std::make_unique<Meter>(0, QString(), grid, log, HistoryChart::seriesColour(0)));
    // The meters are held by unique_ptr, so this reference and the ones in the lambdas stay valid
    // when m_meters grows and moves its elements.
    Meter &first = *m_meters.front();
    connect(&grid, &QAbstractItemModel::rowsInserted, &first.context,
            [this, &first](const QModelIndex &, int from, int to) { appendRows(first, from, to); });
    connect(&grid, &QAbstractItemModel::modelReset, &first.context,
            [this, &first] { resetFromGrid(first); });
    // The grid asks this for the colour of a row's main reading: red outside the limits, an empty
    // QVariant otherwise. The callback holds this window and the meter, so it has to be taken off
    // the grid before either goes, as the destructor and removeMeter() do.
    const_cast<LogGridModel &>(grid).setMainDispForeground([this, &first](int row) -> QVariant {
        return isOutside(first, row) ? QVariant(QColor(Qt::red)) : QVariant();
    });
    resetFromGrid(first);
}

HistoryWindow::~HistoryWindow()
{
    // A window closed earlier has stored its layout in closeEvent(); this covers one still open
    // when it is destroyed.
    if (isVisible())
        saveLayout();
    // A grid may already be gone when the main window takes this one down.
    for (const auto &m : m_meters) {
        // Takes back the colouring callback, which would otherwise reach into a destroyed window
        // the next time the grid is painted.
        if (m->gridAlive)
            m->gridAlive->setMainDispForeground({});
    }
}

const ReadingHistory &HistoryWindow::history() const
{
    return m_meters.front()->history;
}

// Looks up by id and not by position, since removals shift the positions. Null when no meter has
// the id, for example one already removed.
HistoryWindow::Meter *HistoryWindow::meter(int id) const
{
    for (const auto &m : m_meters) {
        if (m->id == id)
            return m.get();
    }
    return nullptr;
}

QList<int> HistoryWindow::meterIds() const
{
    QList<int> ids;
    for (const auto &m : m_meters)
        ids.append(m->id);
    return ids;
}

const ReadingHistory *HistoryWindow::meterHistory(int id) const
{
    const Meter *m = meter(id);
    return m ? &m->history : nullptr;
}

QCheckBox *HistoryWindow::meterBox(int id) const
{
    const Meter *m = meter(id);
    return m ? m->box : nullptr;
}

QString HistoryWindow::displayName(const Meter &m) const
{
    // Ids count from 0 and the names shown from 1: the unnamed meter with id 1 is "Meter 2".
    return m.name.isEmpty() ? tr("Meter %1").arg(m.id + 1) : m.name;
}

// Tries the colours in order and takes the first that no meter has. With three meters of different
// colours, one of the colours 0 to 3 must be free if those four differ; if the colours repeat, the
// search stops at n = 3 and a colour is used twice, so the loop always ends.
QColor HistoryWindow::unusedColour() const
{
    // A meter keeps its colour while others come and go.
    for (int n = 0;; ++n) {
        const QColor colour = HistoryChart::seriesColour(n);
        const bool taken = std::any_of(m_meters.begin(), m_meters.end(),
                                       [&](const auto &m) { return m->colour == colour; });
        if (!taken || n >= int(m_meters.size()))
            return colour;
    }
}

// A meter added without an alarm follows m_alarm, and so moves along when setAlarm() exchanges it.
// The result is a reference into the alarm; don't keep it across a change of alarm.
const KindLimits &HistoryWindow::limitsOf(const Meter &m) const
{
    return (m.alarm ? m.alarm : m_alarm)->limits();
}

// Returns the new meter's id; ids count up and are not given out again after a removal. The alarm
// is kept as a plain pointer and so must outlive the meter, and null means the limits of meter 0
// apply. Rows already in the grid are taken in at the end.
int HistoryWindow::addMeter(const QString &name, const LogGridModel &grid, const ReadingLog &log,
                            const MeterAlarm *alarm)
{
    auto added = std::make_unique<Meter>(m_nextId++, name, grid, log, unusedColour());
    Meter &m = *added;
    m.alarm = alarm;
    if (alarm) {
        // Its own limits mark its rows and count in its figures.
        connect(alarm, &MeterAlarm::settingsChanged, &m.context, [this, &m] {
            // The recount has to come first: it refreshes the cached limits from which the grid's
            // callback then picks the colours.
            recountOutside(m);
            if (m.gridAlive)
                m.gridAlive->mainDispForegroundChanged();
            updateStatistics();
        });
    }
    m_meters.push_back(std::move(added));
    metersChanged(); // its box and its block of figures, before its readings
    connect(&grid, &QAbstractItemModel::rowsInserted, &m.context,
            [this, &m](const QModelIndex &, int from, int to) { appendRows(m, from, to); });
    connect(&grid, &QAbstractItemModel::modelReset, &m.context, [this, &m] { resetFromGrid(m); });
    const_cast<LogGridModel &>(grid).setMainDispForeground([this, &m](int row) -> QVariant {
        return isOutside(m, row) ? QVariant(QColor(Qt::red)) : QVariant();
    });
    resetFromGrid(m);
    return m.id;
}

// Takes out an added meter. The order matters: the grid loses its callback and the chart its
// pointer to the history while the meter still exists, then the box goes, whose lambda points at
// the meter, and last the meter itself. metersChanged() then rebuilds what depends on the set of
// meters.
void HistoryWindow::removeMeter(int id)
{
    // Starts behind the first meter, so meter 0 cannot be removed; its id ends in the same early
    // return as an unknown one. Other functions rely on this when they use m_meters.front().
    const auto at = std::find_if(m_meters.begin() + 1, m_meters.end(),
                                 [id](const auto &m) { return m->id == id; });
    if (at == m_meters.end())
        return;
    if ((*at)->gridAlive)
        (*at)->gridAlive->setMainDispForeground({});
    // The chart lets go of its history before it goes.
    (*at)->shown = false;
    showSeries();
    delete (*at)->box;
    m_meters.erase(at);
    metersChanged();
}

void HistoryWindow::renameMeter(int id, const QString &name)
{
    Meter *m = meter(id);
    if (!m || m->name == name)
        return;
    m->name = name;
    metersChanged();
}

// Brings everything that depends on which meters exist, are shown or how they are named up to
// date. The kinds come first, since showSeries() draws the kind selected; the table is laid out
// before updateStatistics() writes into its cells. Toggling a meter's box runs this too.
void HistoryWindow::metersChanged()
{
    // The boxes, in the meters' order, each in its meter's colour.
    const bool several = m_meters.size() > 1;
    for (const auto &m : m_meters) {
        if (several && !m->box) {
            m->box = new QCheckBox;
            m->box->setObjectName(QStringLiteral("Meter%1").arg(m->id));
            m->box->setChecked(m->shown);
            QPixmap swatch(12, 12);
            swatch.fill(m->colour);
            m->box->setIcon(QIcon(swatch));
            // The plain pointer stays good because the box is deleted before its meter, in
            // removeMeter() or below.
            Meter *shown = m.get();
            connect(m->box, &QCheckBox::toggled, this, [this, shown](bool on) {
                shown->shown = on;
                metersChanged();
            });
            m_meterBoxes->insertWidget(m_meterBoxes->count() - 1, m->box);
        }
        if (!several && m->box) {
            // The one meter left is shown, with no box to hide it by.
            delete std::exchange(m->box, nullptr);
            // A first meter that was hidden comes back into view here when the last of the others
            // is removed; otherwise nothing would be left to show it again with.
            m->shown = true;
        }
        if (m->box)
            m->box->setText(displayName(*m));
    }
    m_meterBar->setVisible(several);
    refreshKinds();
    showSeries();
    layOutStatistics();
    sizeStatistics();
    showLeftOut();
    updateStatistics();
}

// Prompter and print service are kept as pointers, so both must outlive their use here. The
// function is asked anew at each use, so a log file renamed meanwhile shows up under its new name.
void HistoryWindow::setOutput(Prompter &prompter, PrintService &printing,
                              std::function<QString()> logFileName)
{
    m_prompter = &prompter;
    m_printing = &printing;
    m_logFileName = std::move(logFileName);
    m_saveView->setEnabled(true);
    m_printView->setEnabled(true);
}

// Gives one or two lines: who is shown, with the kind when the chart has a series, and then the
// span. While the chart has no series only the first line comes back, so callers must not count on
// the second.
QStringList HistoryWindow::viewHeading() const
{
    // The shown meters by name; one meter alone goes by its log's file.
    QStringList names;
    for (const auto &m : m_meters) {
        if (m->shown)
            names.append(displayName(*m));
    }
    const QString logFile = m_logFileName ? QFileInfo(m_logFileName()).fileName() : QString();
    if (m_meters.size() == 1 && m_meters.front()->name.isEmpty() && !logFile.isEmpty())
        names = {logFile};
    const QString who = names.join(QStringLiteral(", "));
    if (m_chart->series().empty())
        return {who};
    const HistoryChart::View &view = m_chart->view();
    return {tr("%1: %2").arg(who, selectedKind()),
            tr("%1 to %2").arg(stampText(view.x0), stampText(view.x1))};
}

// Returns a picture that is drawn later, by its paint function. That function holds this window,
// so the picture must not outlive it. An empty size asks for the chart's present size, at least
// 800 by 500, with the heading added on top.
Picture HistoryWindow::viewPicture(QSize size) const
{
    // Sized in pixels, so that the text grows with the picture wherever
    // it is scaled to; the screen's font, as large as the window shows it.
    QFont font = m_chart->font();
    font.setPixelSize(QFontInfo(font).pixelSize());
    QFont title = font;
    title.setBold(true);
    title.setPixelSize(font.pixelSize() * 5 / 4);
    // Room for the title and the span under it, with half a line round.
    const int line = QFontMetrics(font).lineSpacing();
    // Half a line above, the title, the span, half a line below. With a line of 16 and a title
    // line of 20 that is 8 + 20 + 16 + 8 = 52. The height stays the same when the heading has just
    // one line.
    const int headingHeight = line / 2 + QFontMetrics(title).lineSpacing() + line + line / 2;
    // A chart of 700 by 600 with a heading of 52 gives 800 by 652: each side is raised to the
    // minimum separately, then the heading is added.
    if (size.isEmpty())
        size = m_chart->size().expandedTo(QSize(800, 500)) + QSize(0, headingHeight);
    Picture picture;
    picture.size = size;
    picture.title = tr("History: %1").arg(viewHeading().value(0));
    picture.paint = [this, font, title, line, headingHeight](QPainter &p, const QSize &area) {
        p.fillRect(QRect(QPoint(0, 0), area), Qt::white);
        p.setPen(Qt::black);
        // The heading as the chart is drawn: live readings may have moved
        // the span while a file or printer was being chosen.
        const QStringList heading = viewHeading();
        int y = line / 2;
        for (qsizetype i = 0; i < heading.size(); ++i) {
            p.setFont(i == 0 ? title : font);
            const int height = p.fontMetrics().lineSpacing();
            p.drawText(QRect(12, y, area.width() - 24, height), Qt::AlignLeft | Qt::AlignVCenter,
                       heading[i]);
            y += height;
        }
        p.setFont(font);
        // The chart draws from (0, 0), so the origin moves below the heading for it and back
        // afterwards, which leaves the painter's origin as the caller had it.
        p.translate(0, headingHeight);
        m_chart->paintView(p, QSize(area.width(), area.height() - headingHeight));
        p.translate(0, -headingHeight);
    };
    return picture;
}

// Returns what savePicture() returns, and an empty text while setOutput() has given no prompter.
QString HistoryWindow::saveView()
{
    if (!m_prompter)
        return {};
    return savePicture(*m_prompter, viewPicture(), m_logFileName());
}

void HistoryWindow::printView()
{
    if (m_printing)
        m_printing->printPicture(viewPicture(), m_logFileName());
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

void HistoryWindow::layOutStatistics()
{
    // One meter: its figures alone, as they always were. Several: a block
    // per shown meter, under a row that names it in its colour.
    const QStringList labels {
        tr("Readings"), tr("Overloads"), tr("Outside limits"), tr("Minimum"),        tr("at"),
        tr("Maximum"),  tr("at"),        tr("Mean"),           tr("Std. deviation"), tr("From"),
        tr("To"),       tr("Duration"),  tr("Charge"),         tr("Charge in mAh")};
    // Collects the ids of the shown meters in display order. updateStatistics() works out its rows
    // from this list, so it must be rebuilt together with the table.
    m_blocks.clear();
    for (const auto &m : m_meters) {
        if (m->shown)
            m_blocks.push_back(m->id);
    }
    const bool titled = m_meters.size() > 1;
    // With several meters each block has a title row, so it is 15 rows long. For two shown meters
    // there are 30 rows: row 15 is the second title, and row 17 has b = 1 and inBlock = 2 - 1 = 1,
    // the second meter's overloads.
    const int block = StatRowCount + (titled ? 1 : 0);
    const int rows = titled ? int(m_blocks.size()) * block : StatRowCount;
    // Old title rows may become rows of figures in the new layout; without this their two cells
    // would stay merged.
    m_stats->clearSpans();
    m_stats->setRowCount(rows);
    QStringList vertical;
    for (int r = 0; r < rows; ++r) {
        const int b = r / block;
        const int inBlock = r % block - (titled ? 1 : 0);
        if (inBlock < 0) {
            const Meter &m = *meter(m_blocks[std::size_t(b)]);
            vertical.append(QString());
            auto *title = new QTableWidgetItem(displayName(m));
            QFont bold = m_stats->font();
            bold.setBold(true);
            title->setFont(bold);
            title->setData(Qt::DecorationRole, m.colour);
            title->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            m_stats->setItem(r, 0, title);
            // The title spans both columns, so a figure left in the second cell from an earlier
            // layout is removed.
            delete m_stats->takeItem(r, 1);
            m_stats->setSpan(r, 0, 1, 2);
            continue;
        }
        vertical.append(labels[inBlock]);
        for (int c = 0; c < 2; ++c) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_stats->setItem(r, c, item);
        }
    }
    m_stats->setVerticalHeaderLabels(vertical);
}

void HistoryWindow::sizeStatistics()
{
    // Both columns as wide as their widest figures: a stamp, a value with
    // its prefix, a count, a duration, as this locale writes them.
    const QLocale locale;
    const QFontMetrics metrics(m_stats->font());
    // A late date with two digits in day, month, hour, minute and second, so that its text comes
    // out about as long as a stamp gets.
    const QDateTime latest(QDate(2024, 12, 28), QTime(22, 58, 58));
    const QStringList widest {
        locale.toString(latest.date(), DayCount::dateFormat(locale)) + u' '
            + locale.toString(latest.time(), DayCount::timeFormat(locale)),
        SiPrefix::valueText(-888.888e-3, u"Hz", locale),
        locale.toString(qlonglong(88888888)),
        durationText(8888 * 86400.0 - 1),
        tr("%1 A·h").arg(locale.toString(-888.888888, 'f', 6)),
        m_stats->horizontalHeaderItem(0)->text(),
        m_stats->horizontalHeaderItem(1)->text(),
    };
    int column = 0;
    for (const QString &text : widest)
        column = std::max(column, metrics.horizontalAdvance(text));
    // Four average characters of room beyond the widest text, for the margins inside the cells.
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
    // Several meters' blocks are taller than the panel: room for the
    // scroll bar, so that it covers no figures.
    const int scrollBar
        = m_meters.size() > 1 ? m_stats->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    // The width of the row labels, both columns, the frame on both sides and, with several meters,
    // the scroll bar. As horizontal scrolling is switched off, a part missing from this sum would
    // leave figures cut off.
    m_stats->setMinimumWidth(rows->sizeHint().width() + 2 * column + frame + scrollBar);
    // Height for one block of 14 rows and the header, however many meters there are; further
    // blocks are reached by scrolling.
    m_stats->setMinimumHeight(header->sizeHint().height()
                              + StatRowCount * rows->defaultSectionSize() + frame);
}

// The limits for the fields and the chart's lines. They come from m_alarm even when another shown
// meter has an alarm of its own; limitsOf() is the one to use for a meter's figures and rows.
// Without a kind no limit is set.
Limits HistoryWindow::limitsOfKind(const QString &name) const
{
    return name.isEmpty() ? Limits {} : m_alarm->limits().limits(name);
}

// Finds the slot for a function and unit, looking up the kind's name the first time the pair is
// met. Pairs whose kinds have the same name share a slot: if the first pair gets slot 0, a second
// pair of that name gets 0 too and a new name gets 1. Values outside the 12 by 14 table give -1,
// and such rows go unchecked.
int HistoryWindow::slotOf(Meter &m, std::uint8_t function, Unit unit)
{
    const auto u = std::size_t(unit);
    if (function >= m.kindSlots.size() || u >= m.kindSlots[0].size())
        return -1;
    int &id = m.kindSlots[function][u];
    if (id < 0) {
        const QString name = Measurement::kindOf(functionName(function), unitText(unit)).name();
        id = int(m.slotNames.indexOf(name));
        if (id < 0) {
            id = int(m.slotNames.size());
            m.slotNames.append(name);
            // A copy, so that checking a row needs no lookup by name. It goes stale when the
            // alarm's settings change; recountOutside() renews it.
            m.slotLimits.push_back(limitsOf(m).limits(name));
            m.outside.push_back(0);
            m.wasOutside.push_back(0);
        }
    }
    return id;
}

// Checks one grid row against its kind's cached limits without touching the counts, so it may be
// called any number of times. A row without a slot gives the default result, which the counting
// loops skip by its slot.
HistoryWindow::RowCheck HistoryWindow::checkRow(Meter &m, int row)
{
    const LogGridModel::MainCell cell = m.grid.mainCell(row);
    const int id = slotOf(m, cell.function, cell.unit);
    if (id < 0)
        return {};
    return {id, m.slotLimits[std::size_t(id)].outside(Measurement::valueOf(cell.text, cell.unit))};
}

bool HistoryWindow::isOutside(const Meter &m, int readingRow) const
{
    if (readingRow < 0 || readingRow >= m.grid.readingRowCount())
        return false;
    // The casts are needed because checkRow() may add a slot for a pair it has not met. That
    // changes the meter's lookup tables but no count.
    return const_cast<HistoryWindow *>(this)->checkRow(const_cast<Meter &>(m), readingRow).outside;
}

bool HistoryWindow::isOutside(int readingRow) const
{
    return isOutside(*m_meters.front(), readingRow);
}

std::int64_t HistoryWindow::outsideCount(const Meter &m, const QString &kindName) const
{
    // Searched by name, since slots and the history's kind numbers are handed out separately and
    // need not agree. A kind with no slot yet has no readings outside.
    const qsizetype id = m.slotNames.indexOf(kindName);
    return id >= 0 ? m.outside[std::size_t(id)] : 0;
}

std::int64_t HistoryWindow::outsideCount(int k) const
{
    const Meter &m = *m_meters.front();
    if (k < 0 || k >= m.history.kindCount())
        return 0;
    return outsideCount(m, m.history.kind(k).name());
}

// Counts the new readings outside their limits, then passes them to the history if the window is
// open. Each row must come through here once between resets, or it is counted twice;
// recountOutside() starts the counts afresh.
void HistoryWindow::appendRows(Meter &m, int first, int last)
{
    // Limits are checked for every reading, shown or not; the chart's
    // history is filled only while the window is open (see showEvent).
    // Alarms (the beep, the glass) are the meter session's watch's.
    last = std::min(last, m.grid.readingRowCount() - 1);
    for (int row = first; row <= last; ++row) {
        const auto [slot, outside] = checkRow(m, row);
        if (slot < 0)
            continue;
        const auto i = std::size_t(slot);
        if (outside)
            ++m.outside[i];
        m.wasOutside[i] = outside;
        // The alarm (the glass, the beep) is meter 0's: the other meters
        // have no panel of their own yet.
        if (m.id == 0 && row == last && outside != m.latestOutside) {
            // Only the last row of a batch decides. If rows 5 to 9 arrive and 7 is outside but 9
            // is not, the count rises by one, and no signal is sent if the state was inside
            // before.
            m.latestOutside = outside;
            emit latestOutsideChanged(outside);
        }
    }
    if (isVisible())
        catchUp(m);
}

// Feeds the history the rows it has not had: with 100 listed and 130 in the grid it appends from
// row 100 on and sets the mark to 130. Calling it again without new rows does nothing, so both
// appendRows() and showEvent() may call it.
void HistoryWindow::catchUp(Meter &m)
{
    const int rows = m.grid.readingRowCount();
    if (m.listed >= rows)
        return;
    m.history.appendGridRows(m.grid, m.listed);
    m.listed = rows;
    // A hidden meter's history is filled all the same, but the kinds, chart and figures shown do
    // not change.
    if (!m.shown)
        return; // ready for when it is shown
    // The kind has to be settled before the series are built from it, and the chart needs the
    // series before readingsAdded() can move or fit the view.
    refreshKinds(&m); // new kinds and the counts
    showSeries(); // the meter's first reading of the kind shown joins in
    m_chart->readingsAdded();
    showLeftOut();
    if (!m_statsTimer.isActive())
        m_statsTimer.start(100);
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    // Rows that came while the window was hidden were checked against the limits but not put into
    // the histories; this makes up for it before the figures are worked out.
    for (const auto &m : m_meters)
        catchUp(*m);
    updateStatistics();
    QWidget::showEvent(event);
}

// Starts the meter over after its grid was reset, and for a meter just added. Slots and their
// limits are kept, as they hang on kind names and not on rows; only the counts go to zero before
// the rows present are taken in again.
void HistoryWindow::resetFromGrid(Meter &m)
{
    m.history.clear();
    m.listed = 0;
    std::fill(m.outside.begin(), m.outside.end(), 0);
    std::fill(m.wasOutside.begin(), m.wasOutside.end(), 0);
    // Withdraws the outside state before the rows are read again. If the last of them is outside,
    // appendRows() announces it anew.
    if (m.latestOutside) {
        m.latestOutside = false;
        emit latestOutsideChanged(false);
    }
    refreshKinds(); // the kinds only this meter had are gone
    showSeries();
    if (m.grid.readingRowCount() > 0)
        appendRows(m, 0, m.grid.readingRowCount() - 1);
    m_chart->fit();
    // After the fit, because the prefix in the limit fields is taken from the axis of the view
    // just set.
    showLimitsOfKind();
    showLeftOut();
    updateStatistics();
}

// Rebuilds the kind list in place and keeps the selection by name. If the kind selected is gone,
// or none was, it picks one, preferring the latest kind of the meter passed in. Callers still call
// showSeries() themselves, since the early return below leaves the chart alone.
void HistoryWindow::refreshKinds(const Meter *latest)
{
    // The shown meters' kinds by name, each with its readings in all of
    // them; kinds listed keep their places, new ones come after them.
    QStringList names;
    std::vector<std::int64_t> counts;
    for (const auto &m : m_meters) {
        if (!m->shown)
            continue;
        for (int k = 0; k < m->history.kindCount(); ++k) {
            const QString name = m->history.kind(k).name();
            qsizetype at = names.indexOf(name);
            if (at < 0) {
                at = names.size();
                names.append(name);
                counts.push_back(0);
            }
            counts[std::size_t(at)] += m->history.wholeLog(k).readings();
        }
    }
    // Kinds listed and still present go first in their old order, then the new ones: with A and B
    // listed and C, A, B found, the list becomes A, B, C. Otherwise entries would jump about while
    // readings arrive.
    QStringList order;
    for (int i = 0; i < m_kinds->count(); ++i) {
        const QString listed = m_kinds->itemData(i).toString();
        if (names.contains(listed))
            order.append(listed);
    }
    for (const QString &name : names) {
        if (!order.contains(name))
            order.append(name);
    }

    // Read before the entries are rewritten: afterwards the same index may stand for another kind.
    const QString current = selectedKind();
    const QSignalBlocker block(m_kinds);
    for (int i = 0; i < order.size(); ++i) {
        const QString text = QStringLiteral("%1 (%2)").arg(order[i]).arg(
            counts[std::size_t(names.indexOf(order[i]))]);
        if (i < m_kinds->count()) {
            m_kinds->setItemText(i, text);
            m_kinds->setItemData(i, order[i]);
        } else {
            m_kinds->addItem(text, order[i]);
        }
    }
    while (m_kinds->count() > order.size())
        m_kinds->removeItem(m_kinds->count() - 1);
    // A kind that is gone gives index -1, which clears the selection and leads on to the choice
    // below.
    m_kinds->setCurrentIndex(int(order.indexOf(current)));
    if (m_kinds->currentIndex() >= 0)
        return;
    // None chosen, or its readings are gone: the latest kind of the meter
    // whose readings came, else of the first meter shown with readings.
    const ReadingHistory *offered = latest && latest->shown ? &latest->history : nullptr;
    for (const auto &m : m_meters) {
        if (!offered && m->shown && m->history.latestKind() >= 0)
            offered = &m->history;
    }
    if (offered && offered->latestKind() >= 0) {
        // The name is sure to be in the list, as the history offered belongs to a shown meter and
        // the list was built from those.
        m_kinds->setCurrentIndex(int(order.indexOf(offered->kind(offered->latestKind()).name())));
        // The chart learns its kind before the limits are shown in its unit.
        showSeries();
        showLimitsOfKind();
    } else if (!current.isEmpty()) {
        // A kind was selected and no other can be offered, so the chart and the limit fields are
        // emptied.
        showSeries();
        showLimitsOfKind();
    }
}

QString HistoryWindow::selectedKind() const
{
    return m_kinds->currentData().toString();
}

// Gives the chart one series per shown meter that has the kind selected. The kind's number is
// looked up in each history, because the same name can have different numbers in two of them. The
// chart gets pointers to the histories, so a meter must drop out of this list before it is
// deleted.
void HistoryWindow::showSeries()
{
    // Names and a legend only once the window holds several meters.
    const QString kind = selectedKind();
    const bool named = m_meters.size() > 1;
    std::vector<HistoryChart::Series> series;
    for (const auto &m : m_meters) {
        const int k = kind.isEmpty() ? -1 : m->history.kindIndex(kind);
        if (m->shown && k >= 0)
            series.push_back(
                {&m->history, k, m->colour, named ? displayName(*m) : QString(), m->id});
    }
    m_chart->setSeries(std::move(series));
}

// The series go to the chart before the fields are filled, since showLimitsOfKind() asks the chart
// for the unit and prefix of the new kind.
void HistoryWindow::kindChosen()
{
    m_chart->setLimits(limitsOfKind(selectedKind()));
    showSeries();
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

// Fills both fields from the alarm, discarding what was typed, and clears a refusal. setText()
// also resets the fields' modified flag, on which followAxisUnit() and applyLimitsEdit() rely to
// tell typed text from shown text.
void HistoryWindow::showLimitsOfKind()
{
    const Limits l = limitsOfKind(selectedKind());
    const QLocale locale;
    // Remembered because the fields' texts are in this prefix: with -3 and farads, 3.5 stands for
    // 0.0035 F. applyLimitsEdit() must read them with this exponent even if the axis has moved on
    // since.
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
    // Called at each change of the view, so the usual case, same prefix and same unit, leaves at
    // once.
    if (m_chart->axisExponent() == m_limitExponent
        && m_lowUnit->text() == SiPrefix::text(m_limitExponent) + m_chart->kindUnit())
        return;
    // Texts the user is typing, or that were refused, stay as typed.
    if (m_low->isModified() || m_high->isModified())
        return;
    showLimitsOfKind();
}

// Reads both fields together and hands the result to the alarm. On a refusal nothing is changed
// and the message stays; the typed text keeps its modified flag, so a zoom does not overwrite it.
void HistoryWindow::applyLimitsEdit()
{
    const QString kind = selectedKind();
    if (kind.isEmpty())
        return;
    // A field left alone keeps its limit as it is; only typed text is read,
    // in the unit shown beside it.
    const Limits current = limitsOfKind(kind);
    const QLocale locale;
    // The unit comes from the first meter, shown or not, that has the kind; it stays empty if none
    // has it.
    QString unit;
    for (const auto &m : m_meters) {
        const int k = m->history.kindIndex(kind);
        if (k >= 0) {
            unit = m->history.kind(k).unit;
            break;
        }
    }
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
    // An untouched field was parsed from its displayed text, which may be rounded. Putting the
    // stored value back keeps editing one limit from shifting the other.
    if (!m_low->isModified())
        limits.low = current.low;
    if (!m_high->isModified())
        limits.high = current.high;
    if (limits == current)
        showLimitsOfKind(); // the typed text, shown as the chart shows values
    else
        setLimits(kind, limits);
}

// Adds up the readings left out over the shown meters. The label is hidden at zero, and one
// reading has a sentence of its own.
void HistoryWindow::showLeftOut()
{
    int n = 0;
    for (const auto &m : m_meters)
        n += m->shown ? m->history.unstampedCount() : 0;
    m_leftOut->setText(n == 0 ? QString()
                           : n == 1
                           ? tr("1 reading without a valid time stamp is left out of the chart "
                                "and the figures")
                           : tr("%1 readings without a valid time stamp are left out of the chart "
                                "and the figures")
                                 .arg(n));
    m_leftOut->setVisible(n > 0);
}

// Changes the limits of a kind in m_alarm, where they are stored; this window keeps no other
// original. The kind need not be the one selected.
void HistoryWindow::setLimits(const QString &kindName, const Limits &limits)
{
    if (m_alarm->limits().limits(kindName) == limits)
        showLimitsOfKind(); // the typed text, shown as the chart shows values
    else
        m_alarm->setKindLimits(kindName, limits); // limitsChanged() follows
}

// Moves the window to another alarm; null returns it to its own. The old connection is cut first,
// or changes in the old alarm would go on refreshing this window. The pointer is kept, so an alarm
// passed in must stay alive until it is replaced.
void HistoryWindow::setAlarm(MeterAlarm *alarm)
{
    disconnect(m_alarmConnection);
    m_alarm = alarm ? alarm : &m_ownAlarm;
    m_alarmConnection
        = connect(m_alarm, &MeterAlarm::settingsChanged, this, &HistoryWindow::limitsChanged);
    limitsChanged();
}

void HistoryWindow::limitsChanged()
{
    {
        // Setting the box would otherwise send toggled(), which writes the sound setting back into
        // the alarm that has just reported it.
        const QSignalBlocker quiet(m_sound);
        m_sound->setChecked(m_alarm->soundOn());
    }
    // Before the grids repaint: the colouring reads the cached limits that this renews. Meters
    // with their own alarm are recounted as well and come to the same counts.
    for (const auto &m : m_meters)
        recountOutside(*m);
    showLimitsOfKind();
    for (const auto &m : m_meters) {
        if (m->gridAlive)
            m->gridAlive->mainDispForegroundChanged();
    }
    updateStatistics();
}

void HistoryWindow::setSoundOn(bool on)
{
    m_alarm->setSoundOn(on);
}

bool HistoryWindow::soundOn() const
{
    return m_alarm->soundOn();
}

// New limits can change the verdict on any earlier row, so the counts are made again from the
// whole grid. The cached limits are renewed first because checkRow() reads them; a slot first met
// during the walk fetches its own.
void HistoryWindow::recountOutside(Meter &m)
{
    for (qsizetype i = 0; i < m.slotNames.size(); ++i)
        m.slotLimits[std::size_t(i)] = limitsOf(m).limits(m.slotNames[i]);
    std::fill(m.outside.begin(), m.outside.end(), 0);
    std::fill(m.wasOutside.begin(), m.wasOutside.end(), 0);
    const int rows = m.grid.readingRowCount();
    for (int row = 0; row < rows; ++row) {
        const auto [slot, outside] = checkRow(m, row);
        if (slot < 0)
            continue;
        m.outside[std::size_t(slot)] += outside;
        m.wasOutside[std::size_t(slot)] = outside;
    }
    // Works out the latest reading's state anew and signals it if it differs, so a changed limit
    // alone can raise or end the outside state without a new reading.
    const bool latest = rows > 0 && isOutside(m, rows - 1);
    if (m.id == 0 && latest != m.latestOutside) {
        m.latestOutside = latest;
        emit latestOutsideChanged(latest);
    }
}

void HistoryWindow::updateStatistics()
{
    if (m_meters.empty())
        return; // still being built
    if (m_meters.size() == 1) {
        showStatistics(*m_meters.front(), 0);
        return;
    }
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        // Skips the title rows: block 0 starts at row 0 * 15 + 1 = 1 and block 1 at 15 + 1 = 16.
        // The formula has to match the layout made by layOutStatistics(). An id whose meter is
        // gone is passed over.
        if (const Meter *m = meter(m_blocks[b]))
            showStatistics(*m, int(b) * (StatRowCount + 1) + 1);
    }
}

// Fills one meter's block from firstRow on: the first column for the span in the chart's view, the
// second for the whole log. A meter without the selected kind keeps the empty statistics, so its
// counts read 0 and its stamps stay blank.
void HistoryWindow::showStatistics(const Meter &m, int firstRow)
{
    const QString kind = selectedKind();
    const int k = kind.isEmpty() ? -1 : m.history.kindIndex(kind);
    const HistoryChart::View &view = m_chart->view();
    RunningStats columns[2];
    std::int64_t outside[2] = {0, 0};
    double coulombs[2] = {0.0, 0.0};
    const bool charged = k >= 0 && m.history.carriesCharge(k);
    QString unit;
    if (k >= 0) {
        columns[0] = m.history.spanStatistics(k, view.x0, view.x1);
        columns[1] = m.history.wholeLog(k);
        coulombs[0] = m.history.spanCharge(k, view.x0, view.x1);
        coulombs[1] = m.history.wholeLogCharge(k);
        unit = m.history.kind(k).unit;
        // Taken from the running count, so the whole log needs no walk here.
        outside[1] = outsideCount(m, kind);
        const Limits l = limitsOf(m).limits(kind);
        if (l.isSet() && columns[0].readings() > 0) {
            // The span's count is a walk over its readings; it runs once per
            // burst of view changes, never per reading.
            const KindSeries &s = m.history.series(k);
            // The span's readings lie next to each other in the series: with the first at 120 and
            // 30 readings the walk covers 120 to 149. The check against size() keeps it inside the
            // series.
            const std::int64_t first = m.history.lowerBound(k, view.x0);
            const std::int64_t last = first + columns[0].readings();
            for (std::int64_t i = first; i < last && i < s.size(); ++i)
                outside[0] += l.outside(s.gridValue(i));
        }
    }
    const QLocale locale;
    for (int c = 0; c < 2; ++c) {
        const RunningStats &s = columns[c];
        const bool any = s.readings() > 0;
        // In the order of StatRow. The stamps of minimum and maximum depend on values(), the other
        // times on readings(). Charge is shown only for kinds that carry it; as 1 A·h is 3600 C, 9
        // C reads 0.002500 A·h and 2.500 mAh.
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
            charged && any
                ? tr("%1 A·h").arg(locale.toString(CurrentCharge::ampHours(coulombs[c]), 'f', 6))
                : QString(),
            charged && any ? tr("%1 mAh").arg(
                locale.toString(CurrentCharge::ampHours(coulombs[c]) * 1000.0, 'f', 3))
                           : QString(),
        };
        for (int r = 0; r < StatRowCount; ++r) {
            if (QTableWidgetItem *item = m_stats->item(firstRow + r, c))
                item->setText(texts[r]);
        }
    }
}
