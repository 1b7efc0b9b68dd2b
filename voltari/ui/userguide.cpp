// SPDX-License-Identifier: GPL-3.0-or-later
#include "userguide.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// Shows the guide in a text browser above a row of buttons, in a window of its own even when it
// has a parent, which then owns it. The constructor loads Source and connects the buttons to the
// browser's own history, so no navigation state is kept here.
const char *const UserGuide::Source = "qrc:/guide/userguide.html";

UserGuide::UserGuide(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("UserGuide"));
    setWindowTitle(tr("%1 User Guide").arg(QCoreApplication::applicationName()));
    // Links within the guide stay here; others go to the system's browser.
    m_browser->setOpenExternalLinks(true);
    m_browser->setSource(QUrl(QString::fromLatin1(Source)));

    auto *back = new QPushButton(tr("&Back"), this);
    auto *contents = new QPushButton(tr("C&ontents"), this);
    auto *close = new QPushButton(tr("&Close"), this);
    // There is no earlier page at first; backwardAvailable switches the button from then on.
    back->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    // home() returns to the first page in the history, which is the Source loaded above.
    connect(contents, &QPushButton::clicked, m_browser, &QTextBrowser::home);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(contents);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);
    resize(760, 640);
}
