// SPDX-License-Identifier: GPL-3.0-or-later
#include "metername.h"
#include "publishingpage.h"
#include "scriptedprompter.h"
#include "settingsdialog.h"
#include "testcertificates.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The settings dialog and its Publishing page: OK keeps only values that
// publishing can use, and otherwise says what is wrong, visibly, at the
// field to correct; the meter's default name follows the port; the CA
// file comes from a file chooser; the password is never shown.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void publishingIsTheFirstPage();
    void everyFieldHasItsShortcutAndWholeHint();
    void okKeepsOnlyUsableValues_data();
    void okKeepsOnlyUsableValues();
    void problemGoesOnceTheFieldIsEdited();
    void problemMovesNoField_data();
    void problemMovesNoField();
    void problemSaidBeforeShowingShowsWhole();
    void defaultNameFollowsThePort();
    void caFileFromTheChooser();
    void passwordOnlyWhenTyped();

private:
    // The dialog with a Publishing page for `preferences`, shown.
    void open(const PublishPreferences &preferences = {});
    void clickOk() { m_dialog->buttons()->button(QDialogButtonBox::Ok)->click(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompter m_prompter;
    std::unique_ptr<SettingsDialog> m_dialog;
    PublishingPage *m_page = nullptr;
};

void TestSettingsDialog::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestSettingsDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestSettingsDialog::cleanup()
{
    m_dialog.reset();
    m_page = nullptr;
    QVERIFY(!m_prompter.unscripted);
}

void TestSettingsDialog::open(const PublishPreferences &preferences)
{
    m_dialog = std::make_unique<SettingsDialog>();
    m_page = new PublishingPage(preferences, m_prompter);
    m_dialog->addPage(m_page);
    m_dialog->show();
    m_dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
}

void TestSettingsDialog::publishingIsTheFirstPage()
{
    open();
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Voltari Settings"));
    QCOMPARE(m_dialog->pageCount(), 1);
    QCOMPARE(m_dialog->currentPage(), m_page);
    auto *list = m_dialog->findChild<QListWidget *>(QStringLiteral("SettingsPages"));
    QVERIFY(list);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Publishing"));
    QVERIFY(!m_dialog->problemLabel()->isVisible());
}

void TestSettingsDialog::everyFieldHasItsShortcutAndWholeHint()
{
    open();
    // Each label's shortcut goes to its field, so no label shows a bare "&".
    QStringList labelled;
    for (const QLabel *label : m_page->findChildren<QLabel *>()) {
        if (label->text().contains(u'&'))
            labelled << (label->buddy() ? label->buddy()->objectName() : label->text());
    }
    labelled.sort();
    QCOMPARE(labelled,
             QStringList({"BrokerAddress", "BrokerPassword", "BrokerUser", "CaFile", "MeterName",
                          "TopicPrefix"}));
    // The hints that say what to type fit their fields.
    for (const char *name : {"BrokerAddress", "BrokerPassword"}) {
        const auto *edit = m_page->findChild<QLineEdit *>(QLatin1String(name));
        QVERIFY(edit);
        QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->placeholderText())
                     < edit->contentsRect().width(),
                 name);
    }
}

void TestSettingsDialog::okKeepsOnlyUsableValues_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ca"); // "{ca}": a readable certificate file
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("toPublish"); // publishing starts once accepted
    QTest::addColumn<QString>("field"); // the field the problem is at; empty: accepted
    QTest::addColumn<QString>("says");

    const QString broker = QStringLiteral("mqtt://broker.lab:1883");
    const QString tlsBroker = QStringLiteral("mqtts://broker.lab");
    QTest::newRow("usable") << broker << ""
                            << ""
                            << "bench3-COM1"
                            << ""
                            << "" << true << ""
                            << "";
    QTest::newRow("no broker yet") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "" << false << ""
                                   << "";
    QTest::newRow("no broker to publish to") << ""
                                             << ""
                                             << ""
                                             << ""
                                             << ""
                                             << "" << true << "BrokerAddress"
                                             << "Publishing needs the broker's address";
    QTest::newRow("bare address") << "192.168.1.10:1883"
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "" << true << ""
                                  << "";
    QTest::newRow("bare address with a password") << "anna:secret@broker.lab"
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "" << false << "BrokerAddress"
                                                  << "type it in the Password field";
    QTest::newRow("not a broker address") << "broker lab:1883"
                                          << ""
                                          << ""
                                          << ""
                                          << ""
                                          << "" << false << "BrokerAddress"
                                          << "is not a broker address";
    QTest::newRow("other scheme") << "http://broker.lab"
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "" << false << "BrokerAddress"
                                  << "must start with mqtt:// or mqtts://, not http://";
    QTest::newRow("port 0") << "mqtt://broker.lab:0"
                            << ""
                            << ""
                            << ""
                            << ""
                            << "" << false << "BrokerAddress"
                            << "from 1 to 65535";
    QTest::newRow("password in the address")
        << "mqtt://anna:secret@broker.lab"
        << ""
        << ""
        << ""
        << ""
        << "" << false << "BrokerAddress"
        << "must not hold a password; type it in the Password field";
    QTest::newRow("two users") << "mqtt://anna@broker.lab"
                               << "bob"
                               << ""
                               << ""
                               << ""
                               << "" << false << "BrokerUser"
                               << "give the user in one place";
    QTest::newRow("the same user twice") << "mqtt://anna@broker.lab"
                                         << "anna"
                                         << ""
                                         << ""
                                         << ""
                                         << "" << false << ""
                                         << "";
    QTest::newRow("password without user") << broker << ""
                                           << "secret"
                                           << ""
                                           << ""
                                           << "" << false << "BrokerPassword"
                                           << "A password needs a user";
    QTest::newRow("password with user") << broker << "anna"
                                        << "secret"
                                        << ""
                                        << ""
                                        << "" << true << ""
                                        << "";
    QTest::newRow("blank in the name") << broker << ""
                                       << ""
                                       << "bench 3"
                                       << ""
                                       << "" << false << "MeterName"
                                       << "only letters A-Z and a-z, digits, '-' and '_'";
    QTest::newRow("name too long") << broker << ""
                                   << "" << QString(65, u'a') << ""
                                   << "" << false << "MeterName"
                                   << "has 65 characters; at most 64";
    QTest::newRow("CA that cannot be read") << tlsBroker << ""
                                            << ""
                                            << ""
                                            << "/nonexistent/ca.pem"
                                            << "" << false << "CaFile"
                                            << "Cannot read the CA file /nonexistent/ca.pem";
    QTest::newRow("CA without TLS") << broker << ""
                                    << ""
                                    << ""
                                    << "{ca}"
                                    << "" << false << "CaFile"
                                    << "only with an mqtts:// address";
    QTest::newRow("CA that holds no certificate") << tlsBroker << ""
                                                  << ""
                                                  << ""
                                                  << "{notca}"
                                                  << "" << false << "CaFile"
                                                  << "holds no certificate";
    QTest::newRow("CA with TLS") << tlsBroker << ""
                                 << ""
                                 << ""
                                 << "{ca}"
                                 << "" << true << ""
                                 << "";
    QTest::newRow("wildcard in the prefix") << broker << ""
                                            << ""
                                            << ""
                                            << ""
                                            << "lab/#" << false << "TopicPrefix"
                                            << "holds a wildcard";
    QTest::newRow("prefix ends with /") << broker << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "lab/" << false << "TopicPrefix"
                                        << "starts or ends with '/'";
    QTest::newRow("prefix") << broker << ""
                            << ""
                            << ""
                            << ""
                            << "lab/bench3" << true << ""
                            << "";
}

void TestSettingsDialog::okKeepsOnlyUsableValues()
{
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, name);
    QFETCH(QString, ca);
    QFETCH(QString, prefix);
    QFETCH(bool, toPublish);
    QFETCH(QString, field);
    QFETCH(QString, says);
    if (ca == u"{ca}") {
        TestCertificates certificates;
        QVERIFY(certificates.make(m_dir->filePath(QStringLiteral("tls"))));
        ca = certificates.caFile;
    } else if (ca == u"{notca}") {
        // Looks like one at a glance, and is none.
        ca = m_dir->filePath(QStringLiteral("ca.pem"));
        QFile file(ca);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("-----BEGIN CERTIFICATE-----\n");
    }
    open();
    m_page->setNeedsAddress(toPublish);
    m_page->address()->setText(address);
    m_page->user()->setText(user);
    m_page->passwordField()->setText(password);
    if (!name.isEmpty())
        m_page->meterName()->setText(name);
    m_page->caFile()->setText(ca);
    m_page->prefix()->setText(prefix);
    QSignalSpy accepted(m_dialog.get(), &QDialog::accepted);
    clickOk();

    if (field.isEmpty()) {
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        const PublishPreferences kept = m_page->preferences();
        QCOMPARE(kept.address, address);
        QCOMPARE(kept.user, user);
        QCOMPARE(kept.caFile, ca);
        QCOMPARE(kept.prefix, prefix);
        return;
    }
    QCOMPARE(accepted.count(), 0);
    QVERIFY(m_dialog->isVisible());
    QLabel *problem = m_dialog->problemLabel();
    QVERIFY(problem->isVisible());
    QVERIFY2(problem->text().contains(says), qPrintable(problem->text()));
    // The password is never part of a message.
    QVERIFY(!problem->text().contains(u"secret"));
    QCOMPARE(m_dialog->currentPage(), m_page);
    QCOMPARE(QApplication::focusWidget()->objectName(), field);
}

void TestSettingsDialog::problemGoesOnceTheFieldIsEdited()
{
    open();
    m_page->address()->setText(QStringLiteral("http://broker.lab"));
    clickOk();
    QVERIFY(m_dialog->problemLabel()->isVisible());
    QTest::keyClick(m_page->address(), Qt::Key_End);
    QTest::keyClicks(m_page->address(), QStringLiteral("x"));
    QVERIFY(!m_dialog->problemLabel()->isVisible());
}

void TestSettingsDialog::problemMovesNoField_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("ca");
    QTest::newRow("one line") << "http://broker.lab"
                              << "";
    // More lines than the room kept: the dialog grows below the pages.
    QTest::newRow("many lines") << "mqtts://broker.lab"
                                << "/nonexistent/" + QString(40, u'd') + "/" + QString(40, u'e')
            + "/" + QString(40, u'f') + "/ca.pem";
}

void TestSettingsDialog::problemMovesNoField()
{
    QFETCH(QString, address);
    QFETCH(QString, ca);
    open();
    m_page->address()->setText(address);
    m_page->caFile()->setText(ca);
    // Where everything on the page is, in the dialog.
    const auto places = [this] {
        QList<QRect> rects;
        for (const QWidget *w : m_page->findChildren<QWidget *>())
            rects << QRect(w->mapTo(m_dialog.get(), QPoint(0, 0)), w->size());
        return rects;
    };
    QApplication::sendPostedEvents();
    const QList<QRect> before = places();
    clickOk();
    QLabel *problem = m_dialog->problemLabel();
    QVERIFY(problem->isVisible());
    QApplication::sendPostedEvents();
    QCOMPARE(places(), before);
    // The problem shows whole, and so do the page's own lines.
    QVERIFY(problem->height() >= problem->heightForWidth(problem->width()));
    for (const char *name : {"PublishingIntro", "MeterNameHint"}) {
        const auto *label = m_page->findChild<QLabel *>(QLatin1String(name));
        QVERIFY(label);
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), name);
    }
}

void TestSettingsDialog::problemSaidBeforeShowingShowsWhole()
{
    // As the window opens the dialog when publishing cannot start.
    m_dialog = std::make_unique<SettingsDialog>();
    m_page = new PublishingPage({}, m_prompter);
    m_dialog->addPage(m_page);
    m_dialog->showProblem(m_page, QStringLiteral("publishing could not start: ").repeated(12),
                          m_page->address());
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QLabel *problem = m_dialog->problemLabel();
    QVERIFY(problem->isVisible());
    QVERIFY(problem->height() >= problem->heightForWidth(problem->width()));
    for (const char *name : {"PublishingIntro", "MeterNameHint"}) {
        const auto *label = m_page->findChild<QLabel *>(QLatin1String(name));
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), name);
    }
}

void TestSettingsDialog::defaultNameFollowsThePort()
{
    PublishPreferences preferences;
    preferences.port = 3;
    open(preferences);
    const QString byDefault = MeterName::defaultName(3);
    QVERIFY(byDefault.endsWith(u"-COM3"));
    QCOMPARE(m_page->meterName()->text(), byDefault);
    // Left as shown, the name stays the default and follows the port.
    QVERIFY(m_page->preferences().meterName.isEmpty());
    m_page->meterName()->clear();
    QVERIFY(m_page->preferences().meterName.isEmpty());
    QCOMPARE(m_page->prefix()->placeholderText(), QStringLiteral("voltari/") + byDefault);

    m_page->meterName()->setText(QStringLiteral("bench3"));
    QCOMPARE(m_page->preferences().meterName, QStringLiteral("bench3"));
    QCOMPARE(m_page->prefix()->placeholderText(), QStringLiteral("voltari/bench3"));
}

void TestSettingsDialog::caFileFromTheChooser()
{
    const QString chosen = m_dir->filePath(QStringLiteral("lab-ca.pem"));
    m_prompter.choose(chosen);
    open();
    m_page->caFileBrowse()->click();
    QCOMPARE(m_page->caFile()->text(), chosen);
    QCOMPARE(m_prompter.asked.size(), 1);
    QCOMPARE(m_prompter.asked[0].request.mode, Prompter::FileRequest::Open);
    QCOMPARE(m_prompter.asked[0].request.title, QStringLiteral("CA Certificate"));

    // A cancelled chooser keeps the file.
    m_prompter.cancelDialog();
    m_page->caFileBrowse()->click();
    QCOMPARE(m_page->caFile()->text(), chosen);
}

void TestSettingsDialog::passwordOnlyWhenTyped()
{
    PublishPreferences preferences;
    preferences.address = QStringLiteral("mqtt://broker.lab");
    preferences.user = QStringLiteral("anna");
    open(preferences);
    QVERIFY(m_page->passwordField()->text().isEmpty());
    QCOMPARE(m_page->passwordField()->echoMode(), QLineEdit::Password);
    QVERIFY(!m_page->password());
    QTest::keyClicks(m_page->passwordField(), QStringLiteral("s3cret"));
    QCOMPARE(m_page->password(), std::optional<QByteArray>("s3cret"));
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
