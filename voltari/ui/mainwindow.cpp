// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"

#include "aboutdialog.h"
#include "alarmtext.h"
#include "brokerindicator.h"
#include "conditionsdialog.h"
#include "controlhost.h"
#include "dayfiles.h"
#include "desktopnotifier.h"
#include "dialogfolder.h"
#include "displaypanel.h"
#include "historywindow.h"
#include "kindlimits.h"
#include "limitsdialog.h"
#include "loggridview.h"
#include "mainlayout.h"
#include "meterlistmodel.h"
#include "metername.h"
#include "metersimulator.h"
#include "networkmeterlist.h"
#include "networkmetersdialog.h"
#include "noteline.h"
#include "noticebar.h"
#include "passwordkeyring.h"
#include "plottrend.h"
#include "portdialog.h"
#include "printcommands.h"
#include "propertybag.h"
#include "publishingpage.h"
#include "publishingsession.h"
#include "qtprompter.h"
#include "serialcomponent.h"
#include "settingsdialog.h"
#include "showreading.h"
#include "statustext.h"
#include "steadyscrollbar.h"
#include "summaryintervaldialog.h"
#include "symbolicons.h"
#include "trendinterface.h"
#include "userguide.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// Drives one window over a list of meter sessions, one of them shown at a time. m_session,
// m_publishing, m_comm and m_acquisition are shortcuts into the shown session m_meter, so
// chooseMeter() changes the five together. Connections made with m_view as context belong to the
// shown meter and are dropped on a change, while those of connectMeter() stay as long as the meter
// is listed. Commands go down to the shown session, its signals come back to panel, grid and
// chart, and updateState() works out the controls and the wait text anew from the present state.
Q_LOGGING_CATEGORY(lcWindow, "voltari.ui.window", QtInfoMsg)

namespace {

namespace Id = TrendInterface::DispId;
using ComponentModel::callMethod;

// How long closing waits for a broker to end the sessions of followed meters.
constexpr int EndingSessionWaitMs = 3000;
using ComponentModel::putProperty;

// Menus and their items carry the names the window's design gives them.
QMenu *addMenu(QMenuBar *bar, const char *name, const QString &caption)
{
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// Without a slot the action is left unconnected and `window` is not used. Publish Readings relies
// on that: its handler takes the checked state, which the slot type here cannot carry, so
// buildMenus() connects it itself.
QAction *addCommand(QMenu *menu, const char *name, const QString &caption,
                    MainWindow *window = nullptr, void (MainWindow::*slot)() = nullptr,
                    const QKeySequence &shortcut = {})
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (slot)
        QObject::connect(action, &QAction::triggered, window, slot);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

QAction *addSeparator(QMenu *menu, const char *name)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The OLE colour (0x00BBGGRR) of a colour.
std::uint32_t oleColour(const QColor &c)
{
    // Red ends up in the lowest byte, the reverse of Qt's own order: red 0x12, green 0x34 and blue
    // 0x56 give 0x00563412. The alpha of the colour is dropped.
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

} // namespace

// The order of the steps follows what each one dereferences. Sessions take the prompter by
// reference, the grid takes its model from the first session, printing takes the host that
// createChart() makes, and connectMeter() and the meter list come once the widgets they report to
// exist. Form_Load() runs after the connections, so what the session reports while it is cleared
// reaches the window.
MainWindow::MainWindow(const Options &options, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Voltari"));
    setWindowIcon(SymbolIcons::icon(SymbolIcons::Symbol::Application));

    // A prompter handed in stays the caller's and must outlive the window. Otherwise the window
    // makes its own and keeps it in m_ownPrompter, with m_prompter pointing at whichever is used.
    if (options.prompter) {
        m_prompter = options.prompter;
    } else {
        m_ownPrompter = std::make_unique<QtPrompter>(this);
        m_prompter = m_ownPrompter.get();
    }

    // Drawn once for the window and written in hexadecimal. followMeter() adds it to the client
    // ids, so that two windows do not connect under the same one.
    m_windowKey = QString::number(QRandomGenerator::global()->generate64(), 16);
    m_meterOptions.ports = options.ports;
    m_meterOptions.title = title();
    m_meterOptions.documentsFolder = DialogFolder::documents();
    m_meterOptions.journalFolder
        = options.journalFolder.isEmpty() ? JournalSession::defaultFolder() : options.journalFolder;
    m_meterOptions.settingsFile = options.settingsFile;
    m_meterOptions.outboxFolder = options.outboxFolder;
    // The serial link from the options goes into a copy, so it reaches the first meter alone.
    // Sessions added later are built from m_meterOptions, which does not carry it.
    MeterSession::Options first = m_meterOptions;
    first.link = options.serial;
    m_meters.push_back(std::make_unique<MeterSession>(*m_prompter, first));
    m_meter = m_meters.front().get();
    m_session = &m_meter->log();
    m_publishing = &m_meter->publishing();
    m_comm = &m_meter->link();
    m_acquisition = &m_meter->acquisition();
    // Further meters share the port table of the first, as it is now.
    m_meterOptions.remembersMeter = false;

    buildWidgets();
    buildMenus();
    buildToolbar();
    buildStatusBar();
    createChart(options.controlPaths);
    m_print = std::make_unique<PrintCommands>(*m_prompter, *m_host, this);
    m_history = new HistoryWindow(m_session->grid(), m_session->log(), this);
    m_history->setOutput(*m_prompter, m_print->service(),
                         [this] { return m_meters.front()->log().fileName(); });
    // History shows and edits the first meter's limits, kept with it.
    m_history->setAlarm(&m_meters.front()->alarm());
    m_notifier = new DesktopNotifier(this);
    m_beeper = [] { QApplication::beep(); };
    // A reading clicked in History is shown in its own meter's grid.
    connect(m_history, &HistoryWindow::readingSelected, this, [this](int recordIndex) {
        // The meter is chosen first because showReading() looks the record up in whatever log is
        // shown at that moment.
        chooseMeter(0);
        showReading(recordIndex);
    });
    connect(m_history, &HistoryWindow::meterReadingSelected, this,
            [this](int historyId, int recordIndex) {
                // History's ids are not positions in m_meters: removing a meter moves the later
                // ones down while their ids stay. The id is therefore looked up per session, and
                // -1 stands for a session that has none yet.
                for (std::size_t i = 0; i < m_meters.size(); ++i)
                    if (m_historyIds.value(m_meters[i].get(), -1) == historyId) {
                        chooseMeter(int(i));
                        showReading(recordIndex);
                    }
            });
    // The first meter has id 0 in History by convention, which addMeterSession() relies on when it
    // renames it. The ids of later meters are those HistoryWindow::addMeter() returns.
    m_historyIds.insert(m_meter, 0);

    // This object carries no behaviour of its own. It is the context of the shown meter's
    // connections, so it has to exist before the three connect calls below, and chooseMeter()
    // replaces it to cut them.
    m_view = new QObject(this);
    connectSession();
    connectAcquisition();
    connectPublishing();
    connectMeter(m_meter);
    buildMeterList();

    // Comes after the connections and the meter list, since updateState() inside it uses the
    // buttons, the actions and the Remove button.
    Form_Load();
    if (options.demo)
        startDemo();
    m_remembersPlacement = options.remembersPlacement;
    if (m_remembersPlacement)
        restoreGeometry(QSettings().value(QLatin1String(PlacementKey)).toByteArray());
    // Publishing on when the program last ended goes on again, once the
    // window is up: it may ask for a password.
    QTimer::singleShot(0, m_publishing, &PublishingSession::restore);
}

// The chart's sink holds a function that calls plotWindow() on this window. It is detached here,
// while the members are still whole, so that an event raised as the children are torn down cannot
// reach them. Without a chart control there is nothing to detach.
MainWindow::~MainWindow()
{
    m_plotQueued = false;
    if (m_chart)
        m_chart->setEventSink(nullptr);
}

// Connects the session shown now, with m_view as context. The handlers read m_session rather than
// a captured pointer, which is the same session for as long as they are connected, because
// chooseMeter() disconnects before it moves the pointers.
void MainWindow::connectSession()
{
    LogSession *session = m_session;
    connect(session, &LogSession::captionChanged, m_view, [this] { showCaption(); });
    // The panel is updated for each reading, but scrolling is only noted. The flag is or-ed, so
    // one reading of a burst that asks for a scroll is enough: three readings with false, true,
    // false lead to one scroll and one plot in schedulePlot()'s queued call.
    connect(session, &LogSession::readingAdded, m_view, [this](int, bool scrollGrid) {
        m_panel->showState(m_session->panel());
        // The grid scrolls and the chart plots once for readings that
        // arrive together: each costs more than the readings themselves.
        m_scrollPending |= scrollGrid;
        schedulePlot();
    });
    connect(session, &LogSession::panelShown, m_view,
            [this] { m_panel->showState(m_session->panel()); });
    connect(session, &LogSession::trendWindowChanged, m_view, [this](const TrendWindow &w) {
        if (w.movesScrollBar) {
            // Signals are blocked because a changed value goes through HScroll1_Change() back into
            // scrollTrend() while the meter is idle, although the session has just set the window
            // it announces here.
            const QSignalBlocker quiet(m_hScroll);
            m_hScroll->setMaximum(w.scrollMax);
            m_hScroll->setValue(w.scrollMax);
        }
        // While readings arrive they are plotted once per burst.
        if (m_meter->isRunning())
            schedulePlot();
        else
            plotWindow();
    });
    connect(session, &LogSession::logCleared, m_view, [this] {
        m_panel->showState(m_session->panel());
        // Emptying the log is no scroll: the window stays at the start.
        const QSignalBlocker quiet(m_hScroll);
        // A maximum of 0 also pulls the bar's value back to 0, so the value needs no call of its
        // own.
        m_hScroll->setMaximum(0);
        clearChart();
    });
    connect(session, &LogSession::replayStarted, m_view,
            [this](int total) { showProgress(total); });
    connect(session, &LogSession::replayProgress, m_view, [this](int done, bool scrollGrid) {
        m_panel->showState(m_session->panel());
        // The bar runs one behind the count: after the first of 10 readings it stands at 0, after
        // the last at 9, and then replayFinished hides it.
        m_progress->setValue(done - 1);
        if (scrollGrid)
            m_gridView->scrollToBottom();
    });
    // The bar is put away before the window's own signal goes out, so whoever waits for
    // replayFinished finds the window in its final state.
    connect(session, &LogSession::replayFinished, m_view, [this] {
        hideProgress();
        emit replayFinished();
    });
    connect(session, &LogSession::busyChanged, m_view, [this] { updateState(); });
    connect(session, &LogSession::exportStarted, m_view, [this](int total) {
        // Qt keeps override cursors on a stack, so this call needs its counterpart in the
        // exportFinished handler below. Adding one without the other would leave the busy cursor
        // on.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        showProgress(total);
    });
    connect(session, &LogSession::exportProgress, m_view,
            [this](int done) { m_progress->setValue(done); });
    connect(session, &LogSession::exportFinished, m_view, [this] {
        hideProgress();
        QApplication::restoreOverrideCursor();
    });
}

// The handlers share m_linkText: probing and portLost fill it, portRestored empties it, and
// updateState() displays it. updateState() also empties it by itself once the controller is
// neither searching nor waiting for a lost port.
void MainWindow::connectAcquisition()
{
    AcquisitionController *link = m_acquisition;
    connect(link, &AcquisitionController::stateChanged, m_view, [this] { updateState(); });
    connect(link, &AcquisitionController::probing, m_view, [this](int port) {
        m_linkText = tr("Looking for the meter on %1...").arg(PortTable::comName(port));
        updateState();
    });
    // A whole round of the scan found nothing: what to check, said once a
    // Start while the search goes on.
    connect(link, &AcquisitionController::scanRound, m_view, [this](int round) {
        // The order of the two tests matters. In round 1 the first one fails and the flag is left
        // alone; round 2 sets it and shows the hint; round 3 finds it set and stays quiet.
        // Start_Click() lowers the flag again.
        if (round > 1 && !std::exchange(m_meterHintGiven, true))
            m_meterHint->showNotice(meterHintText());
    });
    connect(link, &AcquisitionController::portLost, m_view, [this](int port, const QString &) {
        m_linkText = tr("%1 disconnected - waiting for it to return").arg(PortTable::comName(port));
        updateState();
    });
    connect(link, &AcquisitionController::portRestored, m_view, [this] {
        m_linkText.clear();
        updateState();
    });
}

// The notes take the stretch and the two permanent widgets keep to the right. The bar is hidden to
// begin with; the onChanged handler and chooseMeter() show it while the shown meter publishes.
void MainWindow::buildStatusBar()
{
    m_notes = new NoteLine(this);
    m_brokerIndicator = new BrokerIndicator(this);
    m_meterLabel = new QLabel(this);
    m_meterLabel->setObjectName(QStringLiteral("MeterLabel"));
    statusBar()->setObjectName(QStringLiteral("PublishingBar"));
    statusBar()->addWidget(m_notes, 1);
    statusBar()->addPermanentWidget(m_meterLabel);
    statusBar()->addPermanentWidget(m_brokerIndicator);
    statusBar()->hide();
}

// These signals report changes, not the present state. That is why the label is filled by a direct
// call here, and why chooseMeter() sets the indicator, the check mark and the bar by hand after
// connecting.
void MainWindow::connectPublishing()
{
    PublishingSession *publishing = m_publishing;
    connect(publishing, &PublishingSession::onChanged, m_view, [this](bool on) {
        m_actions.publish->setChecked(on);
        statusBar()->setVisible(on);
        if (!on)
            m_notes->clear();
    });
    connect(publishing, &PublishingSession::meterChanged, m_view, [this] { showPublishedMeter(); });
    showPublishedMeter();
    connect(publishing, &PublishingSession::statusChanged, m_view,
            [this](const PublisherStatus &status) { m_brokerIndicator->setStatus(status); });
    // A note that arrives after publishing went off is dropped, otherwise it would stand in the
    // line that onChanged has just cleared and come back with the bar.
    connect(publishing, &PublishingSession::note, m_view, [this](const QString &text) {
        if (m_publishing->isOn())
            m_notes->add(text);
    });
}

// To be called once per session: a second call would double its messages and beeps. The handlers
// capture the session itself and compare it with m_meter when they run, so a meter in the
// background is still watched and can report failures, while the glass, caption and trend change
// for the shown one alone.
void MainWindow::connectMeter(MeterSession *meter)
{
    // Every meter is watched, shown or not; the glass is the shown one's.
    connect(&meter->alarm(), &MeterAlarm::crossing, this,
            [this, meter](const AlarmEvent &event) { alarmEvent(meter, event); });
    connect(&meter->alarm(), &MeterAlarm::inAlarmChanged, this, [this, meter](bool on) {
        if (meter == m_meter)
            m_panel->setGlassAlarm(on);
    });
    // New limits mark other stretches of the trend.
    connect(&meter->alarm(), &MeterAlarm::settingsChanged, this, [this, meter] {
        if (meter == m_meter)
            schedulePlot();
    });
    // Closing waited for this meter's export to finish its file.
    connect(&meter->log(), &LogSession::closeRequested, this, &QWidget::close);
    // Before closing has begun the end of a broker session needs no action. Once m_unloaded is
    // set, each ending closes again, and closeEvent() decides whether another session is still
    // being waited for.
    connect(meter, &MeterSession::sessionEnded, this, [this] {
        if (m_unloaded)
            close();
    });
    connect(meter, &MeterSession::runChanged, this, [this, meter] {
        if (meter == m_meter)
            updateState();
    });
    // A session can report a change before addMeterSession() has entered it in History, hence the
    // test for an id. With a single meter History is not told of a new name; addMeterSession()
    // passes that on when a second one arrives.
    connect(meter, &MeterSession::changed, this, [this, meter] {
        if (meter == m_meter) {
            showCaption();
            // A followed meter's state is the wait text's.
            if (meter->isFollowed())
                updateState();
        }
        if (m_historyIds.contains(meter) && m_meters.size() > 1)
            m_history->renameMeter(m_historyIds.value(meter), meter->name());
    });
    // Which meter a message is about, once there are several.
    auto about = [this, meter](const QString &message) {
        // The number of meters is looked at when the message is shown, not when the handler is
        // connected. The first meter's messages therefore gain its name as soon as a second meter
        // is added and lose it again when that one is removed.
        return m_meters.size() > 1 ? tr("Meter \"%1\": %2").arg(meter->name(), message) : message;
    };
    connect(&meter->log(), &LogSession::journalFailed, this,
            [this, meter, about](const QString &message) {
                // Reported once; the readings go on being kept in memory.
                if (meter == m_meter) {
                    // Set for the shown meter only. For another meter the text is not lost:
                    // chooseMeter() asks its journal whether it has failed and sets the text then.
                    m_journalText = tr("Unsaved readings are not journalled");
                    updateState();
                }
                m_prompter->message(title(), about(message), Prompter::Icon::Warning,
                                    Prompter::Buttons::Ok);
            });
    connect(&meter->acquisition(), &AcquisitionController::openFailed, this,
            [this, meter, about](int port, const QString &device, const QString &error) {
                // The meter is stopped and the controls are brought up to date before the message,
                // so the window does not show a running meter while the message is up.
                meter->stop();
                updateState();
                // The device is added where it is known: port 3 on /dev/ttyUSB0 reads "COM3
                // (/dev/ttyUSB0)", and with no device it reads "COM3".
                const QString where = device.isEmpty()
                    ? PortTable::comName(port)
                    : QStringLiteral("%1 (%2)").arg(PortTable::comName(port), device);
                m_prompter->message(title(),
                                    about(tr("%1 could not be opened.\n\n%2").arg(where, error)),
                                    Prompter::Icon::Warning, Prompter::Buttons::Ok);
            });
    connect(meter, &MeterSession::followFailed, this, [this](const QString &message) {
        updateState();
        m_prompter->message(title(), message, Prompter::Icon::Warning, Prompter::Buttons::Ok);
    });
    connect(meter, &MeterSession::followNote, this,
            [](const QString &line) { qCInfo(lcWindow) << "following:" << line; });
    // Every meter publishing to the broker may need its password, shown
    // or not; one question answers them all.
    connect(&meter->publishing(), &PublishingSession::passwordNeeded, this,
            &MainWindow::askPassword);
    connect(&meter->publishing(), &PublishingSession::failed, this,
            [this, about](const QString &message) {
                m_prompter->message(title(), about(message), Prompter::Icon::Warning,
                                    Prompter::Buttons::Ok);
            });
    // A scan passes over the ports the other meters log on.
    meter->acquisition().setPortInUse([this, meter](int port) {
        // Devices are compared, not port numbers, because each link has its own port table and one
        // device may stand at different numbers in two of them. Meters that are not running do not
        // reserve their port.
        const QString device = meter->link().ports().device(port);
        for (const auto &other : m_meters)
            if (other.get() != meter && other->acquisition().isRunning()
                && other->link().deviceName() == device)
                return true;
        return false;
    });
}

QString MainWindow::title() const
{
    return QCoreApplication::applicationName();
}

// Every widget here is a child of m_client and gets its place through its layout role. The grid
// needs the first session's model, so m_session must be set before this runs.
void MainWindow::buildWidgets()
{
    m_client = new QWidget(this);
    m_layout = new MainLayout(m_client);
    setCentralWidget(m_client);

    m_panel = new DisplayPanel(m_client);
    m_layout->setWidget(MainLayout::Panel, m_panel);

    m_meterHint = new NoticeBar(m_client);
    m_meterHint->setObjectName(QStringLiteral("MeterHint"));
    m_meterHint->hide();
    m_layout->setWidget(MainLayout::Notice, m_meterHint);

    m_gridView = new LogGridView(m_client);
    m_gridView->setObjectName(QStringLiteral("MSFlexGrid"));
    m_layout->setWidget(MainLayout::Grid, m_gridView);
    m_gridView->setModel(&m_session->grid());
    m_gridView->verticalHeader()->hide();
    // With fixed sections the rows take the default height set below and are not measured one by
    // one as readings arrive.
    m_gridView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_gridView->horizontalHeader()->setHighlightSections(false);
    m_gridView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_gridView->setWordWrap(false);
    m_gridView->setAlternatingRowColors(true);
    // Columns as wide as their headings, blanks included.
    QFont gridFont(QStringLiteral("Arial"));
    gridFont.setPointSizeF(8);
    m_gridView->setFont(gridFont);
    m_gridView->horizontalHeader()->setFont(gridFont);
    m_gridView->verticalHeader()->setDefaultSectionSize(QFontMetrics(gridFont).height() + 3);
    // Columns as wide as their headings, blanks included; the time and date
    // columns take at least the room the locale's longest texts need, so
    // "10:17:19 PM" or "28/12/2026" is never cut.
    const QFontMetrics metrics(gridFont);
    const int charWidth = metrics.horizontalAdvance(u'0');
    const DayCountFormatter stamps {QLocale()};
    // One entry for each grid column, in column order, with 0 where the heading alone decides. The
    // loop below indexes this array by column, so a column added to LogGridModel needs an entry
    // here too. The sample time and date have two digits in each of their short fields, which
    // makes their texts as long as they get.
    const int longest[]
        = {0,
           0,
           0,
           0,
           0,
           metrics.horizontalAdvance(stamps.text(DayCount::fromTime(QTime(23, 58, 58)))),
           metrics.horizontalAdvance(stamps.text(DayCount::fromDate(QDate(2028, 12, 28))))};
    QList<int> widths;
    // The wider of heading and sample text wins, plus 8 pixels. With digits 6 pixels wide, a
    // heading of 10 characters needs 60; a time text of 66 beats it, and the column becomes 74
    // wide.
    for (int c = 0; c < LogGridModel::ColumnCount; ++c)
        widths << std::max(LogGridModel::columnWidthChars(c) * charWidth, longest[c]) + 8;
    m_gridView->setColumnWidths(widths);

    m_hScroll = new SteadyScrollBar(Qt::Horizontal, m_client);
    m_hScroll->setObjectName(QStringLiteral("HScroll1"));
    m_layout->setWidget(MainLayout::ScrollBar, m_hScroll);
    m_hScroll->setRange(0, 0);
    // valueChanged is raised by setValue() and by a shrinking range as well as by the user, so
    // code that moves the bar without wanting a scroll has to block its signals.
    connect(m_hScroll, &QScrollBar::valueChanged, this, &MainWindow::HScroll1_Change);

    m_waitText = new StatusText(tr("Exporting file, please wait"), m_client);
    m_waitText->setObjectName(QStringLiteral("WaitText"));
    m_waitText->hide();
    m_layout->setWidget(MainLayout::WaitText, m_waitText);

    m_progress = new QProgressBar(m_client);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_layout->setWidget(MainLayout::Progress, m_progress);
    // The idle range is 0 to 1 because QProgressBar takes 0 to 0 as a request for its endless busy
    // animation.
    m_progress->setRange(0, 1);
    m_progress->setTextVisible(false);
    m_progress->hide();
}

// The actions are kept in m_actions because updateState() switches them later. Captions are
// translated, object names are not, so an item can be found by name in any language.
void MainWindow::buildMenus()
{
    MenuActions &a = m_actions;

    QMenu *file = addMenu(menuBar(), "File", tr("&File"));
    a.newLog = addCommand(file, "New", tr("&New"), this, &MainWindow::New_Click, QKeySequence::New);
    a.open = addCommand(file, "Open", tr("&Open..."), this, &MainWindow::Open_Click,
                        QKeySequence::Open);
    a.afterOpen = addSeparator(file, "A");
    a.save
        = addCommand(file, "Save", tr("&Save"), this, &MainWindow::Save_Click, QKeySequence::Save);
    a.saveAs = addCommand(file, "SaveAs", tr("Save &As..."), this, &MainWindow::SaveAs_Click,
                          QKeySequence::SaveAs);
    a.afterSaveAs = addSeparator(file, "d");
    a.exportLog = addCommand(file, "Export", tr("&Export..."), this, &MainWindow::Export_Click);
    a.exportSummary = addCommand(file, "ExportSummary", tr("Export S&ummary..."), this,
                                 &MainWindow::ExportSummary_Click);
    a.networkMeters = addCommand(file, "NetworkMeters", tr("Meters on the &Network..."), this,
                                 &MainWindow::NetworkMeters_Click);
    a.afterExport = addSeparator(file, "b");
    a.print = addCommand(file, "Print", tr("&Print..."), this, &MainWindow::Print_Click,
                         QKeySequence::Print);
    a.printSetup = addCommand(file, "PrintSetup", tr("Print Set&up..."), this,
                              &MainWindow::PrintSetup_Click);
    a.printList
        = addCommand(file, "PrintList", tr("Print &List..."), this, &MainWindow::PrintList_Click);
    a.printGraph = addCommand(file, "PrintGraph", tr("Print &Graph..."), this,
                              &MainWindow::PrintGraph_Click);
    a.beforeExit = addSeparator(file, "C");
    a.exit
        = addCommand(file, "Exit", tr("Ex&it"), this, &MainWindow::Exit_Click, QKeySequence::Quit);

    QMenu *run = addMenu(menuBar(), "Run", tr("&Run"));
    a.start = addCommand(run, "Start", tr("&Start"), this, &MainWindow::Start_Click,
                         QKeySequence(Qt::Key_F5));
    a.stop = addCommand(run, "Stop", tr("&Stop"), this, &MainWindow::Stop_Click,
                        QKeySequence(Qt::SHIFT | Qt::Key_F5));
    a.conditions
        = addCommand(run, "Conditions", tr("&Conditions..."), this, &MainWindow::Conditions_Click);
    a.limits = addCommand(run, "Limits", tr("&Limits..."), this, &MainWindow::Limits_Click);
    a.beforePublish = addSeparator(run, "RunSeparator");
    a.publish = addCommand(run, "PublishReadings", tr("&Publish Readings"));
    a.publish->setCheckable(true);
    // Connected to triggered, which a user's click raises and setChecked() does not. The window
    // can thus correct the check mark from code without starting or stopping publishing. Qt has
    // already flipped the mark when the handler runs, which is why the handler sets it again from
    // the real state.
    connect(a.publish, &QAction::triggered, this, &MainWindow::PublishReadings_Click);
    addSeparator(run, "MetersSeparator");
    a.addMeter
        = addCommand(run, "AddMeter", tr("&Add Meter..."), this, &MainWindow::AddMeter_Click);

    QMenu *view = addMenu(menuBar(), "View", tr("&View"));
    a.history = addCommand(view, "History", tr("&History..."), this, &MainWindow::History_Click,
                           QKeySequence(Qt::CTRL | Qt::Key_H));

    QMenu *set = addMenu(menuBar(), "Set", tr("&SetPort"));
    a.setPort = addCommand(set, "SetPort", tr("SetPort..."), this, &MainWindow::SetPort_Click);
    a.options = addCommand(set, "Option", tr("&Options..."), this, &MainWindow::Options_Click);

    QMenu *help = addMenu(menuBar(), "Help", tr("&Help"));
    a.content = addCommand(help, "Content", tr("&Content"), this, &MainWindow::Content_Click,
                           QKeySequence::HelpContents);
    a.about = addCommand(help, "AboutVoltari", tr("&About Voltari..."), this,
                         &MainWindow::AboutVoltari_Click);
}

void MainWindow::buildToolbar()
{
    using SymbolIcons::Symbol;
    struct Button
    {
        const char *text;
        Symbol symbol;
    };
    // The order is part of the code: a button's number is its position here counted from 1, and it
    // is cast to ToolButton. An entry moved or inserted here must be matched in that enumeration,
    // or clicks and enabled states go to the wrong button.
    static constexpr Button buttons[] = {
        {"New", Symbol::New},     {"Open", Symbol::Open}, {"Save", Symbol::Save},
        {"Print", Symbol::Print}, {"Stop", Symbol::Stop}, {"Start", Symbol::Start},
        {"About", Symbol::About},
    };
    m_toolbar = new QToolBar(m_client);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(22, 22));
    m_layout->setWidget(MainLayout::Toolbar, m_toolbar);
    // The wait text and the progress bar lie along the toolbar's row. With the toolbar at the
    // bottom of the stack they stay visible where they overlap it.
    m_toolbar->lower();
    int index = 1;
    for (const Button &b : buttons) {
        const auto which = ToolButton(index);
        auto *button = new QToolButton(m_toolbar);
        button->setObjectName(QStringLiteral("Toolbar1Button%1").arg(index));
        button->setIcon(SymbolIcons::icon(b.symbol));
        button->setToolTip(tr(b.text));
        button->setAccessibleName(tr(b.text));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // Stop and Start show the acquisition state by staying pressed.
        button->setCheckable(which == ToolButton::Stop || which == ToolButton::Start);
        // The number is captured by value, since `index` moves on with the loop and is gone when a
        // click arrives.
        connect(button, &QToolButton::clicked, this,
                [this, index] { Toolbar1_ButtonClick(index); });
        m_toolbar->addWidget(button);
        if (which == ToolButton::Print || which == ToolButton::Start)
            m_toolbar->addSeparator();
        m_buttons << button;
        ++index;
    }
}

// m_host is made in either case, because printing is built on it. m_chart stays null when the
// control cannot be loaded, and the code that draws or clears tests for that.
void MainWindow::createChart(const QStringList &controlPaths)
{
    m_host = std::make_unique<ComponentModel::ControlHost>();
    if (!controlPaths.isEmpty())
        m_host->setControlPaths(controlPaths);
    m_chart = m_host->createControl(TrendInterface::Clsid, m_client);
    if (!m_chart) {
        // The window still works without its chart; it says why the chart
        // is missing where the chart would be, and once it is shown.
        const QString why = m_host->errorString();
        qCWarning(lcWindow) << "no chart control:" << why;
        auto *label = new QLabel(tr("The trend chart is not available.\n\n%1").arg(why), m_client);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        m_layout->setWidget(MainLayout::Chart, label);
        m_chartPlaceholder = label;
        QTimer::singleShot(0, this, [this, why] {
            m_prompter->message(title(), tr("The trend chart could not be loaded.\n\n%1").arg(why),
                                Prompter::Icon::Warning, Prompter::Buttons::Ok);
        });
    } else {
        m_chart->widget()->setObjectName(QStringLiteral("Trend"));
        m_layout->setWidget(MainLayout::Chart, m_chart->widget());
        m_chart->loadProperties(trendChartDesign());
        // The function runs for each event of the chart, but Paint alone has an effect. Plotting
        // can itself make the chart raise events, and the m_plotting flag in plotWindow() keeps
        // that from going round in a circle.
        m_chartEvents = std::make_unique<ComponentModel::FunctionEventSink>(
            [this](ComponentModel::DispId event, QVariantList &) {
                // The chart has just been repainted and cleared: draw the
                // trace again.
                if (event == TrendInterface::Event::Paint)
                    plotWindow();
                return ComponentModel::S_OK;
            });
        // The chart gets a bare pointer and the window keeps the sink, so the destructor has to
        // take the pointer back before the sink goes. It is attached after the design properties
        // are loaded, so events raised by loading do not start a plot.
        m_chart->setEventSink(m_chartEvents.get());
    }

    // The unit box sits over the chart's top left corner.
    m_trendUnit = new QLineEdit(m_client);
    m_trendUnit->setObjectName(QStringLiteral("TrendUnit"));
    m_layout->setWidget(MainLayout::TrendUnit, m_trendUnit);
    m_trendUnit->setReadOnly(true);
    m_trendUnit->setFocusPolicy(Qt::NoFocus);
    m_trendUnit->setAlignment(Qt::AlignCenter);
    // It shares the chart's area, and without this a chart stacked above it would cover it.
    m_trendUnit->raise();
}

// Gives the first meter and the window their starting state. Scanning and port number are set on
// the controller before updateState() reads it, and the chart is cleared before the log.
void MainWindow::Form_Load()
{
    // The file commands start untitled and clean; acquisition idle,
    // scanning from COM1.
    m_acquisition->setAutoScan(true);
    m_acquisition->setPortNumber(1);
    setWindowTitle(m_session->caption());

    m_traceColour = DefaultTraceColour;
    if (m_chart)
        putProperty(*m_chart, Id::FrameBackColor, oleColour(palette().color(QPalette::Window)));
    clearChart();
    m_session->clear();
    updateState();
}

// Wipes the trace and puts both time labels back to zero, as the wipe alone is not relied on for
// the labels. Does nothing when the chart control is missing.
void MainWindow::clearChart()
{
    if (!m_chart)
        return;
    callMethod(*m_chart, Id::Cls);
    callMethod(*m_chart, Id::DisplayTime, {QStringLiteral("00:00:00"), QStringLiteral("00:00:00")});
}

void MainWindow::plotWindow()
{
    // A plot made directly also settles one that is queued: the queued call finds the flag down
    // and returns. The flag is lowered even when there is no chart, otherwise schedulePlot() would
    // take a plot as pending and never queue another.
    m_plotQueued = false;
    if (!m_chart || m_plotting)
        return;
    // Drawing can make the chart raise Paint, whose handler calls this method again. The flag
    // turns such a nested call away until the present plot is done.
    m_plotting = true;
    // The unit text goes both ways: PlotTrend() gets what the box shows now, and what it leaves in
    // m_unitText goes back into the box afterwards.
    m_unitText = m_trendUnit->text();
    const MeterAlarm &alarm = m_meter->alarm();
    PlotTrend(*m_chart, m_unitText, m_session->log(), m_session->windowStart(),
              m_session->windowEnd(), m_traceColour,
              [&alarm](const ReadingRecord &r) { return alarm.isOutside(r); });
    m_trendUnit->setText(m_unitText);
    m_plotting = false;
    emit plotted();
}

// Raises the flag and queues one call, however many requests come before the event loop gets to
// it: five readings in one burst call this five times, the first queues the work and the other
// four return at once.
void MainWindow::schedulePlot()
{
    if (std::exchange(m_plotQueued, true))
        return;
    // A queued call runs before the repaint the readings asked for, which
    // waits behind it: the panel, the grid and the chart reach the screen
    // in one paint.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct plotWindow() may have drawn in the meantime, with the same data this call
            // would use, so nothing is left to do.
            if (!std::exchange(m_plotQueued, false))
                return;
            if (std::exchange(m_scrollPending, false))
                m_gridView->scrollToBottom();
            plotWindow();
        },
        Qt::QueuedConnection);
}

// While readings are taken the trend follows the newest ones, so a moved bar is ignored. When idle
// the value is passed on as the start of the wanted window.
void MainWindow::HScroll1_Change(int value)
{
    if (!m_meter->isRunning())
        m_session->scrollTrend(value);
}

// Buttons are numbered from 1 and the list from 0. A number outside the list gives null, and
// updateState() uses the result without a test, so buildToolbar() has to come before the first
// updateState().
QToolButton *MainWindow::toolButton(ToolButton button) const
{
    return m_buttons.value(int(button) - 1);
}

void MainWindow::Toolbar1_ButtonClick(int index)
{
    // The number comes from the loop in buildToolbar(). Each case calls the menu command's own
    // handler, so a button and its menu item do the same.
    switch (ToolButton(index)) {
    case ToolButton::New:
        New_Click();
        break;
    case ToolButton::Open:
        Open_Click();
        break;
    case ToolButton::Save:
        Save_Click();
        break;
    case ToolButton::Print:
        Print_Click();
        break;
    case ToolButton::Stop:
        Stop_Click();
        break;
    case ToolButton::Start:
        Start_Click();
        break;
    case ToolButton::About:
        AboutVoltari_Click();
        break;
    }
    // Clicking never changes the pressed state by itself: the state does.
    updateState();
}

// Can be called at any time and as often as wanted: it takes nothing from the event that led to it
// and reads the shown session afresh. A handler that changes a run, a log or a link text calls it
// afterwards rather than touching single controls.
void MainWindow::updateState()
{
    const bool acquiring = m_meter->isRunning();
    const LogSession::Busy busy = m_session->busy();
    // Idle asks for two things, no acquisition and no work on the log, while `free` further down
    // asks for the second alone. During acquisition with nothing else going on, New and Save are
    // therefore off, but Start stays enabled and shows as pressed.
    const bool idle = !acquiring && busy == LogSession::Busy::None;

    toolButton(ToolButton::Stop)->setChecked(!acquiring);
    toolButton(ToolButton::Start)->setChecked(acquiring);

    // What changes or reads the log waits for acquisition, an opened log's
    // listing and an export to end.
    const MenuActions &a = m_actions;
    for (QAction *action : {a.setPort, a.newLog, a.open, a.save, a.saveAs, a.exportLog,
                            a.exportSummary, a.printGraph, a.printList})
        action->setEnabled(idle);
    for (ToolButton b : {ToolButton::New, ToolButton::Open, ToolButton::Save, ToolButton::Print})
        toolButton(b)->setEnabled(idle);
    // showReading() reads this enabled state as its own test for idle, so the bar must not be
    // enabled or disabled for another reason.
    m_hScroll->setEnabled(idle);
    // The first meter stays; another goes only while its log is free.
    if (m_removeMeter)
        m_removeMeter->setEnabled(meterIndex() > 0 && busy == LogSession::Busy::None);
    const bool free = busy == LogSession::Busy::None;
    for (QAction *action : {a.start, a.print})
        action->setEnabled(free);
    toolButton(ToolButton::Start)->setEnabled(free);
    // A followed meter has no port, and never publishes.
    a.setPort->setEnabled(idle && !m_meter->isFollowed());
    // These run after the loops above on purpose: Set Port has just been switched by the idle
    // rule, and the line before this one narrows that for a followed meter.
    a.publish->setEnabled(!m_meter->isFollowed());
    a.conditions->setEnabled(!m_meter->isFollowed());

    // The hint and the link text belong to a search. When it is over, because a meter was found or
    // the run was stopped, both go, except that a lost port keeps its text until it returns.
    if (m_acquisition->state() != AcquisitionController::State::Searching) {
        m_meterHint->hide();
        if (!m_acquisition->isPortLost())
            m_linkText.clear();
    }
    // The first text that applies wins: work on the log, then the link, then a followed meter's
    // broker, then the run's own text, and last the journal failure. With a failed journal and a
    // lost port the port's text shows, and the journal's comes back when the port does.
    QString wait;
    if (busy == LogSession::Busy::Replaying)
        wait = tr("Opening the file,Please wait");
    else if (busy == LogSession::Busy::Exporting)
        wait = tr("Exporting file, please wait");
    else if (!m_linkText.isEmpty())
        wait = m_linkText;
    else if (m_meter->state() == MeterSession::State::Offline)
        wait = tr("Meter %1 is offline - waiting for its publisher").arg(m_meter->name());
    else if (m_meter->state() == MeterSession::State::Connecting)
        wait = tr("Connecting to the broker for meter %1...").arg(m_meter->name());
    else if (!m_meter->runText().isEmpty())
        wait = m_meter->runText();
    else
        wait = m_journalText;
    m_waitText->setStatus(wait);
    m_waitText->setVisible(!wait.isEmpty());
}

void MainWindow::showProgress(int maximum)
{
    // The range comes before the value because QProgressBar ignores a value outside its present
    // range.
    m_progress->setRange(0, maximum);
    m_progress->setValue(0);
    m_progress->show();
}

void MainWindow::hideProgress()
{
    m_progress->hide();
    // Back to a range that is not 0 to 0, for the reason given where the bar is made.
    m_progress->setRange(0, 1);
}

// Nothing is started unless the session is ready for readings. Lowering the hint flag here gives
// each Start its own single chance to show the hint about a silent meter.
void MainWindow::Start_Click()
{
    if (!m_session->readyForReadings())
        return;
    m_meterHintGiven = false;
    m_meter->start();
    updateState();
}

void MainWindow::Stop_Click()
{
    m_meter->stop();
    updateState();
}

// Meters that run already are passed over, so that their run is not begun a second time.
void MainWindow::StartAll_Click()
{
    for (const auto &meter : m_meters)
        if (!meter->isRunning())
            meter->start();
    updateState();
}

void MainWindow::StopAll_Click()
{
    for (const auto &meter : m_meters)
        meter->stop();
    updateState();
}

// The position is searched for each time instead of being stored, since removing a meter shifts
// the ones after it. A session not in the list gives -1, which chooseMeter() and removeMeter()
// ignore.
int MainWindow::meterIndex() const
{
    for (std::size_t i = 0; i < m_meters.size(); ++i)
        if (m_meters[i].get() == m_meter)
            return int(i);
    return -1;
}

void MainWindow::buildMeterList()
{
    // The model is built on m_meters itself, not on a copy. It does not notice changes to the
    // list, so each added or removed meter must be followed by reset().
    m_meterModel = new MeterListModel(m_meters, this);
    m_meterDock = new QDockWidget(tr("Meters"), this);
    m_meterDock->setObjectName(QStringLiteral("MetersDock"));
    m_meterDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto *panel = new QWidget(m_meterDock);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    m_meterList = new QTableView(panel);
    m_meterList->setObjectName(QStringLiteral("MeterList"));
    m_meterList->setModel(m_meterModel);
    m_meterList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_meterList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_meterList->verticalHeader()->hide();
    m_meterList->horizontalHeader()->setStretchLastSection(true);
    m_meterList->setAlternatingRowColors(true);
    m_meterList->setWordWrap(false);
    // Compact rows, and room for three meters without scrolling.
    const int rowHeight = m_meterList->fontMetrics().height() + 6;
    m_meterList->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_meterList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The height that is not rows: the header and the frame above and below. With a header of 24,
    // a frame of 1 and rows of 20 pixels this is 26, so the list is at least 86 high for three
    // meters and at most 186 for eight.
    const int listFrame
        = m_meterList->horizontalHeader()->sizeHint().height() + 2 * m_meterList->frameWidth();
    m_meterList->setMinimumHeight(listFrame + 3 * rowHeight);
    // A list longer than eight meters scrolls; the panel, the grid and the
    // chart keep their room.
    m_meterList->setMaximumHeight(listFrame + 8 * rowHeight);
    m_meterList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const QFontMetrics metrics = m_meterList->fontMetrics();
    m_meterList->setColumnWidth(MeterListModel::Name,
                                metrics.horizontalAdvance(QStringLiteral("bench3-A50285BI")) + 16);
    m_meterList->setColumnWidth(MeterListModel::Port,
                                metrics.horizontalAdvance(QStringLiteral("COM16 (/dev/ttyUSB10)"))
                                    + 16);
    layout->addWidget(m_meterList, 1);
    auto *buttons = new QHBoxLayout;
    auto addButton = [&](const char *name, const QString &text, void (MainWindow::*slot)()) {
        auto *button = new QPushButton(text, panel);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
        return button;
    };
    addButton("AddMeterButton", tr("&Add..."), &MainWindow::AddMeter_Click);
    m_removeMeter = addButton("RemoveMeterButton", tr("&Remove"), &MainWindow::RemoveMeter_Click);
    m_removeMeter->setToolTip(tr("Removes the meter shown; the first meter stays."));
    addButton("StartAllButton", tr("Start A&ll"), &MainWindow::StartAll_Click);
    addButton("StopAllButton", tr("St&op All"), &MainWindow::StopAll_Click);
    addButton("SaveAllButton", tr("Sa&ve All..."), &MainWindow::SaveAll_Click);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_meterDock->setWidget(panel);
    addDockWidget(Qt::BottomDockWidgetArea, m_meterDock);
    // With one meter the list says nothing new. addMeterSession() shows it with the second meter
    // and removeMeter() hides it when one is left.
    m_meterDock->hide();
    // Handles rows chosen by the user or the keyboard. The comparison leaves out the row already
    // shown, and chooseMeter() blocks the selection model while it marks a row, so the two do not
    // call each other in turn.
    connect(m_meterList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && current.row() != meterIndex())
                    chooseMeter(current.row());
            });
}

// A port number of 0 or less asks for a scan. With 0 the meter scans, starting at port 1; with 3
// it stays on port 3, and publishing is told which device and adapter that is. The session is
// owned by m_meters, and the returned pointer is good until the meter is removed.
MeterSession *MainWindow::addMeter(int portNumber)
{
    auto session = std::make_unique<MeterSession>(*m_prompter, m_meterOptions);
    MeterSession *meter = session.get();
    // The table of the shown meter's link is used, not the one from the options, because it may
    // have changed since the start, as startDemo() does.
    meter->link().setPorts(m_comm->ports());
    AcquisitionController &acquisition = meter->acquisition();
    acquisition.setAutoScan(portNumber <= 0);
    acquisition.setPortNumber(std::max(portNumber, 1));
    if (portNumber > 0) {
        const PortTable &ports = meter->link().ports();
        meter->publishing().setMeter(portNumber, ports.device(portNumber),
                                     ports.adapterId(portNumber));
    }
    // The session must be in the list before addMeterSession() runs, which takes the last entry as
    // the new meter.
    m_meters.push_back(std::move(session));
    return addMeterSession(meter);
}

// A meter that is followed already is brought to the front instead of being added twice. Only
// followed meters are compared, so a local meter of the same name does not stand in the way.
MeterSession *MainWindow::followMeter(const QString &name, const BrokerConnection &connection)
{
    for (std::size_t i = 0; i < m_meters.size(); ++i)
        if (m_meters[i]->isFollowed() && m_meters[i]->name() == name) {
            chooseMeter(int(i));
            return m_meters[i].get();
        }
    MeterSession::Options options = m_meterOptions;
    MeterFollower::Settings follow;
    follow.connection = connection;
    // A client id of its own per window and meter: two windows following
    // one meter never take each other's session.
    follow.connection.clientId = QStringLiteral("voltari-window-%1-%2").arg(name, m_windowKey);
    follow.meter = name;
    options.follow = follow;
    m_meters.push_back(std::make_unique<MeterSession>(*m_prompter, options));
    return addMeterSession(m_meters.back().get());
}

// Expects the session to be the last entry of m_meters. It is connected before publishing is
// switched on, so that a password request or a failure raised by setOn() is heard.
MeterSession *MainWindow::addMeterSession(MeterSession *meter)
{
    connectMeter(meter);
    // Publishing is the window's: a meter added while it is on publishes
    // too, unless it is followed from the broker.
    if (!meter->isFollowed() && publishingPreferred().isOn())
        meter->publishing().setOn(true);
    // History overlays the meters on one time axis.
    m_history->renameMeter(0, m_meters.front()->name());
    m_historyIds.insert(meter,
                        m_history->addMeter(meter->name(), meter->log().grid(), meter->log().log(),
                                            &meter->alarm()));
    // The list must know its new row before chooseMeter() below can select it.
    m_meterModel->reset();
    if (m_meterDock->isHidden()) {
        // The list takes room of its own: the window grows by it rather
        // than squeezing the panel, grid and chart.
        m_meterDock->show();
        if (!isMaximized() && !isFullScreen())
            resize(width(), height() + m_meterDock->minimumSizeHint().height());
    }
    // Choosing comes last, when History and the list know the meter. It also renews the caption,
    // which names the meter from the second one on.
    chooseMeter(int(m_meters.size()) - 1);
    return meter;
}

// Taken apart in a fixed order. The meter is shown while its readings are asked about, then
// stopped and shut down. Another meter is chosen before the session is destroyed, since m_meter
// and its shortcuts are plain pointers into it. History lets go of the meter's grid and log before
// they disappear.
void MainWindow::removeMeter(int index)
{
    // The first meter stays: the window and History are built on it.
    if (index < 1 || std::size_t(index) >= m_meters.size())
        return;
    MeterSession *meter = m_meters[std::size_t(index)].get();
    // Not while its log is read or exported: closing it would wait for
    // the export and then close the window.
    if (meter->log().busy() != LogSession::Busy::None)
        return;
    if (meter != m_meter)
        chooseMeter(index);
    // Its unsaved readings are asked about as closing asks.
    if (!m_session->mayClose())
        return;
    meter->stop();
    m_session->shutDown();
    // The index is at least 1 here, so the neighbour before it exists. This also rejects an open
    // limits dialog, which holds a reference to the alarm of the meter about to go.
    chooseMeter(index - 1);
    // What the session itself signals while it is being destroyed must not call handlers that
    // still use its pointer.
    disconnect(meter, nullptr, this, nullptr);
    m_history->removeMeter(m_historyIds.take(meter));
    m_meters.erase(m_meters.begin() + index);
    m_meterModel->reset();
    m_meterDock->setVisible(m_meters.size() > 1);
    // The same meter is chosen again because reset() took the selection out of the list and the
    // caption may have to drop the meter's name.
    chooseMeter(meterIndex());
}

// Works in three passes: folder names for all meters, then a count of readings and existing files,
// then the writing. The question about replacing thus covers the whole lot, and nothing is written
// before it is answered.
void MainWindow::SaveAll_Click()
{
    Prompter::FileRequest request;
    request.mode = Prompter::FileRequest::Folder;
    request.title = tr("Save All Meters");
    request.directory = DialogFolder::documents();
    const std::optional<QString> folder = m_prompter->fileName(request);
    if (!folder)
        return;
    // A name that cannot be a folder's (typed before names were checked)
    // falls back to the meter's place in the list; two meters of one name
    // (or of names that differ in case only, one folder on some disks)
    // would write one file, so a later one gets its place added.
    QStringList folders;
    for (std::size_t i = 0; i < m_meters.size(); ++i) {
        QString name = m_meters[i]->name();
        if (!MeterName::isValid(name))
            name = QStringLiteral("meter-%1").arg(i + 1);
        // A loop, because a name with its place added may be taken as well. For the names "a-3",
        // "a" and "a", the third becomes "a-3", which the first has, and then "a-3-3".
        while (folders.contains(name, Qt::CaseInsensitive))
            name += QStringLiteral("-%1").arg(i + 1);
        // Meters without readings get an entry too. The list has to run parallel to m_meters,
        // because folderName() looks a meter's folder up by its index.
        folders << name;
    }
    auto folderName = [&folders](std::size_t i) { return folders[qsizetype(i)]; };
    int existing = 0;
    qint64 readings = 0;
    int meters = 0;
    for (std::size_t i = 0; i < m_meters.size(); ++i) {
        const std::span<const ReadingRecord> records = m_meters[i]->log().log().records();
        if (records.empty())
            continue;
        ++meters;
        readings += qint64(records.size());
        // Counts for the question only. The folder and records are the same as those handed to
        // DayFiles::write() below, so both passes speak of the same days.
        for (const QString &path : DayFiles::paths(*folder, folderName(i), records))
            existing += QFileInfo::exists(path) ? 1 : 0;
    }
    const QString shown = QDir::toNativeSeparators(*folder);
    if (meters == 0) {
        m_prompter->message(title(), tr("No meter has readings to save."),
                            Prompter::Icon::Information, Prompter::Buttons::Ok);
        return;
    }
    // In the plural text the inner arg() uses up %1 for the number, and the outer one then fills
    // the lowest marker left, which is %2. The singular text has only %1, so there the outer call
    // puts the folder in its place.
    if (existing > 0
        && m_prompter->message(title(),
                               (existing == 1
                                    ? tr("1 file of these meters already exists in %1. Replace it?")
                                    : tr("%1 files of these meters already exist in %2. Replace "
                                         "them?")
                                          .arg(existing))
                                   .arg(shown),
                               Prompter::Icon::Question, Prompter::Buttons::YesNo)
            != Prompter::Answer::Yes)
        return;
    for (std::size_t i = 0; i < m_meters.size(); ++i) {
        const std::span<const ReadingRecord> records = m_meters[i]->log().log().records();
        if (records.empty())
            continue;
        // The first failure ends the saving. Files of the meters before it are already written and
        // stay, and the closing message with the totals is not shown.
        if (const LogFileStatus status = DayFiles::write(*folder, folderName(i), records);
            !status.ok) {
            m_prompter->message(title(),
                                tr("The readings of meter \"%1\" could not be saved in %2: %3")
                                    .arg(m_meters[i]->name(), shown, status.error),
                                Prompter::Icon::Warning, Prompter::Buttons::Ok);
            return;
        }
    }
    m_prompter->message(title(),
                        tr("%1 of %2 saved in %3, a folder for each meter and a file for each "
                           "day.")
                            .arg(readings == 1 ? tr("1 reading") : tr("%1 readings").arg(readings),
                                 meters == 1 ? tr("1 meter") : tr("%1 meters").arg(meters), shown),
                        Prompter::Icon::Information, Prompter::Buttons::Ok);
}

void MainWindow::RemoveMeter_Click()
{
    removeMeter(meterIndex());
}

void MainWindow::AddMeter_Click()
{
    // The port dialog of a meter still to be: its port, or a search of the
    // ports no other meter has.
    SerialComponent probe(m_comm->ports());
    PortDialog dialog(probe, true, 1, this);
    dialog.setWindowTitle(tr("Add Meter"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A scan is passed on as 0, which addMeter() tells apart from a port number.
    addMeter(dialog.autoScan() ? 0 : dialog.portNumber());
}

// The one place that changes the shown meter. An index outside the list, such as the -1 of
// meterIndex(), is ignored. For the meter already shown the rewiring is skipped, and the
// selection, caption, label and controls are renewed, which removeMeter() makes use of.
void MainWindow::chooseMeter(int index)
{
    if (index < 0 || std::size_t(index) >= m_meters.size())
        return;
    MeterSession *next = m_meters[std::size_t(index)].get();
    if (next != m_meter) {
        // The window's own wiring goes to the meter shown; what every
        // meter reports (connectMeter) stays.
        QObject *old = std::exchange(m_view, new QObject(this));
        // Cut at once, while the shortcuts still point to the old meter. The old context object is
        // deleted later, from the event loop, and until then its connections would bring the old
        // meter's readings into the new meter's panel.
        for (QObject *part :
             std::initializer_list<QObject *> {m_session, m_acquisition, m_publishing})
            disconnect(part, nullptr, old, nullptr);
        old->deleteLater();
        // The five pointers move together and before the connect calls, which read them. Leaving
        // one behind would mix two meters in the window.
        m_meter = next;
        m_session = &next->log();
        m_publishing = &next->publishing();
        m_comm = &next->link();
        m_acquisition = &next->acquisition();
        connectSession();
        connectAcquisition();
        connectPublishing();
        // The specified views show the chosen meter's log.
        m_gridView->setModel(&m_session->grid());
        m_panel->showState(m_session->panel());
        // The new connections tell of later changes only, so the present status, the check mark,
        // the bar and the glass are taken over by hand.
        m_brokerIndicator->setStatus(m_publishing->status());
        m_actions.publish->setChecked(m_publishing->isOn());
        statusBar()->setVisible(m_publishing->isOn());
        m_panel->setGlassAlarm(next->alarm().inAlarm());
        // Its limits are not the dialog's any more.
        if (m_limitsDialog)
            m_limitsDialog->reject();
        // A search or a lost port of the previous meter says nothing about this one; the next
        // signal from its own link fills the text again.
        m_linkText.clear();
        m_journalText = m_session->journal().hasFailed() ? tr("Unsaved readings are not journalled")
                                                         : QString();
        {
            const QSignalBlocker quiet(m_hScroll);
            const TrendWindow newest = newestWindow(m_session->log().count() - 1);
            // The range reaches at least to the meter's present window, so setValue() below is not
            // cut short: with a newest start of 40 and a window starting at 55 the maximum becomes
            // 55.
            m_hScroll->setMaximum(std::max(newest.scrollMax, m_session->windowStart()));
            m_hScroll->setValue(m_session->windowStart());
        }
        m_gridView->scrollToBottom();
        clearChart();
        plotWindow();
    }
    if (m_meterList) {
        // Selecting the row would otherwise come back through currentRowChanged.
        const QSignalBlocker quiet(m_meterList->selectionModel());
        m_meterList->selectRow(index);
    }
    showCaption();
    showPublishedMeter();
    updateState();
}

void MainWindow::showCaption()
{
    // With one meter the caption is the log's alone; with several it also
    // says whose log is shown.
    QString caption = m_session->caption();
    if (m_meters.size() > 1)
        caption += QStringLiteral(" - %1 (%2)")
                       .arg(m_meter->name(),
                            m_meter->isFollowed() ? tr("network")
                                                  : PortTable::comName(m_meter->portNumber()));
    setWindowTitle(caption);
}

// The record's index is also its row in the grid; an index the log does not have is ignored. The
// trend is placed so that the reading is in its middle, kept within the bar's range. With a window
// of 100 readings, record 230 asks for start 180, while record 20 would ask for -30 and gets 0.
void MainWindow::showReading(int recordIndex)
{
    if (!m_session->log().contains(recordIndex))
        return;
    const QModelIndex cell = m_session->grid().index(recordIndex, 1);
    m_gridView->setCurrentIndex(cell);
    m_gridView->scrollTo(cell, QAbstractItemView::PositionAtCenter);
    // The trend follows while idle; during acquisition it shows the newest readings.
    if (m_hScroll->isEnabled())
        m_hScroll->setValue(std::clamp(recordIndex - TrendWindowSize / 2, 0, m_hScroll->maximum()));
}

LimitsDialog *MainWindow::limitsDialog() const
{
    return m_limitsDialog;
}

// One dialog at a time: a second call brings the open one forward. open() returns at once, so the
// dialog outlives this call. It keeps a reference to the alarm of the meter shown now, which is
// why chooseMeter() rejects it before another meter takes over.
void MainWindow::Limits_Click()
{
    if (m_limitsDialog) {
        m_limitsDialog->raise();
        m_limitsDialog->activateWindow();
        return;
    }
    m_limitsDialog = new LimitsDialog(m_meter->alarm(), m_meter->name(), this);
    m_limitsDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_limitsDialog->open();
}

// Called for each meter, shown or not. A return to within the limits ends here without a sound.
// Whether it beeps is the setting of the meter concerned, while the notification depends on the
// window being inactive; the two do not depend on each other.
void MainWindow::alarmEvent(MeterSession *meter, const AlarmEvent &event)
{
    if (!event.isOutside())
        return;
    if (meter->alarm().soundOn())
        m_beeper();
    // Someone at the window sees the glass; anyone else needs telling.
    if (!isActiveWindow())
        m_notifier->notify(AlarmText::summary(meter->name(), event),
                           AlarmText::body(event, QLocale()));
}

void MainWindow::History_Click()
{
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

// The dialog starts from the shown meter's present choice, and a cancelled one changes nothing. A
// fixed port also names the meter for publishing. With a scan the port is not known yet, so
// publishing keeps what it has.
void MainWindow::SetPort_Click()
{
    PortDialog dialog(*m_comm, m_acquisition->autoScan(), m_acquisition->portNumber(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_acquisition->setAutoScan(dialog.autoScan());
    m_acquisition->setPortNumber(dialog.portNumber());
    if (!dialog.autoScan())
        choosePublishedMeter(dialog.portNumber());
}

void MainWindow::showPublishedMeter()
{
    // Which meter the broker hears about, and on which port.
    const PublishPreferences &p = m_publishing->preferences();
    m_meterLabel->setText(
        tr("Meter: %1 (%2)").arg(p.effectiveMeterName(), PortTable::comName(p.port)));
}

void MainWindow::choosePublishedMeter(int portNumber)
{
    const PortTable &ports = m_comm->ports();
    m_publishing->setMeter(portNumber, ports.device(portNumber), ports.adapterId(portNumber));
}

// Returns whether readings were recovered, which decides in main() whether a named file is opened.
// With a fixed port table a test goes along: it holds for a journal that names no device and for
// one whose device is in the table. The table is captured as a copy.
bool MainWindow::recoverJournal()
{
    const PortTable ports = m_comm->ports();
    if (ports.followsSource())
        return m_session->recoverJournal();
    return m_session->recoverJournal([ports](const JournalMeter &meter) {
        return meter.device.isEmpty() || ports.portNumberOf(meter.device) > 0;
    });
}

void MainWindow::Conditions_Click()
{
    // The dialog is answered after this function has returned, and the meter may be gone by then.
    // The guarded pointer is null in that case, and the answer is dropped.
    const QPointer<MeterSession> meter = m_meter;
    auto *dialog
        = new ConditionsDialog(ConditionFields::of(meter->conditions()), meter->name(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // They take effect with the meter's next Start.
    connect(dialog, &QDialog::accepted, this, [this, dialog, meter] {
        if (meter)
            meter->setConditions(dialog->conditions());
        updateState();
    });
    dialog->open();
}

void MainWindow::Options_Click()
{
    showSettings(false);
}

// With thenPublish the page insists on an address, and accepting the dialog goes on to publish. If
// the settings are still not usable, PublishReadings_Click() opens them again at the new problem,
// until they are right or the dialog is cancelled.
void MainWindow::showSettings(bool thenPublish, const PublishPreferences::Problem &problem)
{
    auto *dialog = new SettingsDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *page = new PublishingPage(publishingPreferred().preferences(), *m_prompter, dialog);
    page->setNeedsAddress(thenPublish);
    dialog->addPage(page);
    if (!problem.isEmpty())
        dialog->showProblem(page, problem.message, page->field(problem.field));
    connect(dialog, &QDialog::accepted, this, [this, page, thenPublish] {
        const PublishPreferences chosen = page->preferences();
        PublishingSession &shown = publishingPreferred();
        shown.apply(chosen, page->password());
        // The broker is every meter's; the name only the one shown. A
        // followed meter publishes nothing.
        for (const auto &meter : m_meters) {
            if (&meter->publishing() == &shown || meter->isFollowed())
                continue;
            // Everything is shared except the name. If the dialog was accepted with the name
            // "bench" while another meter is called "roof", that meter gets the same broker and
            // password and is still published as "roof".
            PublishPreferences own = chosen;
            own.meterName = meter->publishing().preferences().meterName;
            meter->publishing().apply(own, page->password());
        }
        // Comes after the loop, so that each meter has the new broker before any of them is
        // switched on.
        if (thenPublish)
            PublishReadings_Click(true);
    });
    dialog->open();
}

// The preferred session goes first and the others copy what it became, not what was asked for: if
// it could not be switched on, they stay off too. The check mark is set from the shown session at
// the end, because the click has already flipped it.
void MainWindow::PublishReadings_Click(bool on)
{
    PublishingSession &shown = publishingPreferred();
    // Publishing without a usable broker opens the settings at the problem.
    if (PublishPreferences::Problem problem; !shown.setOn(on, &problem))
        showSettings(true, problem);
    // The window's other meters follow the one shown; a followed meter
    // never publishes what it follows back to the broker.
    for (const auto &meter : m_meters)
        if (&meter->publishing() != &shown && !meter->isFollowed())
            meter->publishing().setOn(shown.isOn());
    m_actions.publish->setChecked(m_publishing->isOn());
}

// A followed meter does not publish, so the first meter speaks for the window then. That one
// always exists and is a local one, since the constructor makes it without anything to follow and
// removeMeter() refuses it.
PublishingSession &MainWindow::publishingPreferred() const
{
    return m_meter->isFollowed() ? m_meters.front()->publishing() : *m_publishing;
}

void MainWindow::NetworkMeters_Click()
{
    if (!m_networkMeters) {
        m_networkMeters = new NetworkMetersDialog(this);
        // Connected where the dialog is made, so opening it again does not add a second connection
        // and follow each meter twice.
        connect(m_networkMeters, &NetworkMetersDialog::followRequested, this,
                [this](const QStringList &names) {
                    withBroker([this, names](const BrokerConnection &connection) {
                        for (const QString &name : names)
                            followMeter(name, connection);
                    });
                });
    }
    // An existing connection is kept when the dialog is shown again. The broker may be reached
    // only after a password has been found or typed, so the dialog is shown without waiting, and
    // its pointer is tested again when the connection is known.
    if (m_networkMeters->list().connection() == NetworkMeterList::Connection::Idle)
        withBroker([this](const BrokerConnection &connection) {
            if (m_networkMeters)
                m_networkMeters->connectTo(connection);
        });
    m_networkMeters->show();
    m_networkMeters->raise();
    m_networkMeters->activateWindow();
}

// Calls `then` with a complete connection, at once or later. It is immediate when the account is
// empty or its password was typed in this run, and later when the keyring or the user has to
// answer. With an unusable address or a cancelled password dialog it is not called, so callers
// must not count on it.
void MainWindow::withBroker(const std::function<void(const BrokerConnection &)> &then)
{
    const PublishPreferences &p = publishingPreferred().preferences();
    BrokerAddress address;
    if (QString error; p.address.isEmpty() || !BrokerAddress::parse(p.address, address, error)) {
        m_prompter->message(
            title(),
            p.address.isEmpty()
                ? tr("No broker is named yet: give its address in Options.")
                : tr("The broker's address in Options is not usable: %1").arg(error),
            Prompter::Icon::Warning, Prompter::Buttons::Ok);
        return;
    }
    // The same broker, login and CA as publishing.
    const PublishSettings s = p.settings({}, {});
    BrokerConnection connection;
    connection.address = s.address;
    connection.caFile = s.caFile;
    connection.noPasswordHint = s.noPasswordHint;
    const QString account = p.account();
    if (account.isEmpty()) {
        then(connection);
        return;
    }
    // Holds copies of `then` and of the connection, because it may run long after this function
    // and its locals are gone.
    auto withPassword = [then, connection](const QByteArray &password) {
        BrokerConnection c = connection;
        c.password = password;
        then(c);
    };
    // The typed password counts for its own account; after a change of login in Options the
    // keyring is asked again.
    if (m_typedPassword && m_typedPassword->first == account) {
        withPassword(m_typedPassword->second);
        return;
    }
    // The keyring publishing uses; when it holds none, the user is asked.
    if (!m_keyring)
        m_keyring = new PasswordKeyring(this);
    // A context object for this one request. The keyring's signal is shared by all requests, so
    // the answer is matched by account, and deleting the object ends the connection; without that,
    // each later read would call old requests again.
    auto *waiting = new QObject(this);
    connect(m_keyring, &PasswordKeyring::readFinished, waiting,
            [this, waiting, account, withPassword](const QString &which,
                                                   const PasswordKeyring::Answer &answer) {
                if (which != account)
                    return;
                waiting->deleteLater();
                // Whatever else the keyring answers, not found or failed, leads to the same
                // dialog.
                if (answer.kind == PasswordKeyring::Answer::Kind::Found) {
                    withPassword(answer.password);
                    return;
                }
                QInputDialog *dialog
                    = passwordDialog(QStringLiteral("NetworkPasswordDialog"), account);
                connect(dialog, &QInputDialog::textValueSelected, this,
                        [this, account, withPassword](const QString &password) {
                            m_typedPassword.emplace(account, password.toUtf8());
                            withPassword(password.toUtf8());
                        });
                dialog->open();
            });
    // The read is started after the connection is made, so that its answer cannot be missed.
    m_keyring->read(account);
}

// The object name tells the two uses apart: askPassword() looks for an open dialog by name, and
// must not take the one of the network meters for its own. The caller connects the answer and
// opens the dialog, which deletes itself when closed.
QInputDialog *MainWindow::passwordDialog(const QString &name, const QString &account)
{
    auto *dialog = new QInputDialog(this);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("Broker Password"));
    dialog->setLabelText(
        tr("No system keyring holds the password for %1.\n\nPassword:").arg(account));
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(QLineEdit::Password);
    return dialog;
}

// Takes a password typed earlier in this run, or else asks once for all meters. A closed dialog
// can still be found among the children until its deferred deletion, so being visible is tested
// too; otherwise a new request could go unanswered.
void MainWindow::askPassword(const QString &account)
{
    // Answered already for another meter, in this run: held in memory, as
    // each meter's publishing holds it.
    if (m_typedPassword && m_typedPassword->first == account) {
        const QByteArray password = m_typedPassword->second;
        // The answer is given from the event loop, not from within the signal that asked for it,
        // so a session has finished asking before it receives the password.
        QTimer::singleShot(0, this, [this, account, password] {
            for (const auto &meter : m_meters)
                if (meter->publishing().preferences().account() == account)
                    meter->publishing().supplyPassword(password);
        });
        return;
    }
    // One question at a time answers every meter that waits for it.
    if (auto *open = findChild<QInputDialog *>(QStringLiteral("PasswordDialog"));
        open && open->isVisible())
        return;
    QInputDialog *dialog = passwordDialog(QStringLiteral("PasswordDialog"), account);
    connect(dialog, &QInputDialog::textValueSelected, this,
            [this, account](const QString &password) {
                // Kept before it is handed out, so a request that comes up while the meters are
                // being served finds it.
                m_typedPassword.emplace(account, password.toUtf8());
                for (const auto &meter : m_meters)
                    meter->publishing().supplyPassword(password.toUtf8());
            });
    // Cancelling is an answer as well: each meter receives an empty optional, so none goes on
    // waiting for a password.
    connect(dialog, &QDialog::rejected, this, [this] {
        for (const auto &meter : m_meters)
            meter->publishing().supplyPassword(std::nullopt);
    });
    dialog->open();
}

QString MainWindow::meterHintText()
{
    return tr("No meter has answered on any port yet; Voltari keeps looking. Check that the "
              "meter is connected by its cable and its data output is switched on, that your "
              "account may use serial ports (it must be in the \"dialout\" group), or choose "
              "the meter's port with SetPort.");
}

// Built when first asked for and kept afterwards, so a later call brings back the same window.
void MainWindow::Content_Click()
{
    if (!m_guide)
        m_guide = new UserGuide(this);
    m_guide->show();
    m_guide->raise();
    m_guide->activateWindow();
}

void MainWindow::AboutVoltari_Click()
{
    AboutDialog about(this);
    about.exec();
}

void MainWindow::New_Click()
{
    m_session->newLog();
}

void MainWindow::Open_Click()
{
    m_session->open();
}

void MainWindow::openFile(const QString &path)
{
    m_session->openFile(path);
}

void MainWindow::Save_Click()
{
    m_session->save();
}

void MainWindow::SaveAs_Click()
{
    m_session->saveAs();
}

void MainWindow::Export_Click()
{
    m_session->exportLog();
}

void MainWindow::ExportSummary_Click()
{
    if (m_session->busy() != LogSession::Busy::None)
        return;
    if (m_session->log().isEmpty()) {
        m_session->exportSummary(0, {}); // says "No data"
        return;
    }
    auto *dialog = new SummaryIntervalDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SummaryIntervalDialog::chosen, this, [this](qint64 intervalMs) {
        // Time outside limits is the shown meter's, against its own limits.
        const KindLimits limits = m_meter->alarm().limits();
        // The session is held here because another meter may be chosen while the export runs. The
        // progress dialog must follow and cancel the export it was made for, not that of whichever
        // meter is shown later.
        LogSession *session = m_session;
        // A long summary offers to stop; the dialog waits on nothing, so
        // the window goes on as before.
        auto *progress
            = new QProgressDialog(tr("Exporting the summary..."), tr("Cancel"), 0, 1, this);
        progress->setObjectName(QStringLiteral("SummaryProgress"));
        progress->setWindowModality(Qt::NonModal);
        progress->setMinimumDuration(500);
        // Without these two the dialog would reset and hide itself on reaching its maximum. It is
        // meant to stay until exportFinished deletes it.
        progress->setAutoReset(false);
        progress->setAutoClose(false);
        // QProgressDialog starts counting towards its appearance when it is made, and could come
        // up while a file name is still being chosen. This stops it; the value of 0 set when the
        // export starts begins the wait of 500 milliseconds anew.
        progress->reset();
        connect(progress, &QProgressDialog::canceled, session, &LogSession::cancelExport);
        const auto started
            = connect(session, &LogSession::exportStarted, progress, [progress](int total) {
                  // A total of 0 would turn the bar into the endless busy display, so the maximum
                  // is at least 1.
                  progress->setMaximum(std::max(total, 1));
                  progress->setValue(0);
              });
        connect(session, &LogSession::exportProgress, progress,
                [progress](int done) { progress->setValue(done); });
        connect(session, &LogSession::exportFinished, progress, &QObject::deleteLater);
        session->exportSummary(intervalMs, limits);
        // The start is of interest during the call above only. A later export by the same session
        // must not set this dialog's range again.
        disconnect(started);
        if (session->busy() != LogSession::Busy::Exporting)
            progress->deleteLater(); // the save dialog was cancelled, or nothing to do
    });
    dialog->open();
}

void MainWindow::Print_Click()
{
    m_print->Print(m_session->log(), m_session->grid(), m_session->fileName());
}

void MainWindow::PrintSetup_Click()
{
    m_print->PrintSetup();
}

void MainWindow::PrintList_Click()
{
    m_print->PrintList(m_session->log(), m_session->grid(), m_session->fileName());
}

void MainWindow::PrintGraph_Click()
{
    m_print->PrintGraph(m_session->log(), m_session->grid(), m_session->fileName());
}

void MainWindow::Exit_Click()
{
    close();
}

// Asks first and closes afterwards. On a refusal it returns false with no meter stopped, and the
// meter that was refused stays the one shown, so the user sees which log is meant.
bool MainWindow::Form_Unload()
{
    // Each meter with unsaved readings is shown and asked about in turn;
    // nothing is given up until every one of them may close. A meter that
    // had none may get some while another is asked about: it is asked too.
    const int shown = meterIndex();
    std::vector<bool> asked(m_meters.size(), false);
    // Goes round until a pass asks nothing. Say B alone has unsaved readings: the first pass asks
    // about B, the second finds that A got some meanwhile and asks about A, the third finds
    // nothing and ends. Each meter is asked once at most, so the rounds are limited. A single
    // meter is always put to mayClose().
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < m_meters.size(); ++i) {
            if (asked[i] || (m_meters.size() > 1 && !m_meters[i]->log().isModified()))
                continue;
            chooseMeter(int(i));
            if (!m_session->mayClose())
                return false;
            asked[i] = again = true;
        }
    }
    chooseMeter(shown);
    // What the broker has not taken stays in the outboxes; the user is told,
    // and nothing waits for the answer.
    std::uint64_t waiting = 0;
    // Counted before the meters are stopped, while the status still describes running publishers.
    // Meters with publishing off do not count.
    for (const auto &meter : m_meters) {
        if (meter->publishing().isOn())
            waiting += meter->publishing().status().waiting;
    }
    for (const auto &meter : m_meters) {
        // Stopped before its log is shut down, so that no new reading comes to a log that is
        // closing.
        meter->stop();
        meter->log().shutDown();
    }
    if (waiting > 0)
        m_prompter->notice(title(), PublishingSession::waitingAtQuitText(waiting));
    return true;
}

// May run several times for one closing: from the user, from a session that ended, and from the
// timer below. m_unloaded makes the questions and the shutdown happen once; later calls come
// straight to the test for broker sessions. Accepting the event is the last step in each case.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_unloaded) {
        if (!Form_Unload()) {
            event->ignore();
            return;
        }
        m_unloaded = true;
        if (m_remembersPlacement)
            QSettings().setValue(QLatin1String(PlacementKey), saveGeometry());
    }
    // A followed meter's broker session is ended before the program goes:
    // left, the broker would queue that meter's readings for good, for a
    // client id nobody uses again. A broker that does not answer holds the
    // close for a moment only. The window stays shown meanwhile: a hidden
    // window's close would not end the program.
    const bool ending = std::any_of(m_meters.cbegin(), m_meters.cend(),
                                    [](const auto &meter) { return meter->isEndingSession(); });
    if (ending && !m_endingWaitOver) {
        // Refused for now. If the broker answers after one second, sessionEnded closes again, no
        // session is left ending, and the event is accepted. If it does not, the timer does the
        // same after three seconds with m_endingWaitOver set. The window is disabled meanwhile, so
        // nothing new is started on meters that are already shut down.
        event->ignore();
        setEnabled(false);
        QTimer::singleShot(EndingSessionWaitMs, this, [this] {
            m_endingWaitOver = true;
            close();
        });
        return;
    }
    event->accept();
}

// Starts a simulated meter and puts its port among those of the first meter, where a scan can find
// it. If the simulator cannot start, the reason is logged and the program goes on without it.
// m_demo keeps the simulator alive as long as the window.
void MainWindow::startDemo()
{
    m_demo = std::make_unique<MeterSimulator>();
    QString error;
    if (!m_demo->start(QStringLiteral("steady"), false, QString(), &error)) {
        qCWarning(lcWindow) << "demo meter:" << error;
        m_demo.reset();
        return;
    }
    // The link's table is copied, extended and set back as a whole. Meters added later take their
    // table from the shown link, so they see the simulated port too.
    PortTable ports = m_comm->ports();
    ports.placeWithinReach(m_demo->portPath());
    m_comm->setPorts(ports);
}
