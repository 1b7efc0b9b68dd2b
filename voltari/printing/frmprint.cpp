// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmprint.h"

#include "control.h"
#include "dispatch.h"
#include "loggridmodel.h"
#include "pagerange.h"
#include "printservice.h"
#include "prompter.h"
#include "readinglog.h"
#include "trendinterface.h"
#include "trendscalechart.h"
#include "twips.h"

#include <QDate>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Keys that move the cursor or belong to the dialog; the box's filter
// leaves them alone.
bool isNavigationKey(int key)
{
    // Only keys that put no character in the box are listed. Backspace is missing because
    // PageRange_KeyPress deals with it before it asks here.
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return true;
    default:
        // Qt numbers the function keys in one unbroken run, so two comparisons cover them.
        return key >= Qt::Key_F1 && key <= Qt::Key_F35;
    }
}

// The design sized the hint for a smaller dialog font than most desktops
// use: shrink the label's font until the wrapped text fits its box.
void fitText(QLabel *label)
{
    QFont font = label->font();
    const QRect box(QPoint(), label->size());
    // Half a point comes off per turn until the text fits or the size is down to 6. A font sized
    // in pixels reports -1 points, so the loop is skipped and the font stays as it is.
    while (font.pointSizeF() > 6) {
        const QFontMetrics metrics(font);
        if (metrics.boundingRect(box, Qt::TextWordWrap, label->text()).height() <= box.height())
            break;
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    label->setFont(font);
}

} // namespace

// Members are initialised in the order the header declares them, so each frame must be declared
// before the buttons and labels that take it as parent. The log and grid are kept by reference and
// must outlive the dialog. The heading's date stays empty until Print_Click.
frmPrint::frmPrint(PrintService &service, const ReadingLog &log, const LogGridModel &grid,
                   const QString &logFileName, QWidget *parent)
    : QDialog(parent)
    , m_service(service)
    , m_log(log)
    , m_grid(grid)
    , m_heading {logFileName, {}}
    , m_defaultPrinter(new QLabel(tr("Printer Name"), this))
    , m_frame2(new QGroupBox(tr("Print Range"), this))
    , m_printAll(new QRadioButton(tr("all"), m_frame2))
    , m_printRange(new QRadioButton(tr("Page range"), m_frame2))
    , m_pageRange(new QLineEdit(m_frame2))
    , m_label1(new QLabel(tr("Please enter a page number or page ranges separated by commas (for "
                             "example :1,3,5 -10 )"),
                          m_frame2))
    , m_frame1(new QGroupBox(tr("Print content") + QLatin1Char('\n'), this))
    , m_printList(new QRadioButton(tr("List report"), m_frame1))
    , m_listPages(new QLabel(QStringLiteral("ListTotalPages"), m_frame1))
    , m_printTrend(new QRadioButton(tr("Trend graph"), m_frame1))
    , m_trendPages(new QLabel(QStringLiteral("ListTotalPages"), m_frame1))
    , m_printerSetup(new QPushButton(tr("SETUP"), this))
    , m_print(new QPushButton(tr("Print"), this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_unit(new QLineEdit(QStringLiteral("V"), this))
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(tr("Print"));
    setFixedSize(twips(7395), twips(2940));

    const std::pair<QWidget *, const char *> names[] = {
        {m_defaultPrinter, "DefaultPrinter"},
        {m_frame2, "Frame2"},
        {m_printAll, "PrintAll"},
        {m_printRange, "PrintRange"},
        {m_pageRange, "PageRange"},
        {m_label1, "Label1"},
        {m_frame1, "Frame1"},
        {m_printList, "PrintList"},
        {m_listPages, "ListPages"},
        {m_printTrend, "PrintTrend"},
        {m_trendPages, "TrendPages"},
        {m_printerSetup, "PrinterSetup"},
        {m_print, "Print"},
        {m_cancel, "Cancel"},
        {m_unit, "toPrintTrendUnit"},
    };
    for (const auto &[widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    // Positions are relative to the parent: those of the option buttons, labels and range box
    // count from their frame's corner, not the dialog's.
    m_defaultPrinter->setGeometry(twipRect(240, 120, 2895, 255));
    m_frame2->setGeometry(twipRect(120, 480, 4215, 1695));
    m_printAll->setGeometry(twipRect(240, 360, 2055, 255));
    m_printRange->setGeometry(twipRect(240, 720, 2055, 255));
    m_pageRange->setGeometry(twipRect(1920, 675, 2055, 285));
    m_label1->setGeometry(twipRect(360, 1080, 3615, 495));
    m_label1->setWordWrap(true);
    // Needs the geometry and word wrap set above, since it measures the text against the label's
    // current size.
    fitText(m_label1);
    m_frame1->setGeometry(twipRect(4680, 480, 2535, 1695));
    m_printList->setGeometry(twipRect(240, 360, 1455, 255));
    m_listPages->setGeometry(twipRect(480, 600, 1935, 255));
    m_printTrend->setGeometry(twipRect(240, 960, 1575, 255));
    m_trendPages->setGeometry(twipRect(480, 1200, 1935, 255));
    m_printerSetup->setGeometry(twipRect(120, 2400, 1215, 375));
    m_print->setGeometry(twipRect(3480, 2400, 1335, 375));
    m_cancel->setGeometry(twipRect(5640, 2400, 1335, 375));
    m_print->setDefault(true);

    // The two option buttons of each frame are one group: the frame makes it.
    m_printAll->setChecked(true);
    // setChecked does not emit clicked, so no handler fills in the page range here; Form_Load
    // writes the text that goes with the list report.
    m_printList->setChecked(true);

    // Below the client area, never seen: they hold a trend page's scale.
    m_chart = m_service.createHiddenChart(this);
    if (m_chart) {
        m_chart->widget()->setObjectName(QStringLiteral("toPrintTrend"));
        m_chart->widget()->setGeometry(twipRect(360, 3480, 7455, 7695));
        m_chart->widget()->hide();
    } else {
        // Either m_chart or m_standIn is set from here on; toPrintTrend() depends on it when it
        // dereferences one of them.
        m_standIn = std::make_unique<TrendScaleChart>();
    }
    m_unit->setGeometry(twipRect(600, 3720, 615, 270));
    m_unit->hide();

    // The filter sees a key before the box does, so a refused key never changes the text.
    m_pageRange->installEventFilter(this);
    // These react to clicked, not toggled: checking a button from code changes neither the range
    // text nor whether the box is enabled.
    connect(m_printList, &QRadioButton::clicked, this, &frmPrint::PrintList_Click);
    connect(m_printTrend, &QRadioButton::clicked, this, &frmPrint::PrintTrend_Click);
    connect(m_printAll, &QRadioButton::clicked, this, &frmPrint::PrintAll_Click);
    connect(m_printRange, &QRadioButton::clicked, this, &frmPrint::PrintRange_Click);
    connect(m_printerSetup, &QPushButton::clicked, this, &frmPrint::PrinterSetup_Click);
    connect(m_cancel, &QPushButton::clicked, this, &frmPrint::Cancel_Click);
    connect(m_print, &QPushButton::clicked, this, &frmPrint::Print_Click);

    Form_Load();
}

// Defined here, where TrendScaleChart is a complete type; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
frmPrint::~frmPrint() = default;

ComponentModel::Dispatch &frmPrint::toPrintTrend()
{
    if (m_chart)
        return *m_chart;
    return *m_standIn;
}

void frmPrint::showPrinterName()
{
    m_defaultPrinter->setText(tr("Printer name:  ") + m_service.deviceName());
}

void frmPrint::Form_Load()
{
    showPrinterName();
    ComponentModel::callMethod(toPrintTrend(), TrendInterface::DispId::Cls);
    // With 100 readings the list has 3 pages (two full ones of 48 and a rest of 4) and the trend
    // has 2, since a count that fills its page exactly adds one more.
    const int listPages = pageCount(m_log.count(), ListRowsPerPage);
    m_listPages->setText(tr("Total of %1 pages").arg(listPages));
    m_pageRange->setText(QStringLiteral("1-%1").arg(listPages));
    m_trendPages->setText(
        tr("Total of %1 pages").arg(pageCount(m_log.count(), TrendRecordsPerPage)));
    m_pageRange->setEnabled(false);
}

void frmPrint::PrintList_Click()
{
    // Replaces whatever was typed, because page numbers of one form mean nothing in the other: 250
    // readings give "1-6" for the list but "1-3" for the trend.
    m_pageRange->setText(QStringLiteral("1-%1").arg(pageCount(m_log.count(), ListRowsPerPage)));
}

void frmPrint::PrintTrend_Click()
{
    m_pageRange->setText(QStringLiteral("1-%1").arg(pageCount(m_log.count(), TrendRecordsPerPage)));
}

void frmPrint::PrintAll_Click()
{
    // The text stays in the box, so a typed range is there again when the user goes back to "Page
    // range".
    m_pageRange->setEnabled(false);
}

void frmPrint::PrintRange_Click()
{
    m_pageRange->setEnabled(true);
}

bool frmPrint::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true from an event filter swallows the event, hence the negation: an accepted key
    // gives false and travels on to the box.
    if (watched == m_pageRange && event->type() == QEvent::KeyPress)
        return !PageRange_KeyPress(static_cast<const QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

bool frmPrint::PageRange_KeyPress(const QKeyEvent *event) const
{
    // Shortcuts that bring text in or take it out are keys like any other:
    // refused. Text pasted with the mouse is not typed and is not filtered.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
        || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        // Has to come before the navigation test: on platforms where Shift+Delete means Cut, it
        // would otherwise pass as a plain Delete.
        return false;
    }
    // Shift is left out of the mask because some keyboard layouts need it to type digits or
    // punctuation.
    const Qt::KeyboardModifiers shortcut
        = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_Backspace)
        return !shortcut && pageRangeKeyAccepted(m_pageRange->text(), u'\b');
    if (isNavigationKey(event->key()))
        return true;
    // The text, not the key code, is judged, so the keyboard layout doesn't matter. Keys that
    // yield no character, or several, are refused.
    const QString typed = event->text();
    if (shortcut || typed.size() != 1)
        return false;
    return pageRangeKeyAccepted(m_pageRange->text(), typed.front());
}

void frmPrint::PrinterSetup_Click()
{
    m_service.selectPrinter(this);
    // Read again from the service, since the selection may have changed the printer.
    showPrinterName();
}

void frmPrint::Cancel_Click()
{
    // Unloaded, nothing printed; Escape and the close box do the same.
    reject();
}

void frmPrint::Print_Click()
{
    // Hiding is not closing, so a dialog set to delete itself on close survives and can be shown
    // again below.
    hide();
    PrintJob job;
    job.form = m_printList->isChecked() ? PrintForm::List : PrintForm::Trend;
    // Counted afresh rather than taken from the labels, so readings logged since the dialog was
    // loaded are included.
    const int pages = pageCount(m_log.count(), perPage(job.form));
    if (m_printAll->isChecked()) {
        const Prompter::Answer answer = m_service.prompter().message(
            PrintService::title(), tr("Total %1 Page,to print it?").arg(pages),
            Prompter::Icon::Question, Prompter::Buttons::YesNo);
        if (answer != Prompter::Answer::Yes) {
            show();
            return;
        }
        job.pages = allPages(pages);
        job.abandonOnFailure = true;
    } else {
        // No question is asked for a range. The list can come out empty, as for "7" in a log of 3
        // pages, and the job is still passed on.
        job.pages = pagesInRange(m_pageRange->text(), pages);
    }

    PrintHeading heading = m_heading;
    // Dated on a copy at each printing, so a dialog left open past midnight prints the new day.
    heading.printDate = QDate::currentDate();
    // The unit goes out through this local string and is written back to the box after the run,
    // before the result is looked at, so the box is updated even when printing is cancelled.
    QString unitText = m_unit->text();
    const TrendScaleHolder trend {toPrintTrend(), unitText};
    const PrintService::Result result = m_service.run(job, {m_log, m_grid, heading}, &trend);
    m_unit->setText(unitText);
    // Back to the dialog when nothing was printed for want of a file, or
    // when the printer gave up half-way.
    if (result == PrintService::Result::Cancelled || result == PrintService::Result::Abandoned) {
        show();
        return;
    }
    // Closes the dialog for every other result, which also deletes it when WA_DeleteOnClose is
    // set.
    accept();
}
