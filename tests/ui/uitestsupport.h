// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mainwindow.h"
#include "meterscript.h"
#include "scriptedprompter.h"

#include <QAction>
#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

// A main window on its own, with scripted prompts and no serial ports.
struct WindowFixture
{
    std::unique_ptr<ScriptedPrompter> prompter;
    std::unique_ptr<MainWindow> window;
    // A journal folder of the test's own, never the user's.
    std::unique_ptr<QTemporaryDir> journal;
    // Settings and an outbox of the test's own unless it names its own.
    std::unique_ptr<QTemporaryDir> state;

    static void setUpApplication()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Voltari"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The window with the test's options, its own prompter and journal.
    void open(MainWindow::Options options = {})
    {
        prompter = std::make_unique<ScriptedPrompter>();
        options.prompter = prompter.get();
        journal = std::make_unique<QTemporaryDir>();
        options.journalFolder = journal->path();
        state = std::make_unique<QTemporaryDir>();
        if (options.settingsFile.isEmpty())
            options.settingsFile = state->filePath(QStringLiteral("Voltari.conf"));
        if (options.outboxFolder.isEmpty())
            options.outboxFolder = state->filePath(QStringLiteral("outbox"));
        window = std::make_unique<MainWindow>(options);
        window->show();
    }

    void close()
    {
        window.reset();
        prompter.reset();
        journal.reset();
        state.reset();
    }

    // The n-th frame a simulated meter sends, as the window receives it.
    static Framer::Payload payload(std::uint64_t n)
    {
        const QByteArray f = MeterScript::frame(n);
        Framer::Payload p;
        std::copy_n(reinterpret_cast<const std::uint8_t *>(f.constData()) + 1, 8, p.begin());
        return p;
    }

    // Frames as the meter link hands them to the window.
    void receive(int count, std::uint64_t first = 0)
    {
        for (int i = 0; i < count; ++i)
            emit window->acquisition().frameReceived(payload(first + std::uint64_t(i)));
    }

    // The window's parts, by the names its design gives them.
    template<class T = QWidget>
    T *child(const char *name) const
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no %s in the window", name);
        return found;
    }
    QAction *action(const char *name) const { return child<QAction>(name); }
    QToolButton *toolButton(int index) const
    {
        return child<QToolButton>(QStringLiteral("Toolbar1Button%1").arg(index).toLatin1());
    }
    LogSession &session() const { return window->session(); }
};
