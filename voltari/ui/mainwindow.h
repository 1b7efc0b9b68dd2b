// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "acquisitioncontroller.h"
#include "arrivalclock.h"
#include "brokerconnection.h"
#include "logsession.h"
#include "metersession.h"
#include "porttable.h"
#include "publishpreferences.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class BrokerIndicator;
class DesktopNotifier;
class LimitsDialog;
class DisplayPanel;
class HistoryWindow;
class LogGridView;
class MainLayout;
class MeterListModel;
class MeterSimulator;
class NetworkMetersDialog;
class PasswordKeyring;
class NoticeBar;
class NoteLine;
class PrintCommands;
class Prompter;
class PublishingSession;
class QAction;
class QDockWidget;
class QLineEdit;
class QInputDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTableView;
class QToolBar;
class QToolButton;
class SerialComponent;
class SerialLink;
class StatusText;
class UserGuide;

namespace ComponentModel {
class Control;
class ControlHost;
class EventSink;
} // namespace ComponentModel

// The program's main window: the meter-like display panel, the log grid,
// the trend chart with its scroll bar, the menus and the toolbar. It wires
// the menus to the log session's commands and the acquisition controller,
// and shows what they announce.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    struct Options
    {
        PortTable ports;
        // The serial control to use in place of one over `ports`; null
        // for the system's ports.
        SerialLink *serial = nullptr;
        bool demo = false;
        // Where to look for the chart control; empty for the usual places.
        QStringList controlPaths;
        // Asks the user; null for Qt's dialogs.
        Prompter *prompter = nullptr;
        // Where the journal of unsaved readings lives; empty for the
        // user's state folder.
        QString journalFolder;
        // The window's size, position and maximised state are restored
        // from the settings and kept there when it closes.
        bool remembersPlacement = false;
        // The settings file publishing keeps its preferences in; empty
        // for the user's.
        QString settingsFile;
        // Where readings wait for the broker; empty for the user's state
        // folder.
        QString outboxFolder;
    };

    // Where the settings keep the window's placement.
    static constexpr const char *PlacementKey = "MainWindow/geometry";

    // The toolbar's buttons by their index.
    enum class ToolButton { New = 1, Open, Save, Print, Stop, Start, About };

    explicit MainWindow(const Options &options, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens a log file as File > Open does once a name is chosen (the
    // command line's file: the log holds nothing unsaved).
    void openFile(const QString &path);
    // Offers readings a run that ended uncleanly left unsaved; true when
    // they were restored.
    // A window given its ports (--ports) is offered only the journals of
    // meters on them, and of meters not known; one that follows the
    // system's ports, every journal.
    bool recoverJournal();

    // The toolbar's command by button index, 1 to 7; others do nothing.
    void Toolbar1_ButtonClick(int index);

    // The log and its commands, and the meter link: what the window shows.
    LogSession &session() { return *m_session; }
    AcquisitionController &acquisition() { return *m_acquisition; }
    // Every meter of the window, and the one shown.
    const std::vector<std::unique_ptr<MeterSession>> &meters() const { return m_meters; }
    MeterSession &meter() { return *m_meter; }
    int meterIndex() const;
    // Adds a meter on COM `portNumber` (0: it searches the ports no other
    // meter has) and shows it; returns it.
    MeterSession *addMeter(int portNumber);
    // Adds meter `name` followed from the broker of Options, to log when
    // started, and shows it; returns it (the one there already, if it is).
    MeterSession *followMeter(const QString &name, const BrokerConnection &connection);
    void removeMeter(int index);
    void showMeter(int index) { chooseMeter(index); }
    SerialLink &serial() { return *m_comm; }
    PrintCommands &printing() { return *m_print; }
    PublishingSession &publishing() { return *m_publishing; }
    // The hosted trend chart; null when the control library is missing.
    ComponentModel::Control *chart() const { return m_chart; }
    HistoryWindow *history() const { return m_history; }
    // File > Meters on the Network...'s dialog; null until it is first asked for.
    NetworkMetersDialog *networkMeters() const { return m_networkMeters; }
    // Help > Content's guide; null until it is first asked for.
    UserGuide *guide() const { return m_guide; }
    // Run > Limits...'s dialog while it is open; null otherwise.
    LimitsDialog *limitsDialog() const;
    // What an alarm's beep does; QApplication::beep() unless a test
    // replaces it.
    void setBeeper(std::function<void()> beeper) { m_beeper = std::move(beeper); }

public slots:
    void New_Click();
    void Open_Click();
    void Save_Click();
    void SaveAs_Click();
    void Export_Click();
    // File > Export Summary: the interval's dialog (not waited on), then
    // the session's command with the History window's limits.
    void ExportSummary_Click();
    // File > Meters on the Network...: the broker's meters, to follow.
    void NetworkMeters_Click();
    void Print_Click();
    void PrintSetup_Click();
    void PrintList_Click();
    void PrintGraph_Click();
    void Exit_Click();
    void Start_Click();
    void Stop_Click();
    void SetPort_Click();
    void Options_Click();
    void PublishReadings_Click(bool on);
    // Run > Conditions...: what starts and stops the shown meter's runs.
    void Conditions_Click();
    void AboutVoltari_Click();
    void Content_Click();
    void History_Click();
    // Run > Limits...: the shown meter's limits, alarm hold and sound.
    void Limits_Click();
    // Run > Add Meter...: a meter on a port chosen in the port dialog.
    void AddMeter_Click();
    void RemoveMeter_Click();
    // Every meter's log into a folder, as the collector lays out its
    // archive: FOLDER/<meter>/<YYYY-MM-DD>.MAS.
    void SaveAll_Click();
    void StartAll_Click();
    void StopAll_Click();
    // A reading chosen in the History window: its grid row, and the trend around it.
    void showReading(int recordIndex);

signals:
    // The newest window has been plotted (after readings or an opened log).
    void plotted();
    // An opened log has been listed in full.
    void replayFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The menus' items; their object names are the ones the window's
    // design gives them, in the comments.
    struct MenuActions
    {
        QAction *newLog = nullptr; // New
        QAction *open = nullptr; // Open
        QAction *afterOpen = nullptr; // A, a separator
        QAction *save = nullptr; // Save
        QAction *saveAs = nullptr; // SaveAs
        QAction *afterSaveAs = nullptr; // d, a separator
        QAction *exportLog = nullptr; // Export
        QAction *exportSummary = nullptr; // ExportSummary
        QAction *networkMeters = nullptr; // Meters on the Network...
        QAction *afterExport = nullptr; // b, a separator
        QAction *print = nullptr; // Print
        QAction *printSetup = nullptr; // PrintSetup
        QAction *printList = nullptr; // PrintList
        QAction *printGraph = nullptr; // PrintGraph
        QAction *beforeExit = nullptr; // C, a separator
        QAction *exit = nullptr; // Exit
        QAction *start = nullptr; // Start
        QAction *stop = nullptr; // Stop
        QAction *conditions = nullptr; // Conditions...
        QAction *addMeter = nullptr; // Add Meter...
        QAction *limits = nullptr; // Limits...
        QAction *beforePublish = nullptr; // a separator
        QAction *publish = nullptr; // Publish Readings, checkable
        QAction *history = nullptr; // History
        QAction *setPort = nullptr; // SetPort
        QAction *options = nullptr; // Option
        QAction *content = nullptr; // Content
        QAction *about = nullptr; // AboutVoltari
    };

    void buildWidgets();
    void buildMenus();
    void buildToolbar();
    void createChart(const QStringList &controlPaths);
    void connectSession();
    void connectAcquisition();
    void buildStatusBar();
    void connectPublishing();
    // What every meter reports, shown or not: failures of its journal, its
    // port or its publishing.
    void connectMeter(MeterSession *meter);
    // Shows meter `index` on the panel, the grid and the chart; the
    // commands act on it from now on.
    void chooseMeter(int index);
    void buildMeterList();
    // Lists, connects and shows a meter made for the window.
    MeterSession *addMeterSession(MeterSession *meter);
    // The broker of Options with its password (from memory, the keyring or
    // the user), handed to `then`; nothing when there is none or the user
    // gives none.
    void withBroker(const std::function<void(const BrokerConnection &)> &then);
    // The publishing session of Options' broker: the shown meter's, or the
    // first meter's while a followed one is shown (it never publishes).
    PublishingSession &publishingPreferred() const;
    void showCaption();
    // Publishing follows the meter on COM `portNumber`.
    void choosePublishedMeter(int portNumber);
    void showPublishedMeter();
    // The settings dialog, window-modal; `thenPublish` turns publishing on
    // once it is accepted, `problem` is shown at once.
    void showSettings(bool thenPublish, const PublishPreferences::Problem &problem = {});
    // Asks for the broker password no keyring holds, window-modal.
    void askPassword(const QString &account);
    // The question for the broker password no keyring holds, not yet open.
    QInputDialog *passwordDialog(const QString &name, const QString &account);
    void Form_Load();
    // Closing, by the close box or File > Exit: false keeps the window open.
    bool Form_Unload();
    void plotWindow();
    void schedulePlot();
    void clearChart();
    void HScroll1_Change(int value);
    // Pressed buttons, enabled commands and the wait text, from the
    // acquisition state and what the log session is busy with.
    void updateState();
    void showProgress(int maximum);
    void hideProgress();
    void startDemo();
    QToolButton *toolButton(ToolButton button) const;
    QString title() const;
    // What a scan that has found no meter after a whole round says.
    static QString meterHintText();

    std::unique_ptr<Prompter> m_ownPrompter;
    Prompter *m_prompter = nullptr;
    // The meters the window logs, the first from the start; one is shown
    // (the chosen meter) and the commands act on it.
    std::vector<std::unique_ptr<MeterSession>> m_meters;
    MeterSession *m_meter = nullptr;
    // The receiver of the shown meter's signals: replaced when another
    // meter is shown, which ends them all; what every meter reports
    // (connectMeter) goes to the window itself.
    QObject *m_view = nullptr;
    // The chosen meter's parts.
    LogSession *m_session = nullptr;
    PublishingSession *m_publishing = nullptr;
    SerialLink *m_comm = nullptr;
    AcquisitionController *m_acquisition = nullptr;
    MeterSession::Options m_meterOptions; // for meters added later
    std::unique_ptr<MeterSimulator> m_demo;
    std::uint32_t m_traceColour = 0;
    // What the wait text says about the meter link while it searches or
    // has lost its port.
    QString m_linkText;
    // Said while the journal cannot be written.
    QString m_journalText;

    // Widgets, named as the window's design names them.
    QWidget *m_client = nullptr;
    MainLayout *m_layout = nullptr;
    // What to check when a scan finds no meter; given once per Start.
    NoticeBar *m_meterHint = nullptr;
    bool m_meterHintGiven = false;
    QToolBar *m_toolbar = nullptr; // Toolbar1
    QList<QToolButton *> m_buttons;
    DisplayPanel *m_panel = nullptr; // Frame1
    LogGridView *m_gridView = nullptr; // MSFlexGrid
    QWidget *m_chartPlaceholder = nullptr;
    QScrollBar *m_hScroll = nullptr; // HScroll1
    QLineEdit *m_trendUnit = nullptr; // TrendUnit
    StatusText *m_waitText = nullptr; // WaitText
    QProgressBar *m_progress = nullptr; // ProgressBar1
    MenuActions m_actions;
    // The status bar, shown while publishing is on.
    NoteLine *m_notes = nullptr;
    BrokerIndicator *m_brokerIndicator = nullptr;
    QLabel *m_meterLabel = nullptr; // the meter published, "Meter: bench3-COM1 (COM1)"
    // The list of meters, shown while there are two or more.
    QDockWidget *m_meterDock = nullptr;
    QTableView *m_meterList = nullptr;
    MeterListModel *m_meterModel = nullptr;
    QPushButton *m_removeMeter = nullptr;
    QHash<const MeterSession *, int> m_historyIds; // each meter's id in History
    // The broker password typed in this run and whose it is, for the
    // meters that ask after it was typed; never stored.
    std::optional<std::pair<QString, QByteArray>> m_typedPassword;

    // The chart control, hosted through the component model.
    std::unique_ptr<ComponentModel::ControlHost> m_host;
    std::unique_ptr<ComponentModel::EventSink> m_chartEvents;
    ComponentModel::Control *m_chart = nullptr;
    // After the host: a loaded print dialog holds a chart the host made.
    std::unique_ptr<PrintCommands> m_print;
    QPointer<LimitsDialog> m_limitsDialog;
    DesktopNotifier *m_notifier = nullptr;
    std::function<void()> m_beeper;
    // A meter's crossing or return: the beep, the notification.
    void alarmEvent(MeterSession *meter, const AlarmEvent &event);
    QString m_unitText;
    bool m_plotting = false;
    bool m_plotQueued = false; // one plot for frames arriving in a burst
    bool m_scrollPending = false;

    // View > History; it follows the grid on its own.
    HistoryWindow *m_history = nullptr;
    UserGuide *m_guide = nullptr;
    NetworkMetersDialog *m_networkMeters = nullptr;
    PasswordKeyring *m_keyring = nullptr;
    // Part of each followed meter's client id: the broker keeps a session
    // per window and meter, never one another window is using.
    QString m_windowKey;
    bool m_remembersPlacement = false;
    bool m_unloaded = false; // the close was decided; it may wait on the broker
    bool m_endingWaitOver = false;
};
