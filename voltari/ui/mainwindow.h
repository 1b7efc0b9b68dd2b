#pragma once

#include "acquisitioncontroller.h"
#include "filecommands.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "porttable.h"
#include "readinglog.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

class DisplayPanel;
class HistoryWindow;
class MeterSimulator;
class PrintCommands;
class Prompter;
class QAction;
class QLineEdit;
class QProgressBar;
class QScrollBar;
class QTableView;
class QToolBar;
class QToolButton;
class SerialComponent;

namespace ComponentModel {
class Control;
class ControlHost;
class EventSink;
} // namespace ComponentModel

// The program's main window: the meter-like display panel, the log grid,
// the trend chart with its scroll bar, the menus and the toolbar. It owns
// the reading log and routes every command.
class MainWindow : public QMainWindow, public FileCommandsHost
{
    Q_OBJECT

public:
    struct Options
    {
        PortTable ports;
        bool demo = false;
        // Where to look for the chart control; empty for the usual places.
        QStringList controlPaths;
        // Asks the user; null for Qt's dialogs.
        Prompter *prompter = nullptr;
    };

    explicit MainWindow(const Options &options, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens a log file as File > Open does once a name is chosen.
    void openFile(const QString &path);

    // The toolbar's command by button index, 1 to 7; others do nothing.
    void Toolbar1_ButtonClick(int index);

    // State and parts, for the commands' tests.
    const ReadingLog &log() const { return m_log; }
    int windowStart() const { return m_windowStart; }
    int windowEnd() const { return m_windowEnd; }
    const FileCommands &files() const { return *m_files; }
    LogGridModel &grid() { return m_grid; }
    DisplayPanel *panel() const { return m_panel; }
    QTableView *gridView() const { return m_gridView; }
    QScrollBar *hScroll() const { return m_hScroll; }
    QLineEdit *trendUnit() const { return m_trendUnit; }
    QLineEdit *waitText() const { return m_waitText; }
    QProgressBar *progressBar() const { return m_progress; }
    QToolButton *toolButton(int index) const;
    QAction *menuAction(const QString &name) const;
    AcquisitionController &acquisition() { return *m_acquisition; }
    SerialComponent &serial() { return *m_comm; }
    ComponentModel::Control *chart() const { return m_chart; }
    QWidget *chartWidget() const;
    bool isReplaying() const { return m_replay.isActive(); }
    bool isAcquiring() const { return m_acquiring; }
    PrintCommands &printing() { return *m_print; }
    HistoryWindow *history() const { return m_history; }

public slots:
    void New_Click();
    void Open_Click();
    void Save_Click();
    void SaveAs_Click();
    void Export_Click();
    void Print_Click();
    void PrintSetup_Click();
    void PrintList_Click();
    void PrintGraph_Click();
    void Exit_Click();
    void Start_Click();
    void Stop_Click();
    void SetPort_Click();
    void AboutVoltari_Click();
    void History_Click();

    // One frame's payload from the meter: appended, shown, listed, plotted.
    void receiveFrame(const Framer::Payload &payload);

signals:
    // The newest window has been plotted (after readings or an opened log).
    void plotted();
    // An opened log has been listed in full.
    void replayFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // FileCommandsHost
    const ReadingLog &readingLog() const override { return m_log; }
    void resetLog() override;
    void showOpenedLog(std::vector<ReadingRecord> records) override;
    void setCaption(const QString &caption) override;

    void buildWidgets();
    void buildMenus();
    void buildToolbar();
    void createChart(const QStringList &controlPaths);
    void Form_Load();
    void plotWindow();
    void schedulePlot();
    void HScroll1_Change(int value);
    void replayStep();
    void setCommandsEnabled(bool enabled);
    void onAcquisitionState(AcquisitionController::State state);
    void showWaitText(const QString &text);
    void hideWaitText();
    void startDemo();
    QString title() const;

    // The reading log and what shows it.
    ReadingLog m_log;
    PanelState m_panelState;
    LogGridModel m_grid;
    int m_windowStart = 0;
    int m_windowEnd = 0;
    std::uint32_t m_traceColour = 0;
    bool m_acquiring = false;

    std::unique_ptr<Prompter> m_ownPrompter;
    Prompter *m_prompter = nullptr;
    std::unique_ptr<FileCommands> m_files;
    std::unique_ptr<SerialComponent> m_comm;
    std::unique_ptr<AcquisitionController> m_acquisition;
    std::unique_ptr<MeterSimulator> m_demo;

    // Widgets, named as the window's design names them.
    QWidget *m_client = nullptr;
    QToolBar *m_toolbar = nullptr; // Toolbar1
    QList<QToolButton *> m_buttons;
    DisplayPanel *m_panel = nullptr; // Frame1
    QTableView *m_gridView = nullptr; // MSFlexGrid
    QWidget *m_chartPlaceholder = nullptr;
    QScrollBar *m_hScroll = nullptr; // HScroll1
    QLineEdit *m_trendUnit = nullptr; // TrendUnit
    QLineEdit *m_waitText = nullptr; // WaitText
    QProgressBar *m_progress = nullptr; // ProgressBar1
    QHash<QString, QAction *> m_actions;

    // The chart control, hosted through the component model.
    std::unique_ptr<ComponentModel::ControlHost> m_host;
    std::unique_ptr<ComponentModel::EventSink> m_chartEvents;
    ComponentModel::Control *m_chart = nullptr;
    // After the host: a loaded print dialog holds a chart the host made.
    std::unique_ptr<PrintCommands> m_print;
    QString m_unitText;
    bool m_plotting = false;
    QTimer m_plotTimer; // coalesces plots of frames arriving in a burst
    bool m_scrollPending = false;

    // View > History; it follows the grid on its own.
    HistoryWindow *m_history = nullptr;

    // Replay of an opened log, a slice per pass of the event loop.
    QTimer m_replay;
    int m_replayNext = 0;
};
