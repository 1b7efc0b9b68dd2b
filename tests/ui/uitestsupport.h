#pragma once

#include "mainwindow.h"
#include "meterscript.h"
#include "scriptedprompter.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>

#include <memory>

// A main window on its own, with scripted prompts and no serial ports.
struct WindowFixture
{
    std::unique_ptr<ScriptedPrompter> prompter;
    std::unique_ptr<MainWindow> window;

    static void setUpApplication()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Voltari"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void open(const PortTable &ports = PortTable())
    {
        prompter = std::make_unique<ScriptedPrompter>();
        MainWindow::Options options;
        options.ports = ports;
        options.prompter = prompter.get();
        window = std::make_unique<MainWindow>(options);
        window->show();
    }

    void close()
    {
        window.reset();
        prompter.reset();
    }

    // The n-th frame a simulated meter sends, as the window receives it.
    static Framer::Payload payload(std::uint64_t n)
    {
        const QByteArray f = MeterScript::frame(n);
        Framer::Payload p;
        std::copy_n(reinterpret_cast<const std::uint8_t *>(f.constData()) + 1, 8, p.begin());
        return p;
    }

    void receive(int count, std::uint64_t first = 0)
    {
        for (int i = 0; i < count; ++i)
            window->receiveFrame(payload(first + std::uint64_t(i)));
    }
};
