// SPDX-License-Identifier: GPL-3.0-or-later
#include "aboutdialog.h"

#include "symbolicons.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVersionNumber>

// Builds the whole About box in its constructor, taking the name and version from the application
// object, so both must be set before the dialog is created.
AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
    , m_title(new QLabel(this))
    , m_version(new QLabel(this))
    , m_licence(new QLabel(this))
    , m_ok(new QPushButton(tr("OK"), this))
{
    const QString title = QCoreApplication::applicationName();
    // Parsing to numbers always gives three parts below: "1.2" shows as 1.2.0, and a text suffix
    // is dropped.
    const QVersionNumber version
        = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    setWindowTitle(tr("About ") + title);
    setObjectName(QStringLiteral("frmAbout"));
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_licence->setObjectName(QStringLiteral("lblLicence"));
    m_ok->setObjectName(QStringLiteral("cmdOK"));

    m_title->setText(title);
    QFont big = m_title->font();
    // Relative to the default font, so a 10 point font gives an 18 point title.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    m_title->setFont(big);
    m_version->setText(tr("Version ")
                       + QStringLiteral("%1.%2.%3")
                             .arg(version.majorVersion())
                             .arg(version.minorVersion())
                             .arg(version.microVersion()));
    m_licence->setText(tr("Copyright © 2026 The Voltari developers.\n"
                          "Licensed under the GNU General Public License, version 3 or later."));

    auto *icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::Application).pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);

    // Each call makes a new frame, since one widget cannot sit in two places of a layout.
    auto line = [this] {
        auto *l = new QFrame(this);
        l->setFrameShape(QFrame::HLine);
        l->setFrameShadow(QFrame::Sunken);
        return l;
    };

    auto *text = new QVBoxLayout;
    text->addWidget(m_title);
    text->addWidget(m_version);
    text->addWidget(new QLabel(tr("A data logger for digital multimeters."), this));
    text->addWidget(m_licence);
    // Takes up spare height below the labels, keeping them together at the top beside the icon.
    text->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addLayout(text, 1);

    auto *buttons = new QHBoxLayout;
    // The stretch before the button pushes it to the trailing edge.
    buttons->addStretch();
    buttons->addWidget(m_ok);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(line());
    layout->addLayout(top);
    layout->addWidget(line());
    layout->addLayout(buttons);
    // Ties the dialog to its layout's size hint, so it fits longer translations and cannot be
    // resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Makes Enter press OK.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}
