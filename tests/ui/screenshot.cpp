// Renders the main window with readings in it to a PNG, offscreen: a look
// at the window without a display.
// Usage: voltari-screenshot OUT.png [LOG.MAS | --demo SECONDS]

#include "mainwindow.h"
#include "meterscript.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Voltari"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    if (argc < 2)
        return 2;
    const bool demo = argc > 3 && QByteArray(argv[2]) == "--demo";
    MainWindow::Options options;
    QTemporaryDir journalFolder; // unsaved readings are journalled here, not in the user's folder
    options.journalFolder = journalFolder.path();
    // Publishing's settings and outbox too: the user's may have it on.
    options.settingsFile = journalFolder.filePath(QStringLiteral("Voltari.conf"));
    options.outboxFolder = journalFolder.filePath(QStringLiteral("outbox"));
    options.demo = demo;
    MainWindow window(options);
    window.show();
    int wait = 500;
    if (demo) {
        // The simulated meter is found by scanning, as a user would see it.
        window.Start_Click();
        wait = QByteArray(argv[3]).toInt() * 1000;
    } else if (argc > 2) {
        window.openFile(QString::fromLocal8Bit(argv[2]));
    } else {
        for (std::uint64_t i = 0; i < 140; ++i) {
            const QByteArray f = MeterScript::frame(i);
            Framer::Payload p;
            std::copy_n(reinterpret_cast<const std::uint8_t *>(f.constData()) + 1, 8, p.begin());
            window.session().addReading(p, QDateTime::currentDateTime());
        }
    }
    QTimer::singleShot(wait, &app, [&] {
        window.grab().save(QString::fromLocal8Bit(argv[1]));
        app.quit();
    });
    return app.exec();
}
