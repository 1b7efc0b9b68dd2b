#include "mainwindow.h"

#include "aboutdialog.h"
#include "cdlg.h"
#include "controlhost.h"
#include "displaypanel.h"
#include "exportit.h"
#include "historywindow.h"
#include "metersimulator.h"
#include "plottrend.h"
#include "portdialog.h"
#include "printcommands.h"
#include "propertybag.h"
#include "qtprompter.h"
#include "serialcomponent.h"
#include "showreading.h"
#include "symbolicons.h"
#include "trendinterface.h"
#include "twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <utility>

Q_LOGGING_CATEGORY(lcWindow, "voltari.ui.window", QtInfoMsg)

namespace {

namespace Id = TrendInterface::DispId;
using ComponentModel::callMethod;
using ComponentModel::putProperty;

// The OLE colour (0x00BBGGRR) of a colour.
std::uint32_t oleColour(const QColor &c)
{
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

// Records listed per pass of the event loop while an opened log is shown,
// at most: passes are also cut off after a few milliseconds.
constexpr int ReplaySlice = 20000;
constexpr int ReplayBudgetMs = 12;

} // namespace

MainWindow::MainWindow(const Options &options, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Voltari"));
    setWindowIcon(SymbolIcons::icon(SymbolIcons::Symbol::Application));

    if (options.prompter) {
        m_prompter = options.prompter;
    } else {
        m_ownPrompter = std::make_unique<QtPrompter>(this);
        m_prompter = m_ownPrompter.get();
    }

    m_comm = std::make_unique<SerialComponent>(options.ports);
    m_acquisition = std::make_unique<AcquisitionController>(m_comm.get());
    m_files = std::make_unique<FileCommands>(*m_prompter, static_cast<FileCommandsHost &>(*this),
                                             QCoreApplication::applicationDirPath(), title());

    buildWidgets();
    buildMenus();
    buildToolbar();
    createChart(options.controlPaths);
    m_print = std::make_unique<PrintCommands>(*m_prompter, *m_host, this);
    m_history = new HistoryWindow(m_grid, m_log, this);
    connect(m_history, &HistoryWindow::latestOutsideChanged, m_panel, &DisplayPanel::setGlassAlarm);

    m_plotTimer.setSingleShot(true);
    connect(&m_plotTimer, &QTimer::timeout, this, [this] {
        if (std::exchange(m_scrollPending, false))
            m_gridView->scrollToBottom();
        plotWindow();
    });
    connect(&m_replay, &QTimer::timeout, this, &MainWindow::replayStep);

    connect(m_acquisition.get(), &AcquisitionController::frameReceived, this,
            &MainWindow::receiveFrame);
    connect(m_acquisition.get(), &AcquisitionController::stateChanged, this,
            &MainWindow::onAcquisitionState);
    connect(m_acquisition.get(), &AcquisitionController::probing, this, [this](int port) {
        showWaitText(tr("Looking for the meter on %1...").arg(PortTable::comName(port)));
    });
    connect(m_acquisition.get(), &AcquisitionController::openFailed, this,
            [this](int port, const QString &device, const QString &error) {
                Stop_Click();
                const QString where = device.isEmpty()
                    ? PortTable::comName(port)
                    : QStringLiteral("%1 (%2)").arg(PortTable::comName(port), device);
                m_prompter->message(title(), tr("%1 could not be opened.\n\n%2").arg(where, error),
                                    Prompter::Icon::Warning, Prompter::Buttons::Ok);
            });
    connect(m_acquisition.get(), &AcquisitionController::portLost, this,
            [this](int port, const QString &) {
                showWaitText(
                    tr("%1 disconnected - waiting for it to return").arg(PortTable::comName(port)));
            });
    connect(m_acquisition.get(), &AcquisitionController::portRestored, this,
            [this] { hideWaitText(); });

    Form_Load();
    if (options.demo)
        startDemo();
}

MainWindow::~MainWindow()
{
    m_replay.stop();
    m_plotTimer.stop();
    if (m_chart)
        m_chart->setEventSink(nullptr);
}

QString MainWindow::title() const
{
    return QCoreApplication::applicationName();
}

void MainWindow::buildWidgets()
{
    m_client = new QWidget(this);
    m_client->setFixedSize(twips(12225), twips(8655));
    setCentralWidget(m_client);
    // Nothing is rearranged when the window changes size, so it does not.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_panel = new DisplayPanel(m_client);
    m_panel->setGeometry(twipRect(120, 600, 4455, 2250));

    m_gridView = new QTableView(m_client);
    m_gridView->setObjectName(QStringLiteral("MSFlexGrid"));
    m_gridView->setGeometry(twipRect(120, 3000, 4455, 5535));
    m_gridView->setModel(&m_grid);
    m_gridView->verticalHeader()->hide();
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
    const int longest[]
        = {0,
           0,
           0,
           0,
           0,
           metrics.horizontalAdvance(stamps.text(DayCount::fromTime(QTime(23, 58, 58)))),
           metrics.horizontalAdvance(stamps.text(DayCount::fromDate(QDate(2028, 12, 28))))};
    for (int c = 0; c < LogGridModel::ColumnCount; ++c)
        m_gridView->setColumnWidth(
            c, std::max(LogGridModel::columnWidthChars(c) * charWidth, longest[c]) + 8);

    m_hScroll = new QScrollBar(Qt::Horizontal, m_client);
    m_hScroll->setObjectName(QStringLiteral("HScroll1"));
    m_hScroll->setGeometry(twipRect(4680, 8280, 7455, 255));
    m_hScroll->setRange(0, 0);
    connect(m_hScroll, &QScrollBar::valueChanged, this, &MainWindow::HScroll1_Change);

    m_waitText = new QLineEdit(tr("Exporting file, please wait"), m_client);
    m_waitText->setObjectName(QStringLiteral("WaitText"));
    m_waitText->setGeometry(twipRect(3600, 120, 2775, 270));
    m_waitText->setReadOnly(true);
    m_waitText->setFocusPolicy(Qt::NoFocus);
    m_waitText->hide();

    m_progress = new QProgressBar(m_client);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setGeometry(twipRect(6480, 150, 5415, 260));
    m_progress->setRange(0, 1);
    m_progress->setTextVisible(false);
    m_progress->hide();
}

void MainWindow::buildMenus()
{
    struct Item
    {
        const char *name;
        const char *caption;
        void (MainWindow::*slot)();
        QKeySequence shortcut;
    };
    auto addMenu
        = [this](const char *name, const QString &caption, std::initializer_list<Item> items) {
              QMenu *menu = menuBar()->addMenu(caption);
              menu->setObjectName(QString::fromLatin1(name));
              for (const Item &item : items) {
                  QAction *action = nullptr;
                  if (QLatin1String(item.caption) == QLatin1String("-")) {
                      action = menu->addSeparator();
                  } else {
                      action = menu->addAction(tr(item.caption));
                      if (item.slot)
                          connect(action, &QAction::triggered, this, item.slot);
                      if (!item.shortcut.isEmpty())
                          action->setShortcut(item.shortcut);
                  }
                  action->setObjectName(QString::fromLatin1(item.name));
                  m_actions.insert(action->objectName(), action);
              }
          };
    addMenu("File", tr("&File"),
            {
                {"New", "&New", &MainWindow::New_Click, QKeySequence::New},
                {"Open", "&Open...", &MainWindow::Open_Click, QKeySequence::Open},
                {"A", "-", nullptr, {}},
                {"Save", "&Save", &MainWindow::Save_Click, QKeySequence::Save},
                {"SaveAs", "Save &As...", &MainWindow::SaveAs_Click, QKeySequence::SaveAs},
                {"d", "-", nullptr, {}},
                {"Export", "&Export...", &MainWindow::Export_Click, {}},
                {"b", "-", nullptr, {}},
                {"Print", "&Print...", &MainWindow::Print_Click, QKeySequence::Print},
                {"PrintSetup", "Print Set&up...", &MainWindow::PrintSetup_Click, {}},
                {"PrintList", "Print &List...", &MainWindow::PrintList_Click, {}},
                {"PrintGraph", "Print &Graph...", &MainWindow::PrintGraph_Click, {}},
                {"C", "-", nullptr, {}},
                {"Exit", "Ex&it", &MainWindow::Exit_Click, QKeySequence::Quit},
            });
    addMenu("Run", tr("&Run"),
            {
                {"Start", "&Start", &MainWindow::Start_Click, QKeySequence(Qt::Key_F5)},
                {"Stop", "&Stop", &MainWindow::Stop_Click, QKeySequence(Qt::SHIFT | Qt::Key_F5)},
            });
    addMenu("View", tr("&View"),
            {
                {"History", "&History...", &MainWindow::History_Click,
                 QKeySequence(Qt::CTRL | Qt::Key_H)},
            });
    addMenu("Set", tr("&SetPort"),
            {
                {"SetPort", "SetPort...", &MainWindow::SetPort_Click, {}},
                {"Option", "&Options...", nullptr, {}},
            });
    addMenu("Help", tr("&Help"),
            {
                {"Content", "&Content", nullptr, {}},
                {"AboutVoltari", "&About Voltari...", &MainWindow::AboutVoltari_Click, {}},
            });
}

void MainWindow::buildToolbar()
{
    using SymbolIcons::Symbol;
    struct Button
    {
        const char *text;
        Symbol symbol;
    };
    static constexpr Button buttons[] = {
        {"New", Symbol::New},     {"Open", Symbol::Open}, {"Save", Symbol::Save},
        {"Print", Symbol::Print}, {"Stop", Symbol::Stop}, {"Start", Symbol::Start},
        {"About", Symbol::About},
    };
    m_toolbar = new QToolBar(m_client);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(22, 22));
    m_toolbar->setGeometry(0, 0, m_client->width(), twips(570));
    m_toolbar->lower();
    int index = 1;
    for (const Button &b : buttons) {
        auto *button = new QToolButton(m_toolbar);
        button->setIcon(SymbolIcons::icon(b.symbol));
        button->setToolTip(tr(b.text));
        button->setAccessibleName(tr(b.text));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // Stop and Start show the acquisition state by staying pressed.
        button->setCheckable(index == 5 || index == 6);
        connect(button, &QToolButton::clicked, this,
                [this, index] { Toolbar1_ButtonClick(index); });
        m_toolbar->addWidget(button);
        if (index == 4 || index == 6)
            m_toolbar->addSeparator();
        m_buttons << button;
        ++index;
    }
}

QToolButton *MainWindow::toolButton(int index) const
{
    return index >= 1 && index <= m_buttons.size() ? m_buttons[index - 1] : nullptr;
}

QAction *MainWindow::menuAction(const QString &name) const
{
    return m_actions.value(name);
}

QWidget *MainWindow::chartWidget() const
{
    return m_chart ? m_chart->widget() : m_chartPlaceholder;
}

void MainWindow::createChart(const QStringList &controlPaths)
{
    m_host = std::make_unique<ComponentModel::ControlHost>();
    if (!controlPaths.isEmpty())
        m_host->setControlPaths(controlPaths);
    m_chart = m_host->createControl(TrendInterface::Clsid, m_client);
    const QRect where = twipRect(4680, 600, 7455, 7695);
    if (!m_chart) {
        // The window still works without its chart; it says why the chart
        // is missing where the chart would be, and once it is shown.
        const QString why = m_host->errorString();
        qCWarning(lcWindow) << "no chart control:" << why;
        auto *label = new QLabel(tr("The trend chart is not available.\n\n%1").arg(why), m_client);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        label->setGeometry(where);
        m_chartPlaceholder = label;
        QTimer::singleShot(0, this, [this, why] {
            m_prompter->message(title(), tr("The trend chart could not be loaded.\n\n%1").arg(why),
                                Prompter::Icon::Warning, Prompter::Buttons::Ok);
        });
    } else {
        m_chart->widget()->setObjectName(QStringLiteral("Trend"));
        m_chart->widget()->setGeometry(where);
        m_chart->loadProperties(trendChartDesign());
        m_chartEvents = std::make_unique<ComponentModel::FunctionEventSink>(
            [this](ComponentModel::DispId event, QVariantList &) {
                // The chart has just been repainted and cleared: draw the
                // trace again.
                if (event == TrendInterface::Event::Paint)
                    plotWindow();
                return ComponentModel::S_OK;
            });
        m_chart->setEventSink(m_chartEvents.get());
    }

    // The unit box sits over the chart's top left corner.
    m_trendUnit = new QLineEdit(m_client);
    m_trendUnit->setObjectName(QStringLiteral("TrendUnit"));
    m_trendUnit->setGeometry(twipRect(4800, 840, 615, 270));
    m_trendUnit->setReadOnly(true);
    m_trendUnit->setFocusPolicy(Qt::NoFocus);
    m_trendUnit->setAlignment(Qt::AlignCenter);
    m_trendUnit->raise();
}

void MainWindow::Form_Load()
{
    // The file commands start untitled and clean; acquisition idle,
    // scanning from COM1.
    m_acquiring = false;
    m_acquisition->setAutoScan(true);
    m_acquisition->setPortNumber(1);
    setCaption(m_files->caption());

    m_traceColour = DefaultTraceColour;
    if (m_chart) {
        callMethod(*m_chart, Id::Cls);
        putProperty(*m_chart, Id::FrameBackColor, oleColour(palette().color(QPalette::Window)));
        callMethod(*m_chart, Id::DisplayTime,
                   {QStringLiteral("00:00:00"), QStringLiteral("00:00:00")});
    }
    m_grid.reset();
    m_log.clear();
    m_windowStart = m_windowEnd = 0;

    // Stop shows pressed while nothing is being recorded.
    toolButton(5)->setChecked(true);
    toolButton(6)->setChecked(false);
}

void MainWindow::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void MainWindow::plotWindow()
{
    m_plotTimer.stop();
    if (!m_chart || m_plotting)
        return;
    m_plotting = true;
    m_unitText = m_trendUnit->text();
    PlotTrend(*m_chart, m_unitText, m_log, m_windowStart, m_windowEnd, m_traceColour);
    m_trendUnit->setText(m_unitText);
    m_plotting = false;
    emit plotted();
}

void MainWindow::schedulePlot()
{
    if (!m_plotTimer.isActive())
        m_plotTimer.start(0);
}

void MainWindow::receiveFrame(const Framer::Payload &payload)
{
    const int n
        = m_log.append(ReadingRecord::fromPayload(payload.data(), QDateTime::currentDateTime()));
    ShowReading(m_panelState, m_log.at(n));
    m_panel->showState(m_panelState);
    // The grid scrolls and the chart plots once for readings that arrive
    // together: each costs more than the readings themselves.
    m_scrollPending |= m_grid.AddGridRow(m_panelState, m_log.at(n));

    const TrendWindow w = newestWindow(n);
    m_windowStart = w.start;
    m_windowEnd = w.end;
    if (w.movesScrollBar) {
        m_hScroll->setMaximum(w.scrollMax);
        m_hScroll->setValue(w.scrollMax);
    }
    schedulePlot();
    m_files->readingAdded();
}

void MainWindow::HScroll1_Change(int value)
{
    if (m_acquiring)
        return;
    const TrendWindow w = scrolledWindow(value);
    m_windowStart = w.start;
    m_windowEnd = w.end;
    plotWindow();
}

void MainWindow::Toolbar1_ButtonClick(int index)
{
    switch (index) {
    case 1:
        New_Click();
        break;
    case 2:
        Open_Click();
        break;
    case 3:
        Save_Click();
        break;
    case 4:
        Print_Click();
        break;
    case 5:
        Stop_Click();
        break;
    case 6:
        Start_Click();
        break;
    case 7:
        AboutVoltari_Click();
        break;
    default:
        break;
    }
    // Clicking never changes the pressed state by itself: the commands do.
    toolButton(5)->setChecked(!m_acquiring);
    toolButton(6)->setChecked(m_acquiring);
}

void MainWindow::setCommandsEnabled(bool enabled)
{
    for (const char *name :
         {"SetPort", "New", "Open", "Save", "SaveAs", "Export", "PrintGraph", "PrintList"})
        m_actions.value(QString::fromLatin1(name))->setEnabled(enabled);
    for (int i = 1; i <= 4; ++i)
        toolButton(i)->setEnabled(enabled);
    m_hScroll->setEnabled(enabled);
}

void MainWindow::Start_Click()
{
    if (m_replay.isActive())
        return;
    toolButton(6)->setChecked(true);
    toolButton(5)->setChecked(false);
    setCommandsEnabled(false);
    m_acquiring = true;
    m_acquisition->start();
}

void MainWindow::Stop_Click()
{
    toolButton(5)->setChecked(true);
    toolButton(6)->setChecked(false);
    setCommandsEnabled(true);
    m_acquiring = false;
    m_acquisition->stop();
    hideWaitText();
}

void MainWindow::onAcquisitionState(AcquisitionController::State state)
{
    if (state == AcquisitionController::State::Acquiring)
        hideWaitText();
}

void MainWindow::showWaitText(const QString &text)
{
    m_waitText->setText(text);
    m_waitText->show();
}

void MainWindow::hideWaitText()
{
    m_waitText->hide();
}

void MainWindow::History_Click()
{
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

void MainWindow::SetPort_Click()
{
    PortDialog dialog(*m_comm, m_acquisition->autoScan(), m_acquisition->portNumber(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_acquisition->setAutoScan(dialog.autoScan());
    m_acquisition->setPortNumber(dialog.portNumber());
}

void MainWindow::AboutVoltari_Click()
{
    AboutDialog about(this);
    about.exec();
}

void MainWindow::New_Click()
{
    if (!m_replay.isActive())
        m_files->New_Click();
}

void MainWindow::Open_Click()
{
    if (!m_replay.isActive())
        m_files->Open_Click();
}

void MainWindow::openFile(const QString &path)
{
    m_files->openFile(path);
}

void MainWindow::Save_Click()
{
    if (!m_replay.isActive())
        m_files->Save_Click();
}

void MainWindow::SaveAs_Click()
{
    if (!m_replay.isActive())
        m_files->SaveAs_Click();
}

void MainWindow::Export_Click()
{
    if (m_log.isEmpty()) {
        m_prompter->message(title(), tr("No data"), Prompter::Icon::None, Prompter::Buttons::Ok);
        return;
    }
    CDLG dialogs([this](const SaveDialogRequest &request) -> std::optional<SaveDialogAnswer> {
        Prompter::FileRequest ask;
        ask.mode = Prompter::FileRequest::Save;
        ask.title = request.title;
        ask.directory = request.directory;
        ask.fileName = request.fileName;
        ask.filters = request.nameFilters;
        ask.filterIndex = request.filterIndex;
        ask.defaultSuffix = request.defaultSuffix;
        ask.confirmOverwrite = request.confirmOverwrite;
        int chosen = request.filterIndex;
        const std::optional<QString> path = m_prompter->fileName(ask, &chosen);
        if (!path)
            return std::nullopt;
        return SaveDialogAnswer {*path, std::max(chosen, 0)};
    });
    QString fileName, fileTitle;
    QString filter = QString::fromLatin1(ExportFilter);
    int filterIndex = 1;
    int flags = 0;
    dialogs.VBGetSaveFileName(fileName, fileTitle, true, filter, filterIndex, QDir::currentPath(),
                              tr("Export to:"), QStringLiteral("*.xls"), -1, flags);
    if (fileName.isEmpty())
        return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    showWaitText(tr("Exporting file, please wait"));
    m_progress->setRange(0, m_log.count());
    m_progress->setValue(0);
    m_progress->show();
    // The export runs to its end without the event loop, as it always has;
    // the progress bar is painted directly now and then so it still moves.
    QElapsedTimer sincePaint;
    sincePaint.start();
    const ExportStatus status = ExportIt(m_grid, fileName, [&](int done, int) {
        if (sincePaint.elapsed() < 50)
            return;
        sincePaint.restart();
        m_progress->setValue(done);
        m_progress->repaint();
    });
    m_progress->hide();
    m_progress->setRange(0, 1);
    hideWaitText();
    QApplication::restoreOverrideCursor();

    if (status.ok())
        m_prompter->message(tr("Done"), tr("Export to:") + fileName + tr(" complete."),
                            Prompter::Icon::Information, Prompter::Buttons::Ok);
    else if (status.code == ExportStatus::NoData)
        m_prompter->message(title(), tr("No data"), Prompter::Icon::None, Prompter::Buttons::Ok);
    else
        m_prompter->message(tr("Warning"), status.warningText(), Prompter::Icon::Critical,
                            Prompter::Buttons::Ok);
}

void MainWindow::Print_Click()
{
    m_print->Print(m_log, m_grid, m_files->LogFileName());
}

void MainWindow::PrintSetup_Click()
{
    m_print->PrintSetup();
}

void MainWindow::PrintList_Click()
{
    m_print->PrintList(m_log, m_grid, m_files->LogFileName());
}

void MainWindow::PrintGraph_Click()
{
    m_print->PrintGraph(m_log, m_grid, m_files->LogFileName());
}

void MainWindow::Exit_Click()
{
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_files->Form_Unload()) {
        event->ignore();
        return;
    }
    m_replay.stop();
    m_acquisition->stop();
    m_log.clear();
    event->accept();
}

void MainWindow::resetLog()
{
    m_replay.stop();
    m_log.clear();
    m_grid.reset();
    m_panelState.resetValues();
    m_panel->showState(m_panelState);
    m_hScroll->setMaximum(0);
    m_windowStart = m_windowEnd = 0;
    if (m_chart) {
        callMethod(*m_chart, Id::Cls);
        callMethod(*m_chart, Id::DisplayTime,
                   {QStringLiteral("00:00:00"), QStringLiteral("00:00:00")});
    }
}

void MainWindow::showOpenedLog(std::vector<ReadingRecord> records)
{
    m_log.replace(std::move(records));
    const int count = m_log.count();
    showWaitText(tr("Opening the file,Please wait"));
    m_progress->setRange(0, count);
    m_progress->setValue(0);
    m_progress->show();

    const TrendWindow w = newestWindow(count - 1);
    m_windowStart = w.start;
    m_windowEnd = w.end;
    if (w.movesScrollBar) {
        m_hScroll->setMaximum(w.scrollMax);
        m_hScroll->setValue(w.scrollMax);
    }
    plotWindow();

    // The records are listed a slice at a time so the window stays live;
    // the commands that would change the log wait until all are listed.
    setCommandsEnabled(false);
    for (const char *name : {"Start", "Print"})
        m_actions.value(QString::fromLatin1(name))->setEnabled(false);
    toolButton(6)->setEnabled(false);
    m_replayNext = 0;
    m_replay.start(0);
}

void MainWindow::replayStep()
{
    QElapsedTimer clock;
    clock.start();
    const int count = m_log.count();
    bool scroll = false;
    while (m_replayNext < count && clock.elapsed() < ReplayBudgetMs) {
        const int n = std::min(ReplaySlice, count - m_replayNext);
        scroll = m_grid.AddGridRows(
            m_panelState, m_log.records().subspan(std::size_t(m_replayNext), std::size_t(n)));
        m_replayNext += n;
    }
    m_panel->showState(m_panelState);
    m_progress->setValue(m_replayNext - 1);
    if (scroll)
        m_gridView->scrollToBottom();
    if (m_replayNext < count)
        return;

    m_replay.stop();
    m_progress->hide();
    m_progress->setRange(0, 1);
    hideWaitText();
    setCommandsEnabled(true);
    for (const char *name : {"Start", "Print"})
        m_actions.value(QString::fromLatin1(name))->setEnabled(true);
    toolButton(6)->setEnabled(true);
    emit replayFinished();
}

void MainWindow::startDemo()
{
    m_demo = std::make_unique<MeterSimulator>();
    QString error;
    if (!m_demo->start(QStringLiteral("steady"), false, QString(), &error)) {
        qCWarning(lcWindow) << "demo meter:" << error;
        m_demo.reset();
        return;
    }
    PortTable ports = m_comm->ports();
    ports.append(m_demo->portPath());
    m_comm->setPorts(ports);
}
