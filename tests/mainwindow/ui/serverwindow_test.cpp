// The catalogue server address: where it comes from, the window that names it, and the requests
// that follow it.

#include "buildconfig.h"
#include "localization/clslanguages.h"
#include "online/datetext.h"
#include "online/reports.h"
#include "online/serveraddress.h"
#include "online/serverprobe.h"
#include "platform/scripteddialogs.h"
#include "platform/settings.h"
#include "qstringprinter.h"
#include "servedwindow.h"
#include "testhttpserver.h"
#include "unreachableserver.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace mavrel;
using mavrel::test::TestHttpServer;

namespace {

constexpr int kWaitMs = 15000;

QByteArray refusedAddress()
{
    return "http://127.0.0.1:" + QByteArray::number(TestHttpServer::refusedPort());
}

} // namespace

TEST(ServerAddressTest, StoredAddressSitsBetweenEnvironmentAndBuild)
{
    test::ViewerFolders folders;
    struct Row
    {
        const char *environment;
        const char *stored;
        QByteArray expected;
        AddressSource source;
    };
    const Row rows[] = {
        {"", "", MAVREL_DEFAULT_CATALOGUE_URL, AddressSource::BuiltIn},
        {"", "http://10.0.0.5:81/", "http://10.0.0.5:81", AddressSource::Setting},
        {"", "ftp://10.0.0.5", MAVREL_DEFAULT_CATALOGUE_URL, AddressSource::BuiltIn},
        {"http://10.1.2.3:9000/", "http://10.0.0.5:81", "http://10.1.2.3:9000",
         AddressSource::Environment},
    };
    for (const Row &row : rows) {
        qputenv("MAVREL_CATALOGUE_URL", row.environment);
        storeSetting(SettingKey::CatalogueServer, QString::fromLatin1(row.stored));
        const ServerAddress inUse = catalogueServerAddressInUse();
        EXPECT_EQ(inUse.address, row.expected) << row.environment << " / " << row.stored;
        EXPECT_EQ(inUse.source, row.source) << row.environment << " / " << row.stored;
    }
    qputenv("MAVREL_CATALOGUE_URL", mavrel::testing::kUnreachableServer);

    const std::pair<QString, QByteArray> typed[] = {
        {u"  HTTPS://Catalogue.Example:8443/base// "_s, "https://catalogue.example:8443/base"},
        {u"http://127.0.0.1:8080"_s, "http://127.0.0.1:8080"},
        {u"ftp://catalogue.example"_s, {}},
        {u"file:///etc/passwd"_s, {}},
        {u"127.0.0.1:8080"_s, {}},
        {u"http://"_s, {}},
        {u"http://host/?page="_s, {}},
        {u"http://user:secret@host"_s, {}},
        {u"http://host/#x"_s, {}},
    };
    for (const auto &[text, expected] : typed) {
        const Result<QByteArray> address = normalizeServerAddress(text);
        EXPECT_EQ(address.ok(), !expected.isEmpty()) << text.toStdString();
        if (address) {
            EXPECT_EQ(address.value(), expected) << text.toStdString();
        }
    }
}

TEST(ServerProbeTest, SaysWhatTheAddressAnswered)
{
    using Kind = ServerProbeResult::Kind;
    TestHttpServer http;
    ASSERT_TRUE(http.listen());
    TestHttpServer silent;
    ASSERT_TRUE(silent.listen());
    TestHttpServer::Route silence;
    silence.mode = TestHttpServer::Mode::Silent;
    silent.setDefaultRoute(silence);
    TestHttpServer wrong;
    ASSERT_TRUE(wrong.listen());
    wrong.serve("/ostrel/currentdate.asp", "<html>Welcome</html>");
    TestHttpServer huge;
    ASSERT_TRUE(huge.listen());
    huge.serveEndless("/ostrel/currentdate.asp");
    http.serve("/ostrel/currentdate.asp", "  12/10/2026 1:32:02 AM\r\n");

    struct Row
    {
        QByteArray address;
        Kind kind;
        int status;
        QString detail;
    };
    const Row rows[] = {
        {http.url(""), Kind::Answered, 200, u"12/10/2026 1:32:02 AM"_s},
        {http.url("/missing"), Kind::HttpStatus, 404, {}},
        {wrong.url(""), Kind::NotADate, 200, {}},
        {huge.url(""), Kind::NotADate, 200, {}},
        {refusedAddress(), Kind::Refused, 0, {}},
        {silent.url(""), Kind::TimedOut, 0, {}},
    };
    for (const Row &row : rows) {
        ServerProbe probe;
        probe.setTimeout(500);
        QSignalSpy done(&probe, &ServerProbe::finished);
        probe.start(row.address);
        // The answer comes from the event loop, never from start() itself.
        EXPECT_TRUE(probe.running()) << row.address.constData();
        EXPECT_EQ(done.count(), 0);
        ASSERT_TRUE(done.wait(kWaitMs)) << row.address.constData();
        EXPECT_FALSE(probe.running());
        const auto result = done.at(0).at(0).value<ServerProbeResult>();
        EXPECT_EQ(result.kind, row.kind) << row.address.constData();
        EXPECT_EQ(result.httpStatus, row.status) << row.address.constData();
        EXPECT_EQ(result.detail, row.detail) << row.address.constData();
        QTest::qWait(50);
        EXPECT_EQ(done.count(), 1) << "answered twice: " << row.address.constData();
    }
}

namespace mavrel::test {

class ServerWindowTest : public ServedWindowTest
{
protected:
    void TearDown() override
    {
        qputenv("MAVREL_CATALOGUE_URL", mavrel::testing::kUnreachableServer);
        ServedWindowTest::TearDown();
    }

    // Opens the window from the Update Channels menu, as a user does.
    QDialog *openWindow()
    {
        QAction *item = form->findChild<QAction *>(u"mnuUpdateItem4"_s);
        if (!item || !item->isEnabled() || !item->isVisible())
            return nullptr;
        item->trigger();
        QDialog *window = form->findChild<QDialog *>(u"frmServer"_s);
        return window && window->isVisible() ? window : nullptr;
    }
    template<typename W> static W *control(QDialog *window, const char *name)
    {
        return window->findChild<W *>(QLatin1StringView(name));
    }
    // Clicks Test and waits until the answer is shown.
    static QString test(QDialog *window, const QString &address)
    {
        control<QLineEdit>(window, "txtAddress")->setText(address);
        QPushButton *button = control<QPushButton>(window, "cmdTest");
        button->click();
        // The window stays live while it asks, with the button off so it asks once.
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, kWaitMs));
        return control<QLabel>(window, "lblResult")->text();
    }
};

TEST_F(ServerWindowTest, TestsTypedAddressesAndStoresTheChosenOne)
{
    load();
    const QByteArray refused = refusedAddress();
    const QString server = QString::fromLatin1(this->server->baseUrl());

    // The environment names the server: the window shows it, says so, and stores nothing.
    QDialog *window = openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(control<QLineEdit>(window, "txtAddress")->text(), server);
    EXPECT_TRUE(control<QLineEdit>(window, "txtAddress")->isReadOnly());
    EXPECT_TRUE(control<QLabel>(window, "lblOverride")->isVisible());
    const QString answer = test(window, server);
    ASSERT_TRUE(answer.startsWith(u"The server answered: "_s)) << answer.toStdString();
    EXPECT_TRUE(parseDateText(QStringView(answer).sliced(21))) << answer.toStdString();
    control<QPushButton>(window, "cmdOK")->click();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->findChild<QDialog *>(u"frmServer"_s); }));
    EXPECT_EQ(readSetting(SettingKey::CatalogueServer), QString());

    // Without it, the stored address is the one shown and the one that can change.
    storeSetting(SettingKey::CatalogueServer,
                 QLatin1StringView(mavrel::testing::kUnreachableServer));
    qunsetenv("MAVREL_CATALOGUE_URL");
    window = openWindow();
    ASSERT_NE(window, nullptr);
    auto *address = control<QLineEdit>(window, "txtAddress");
    EXPECT_EQ(address->text(), QLatin1StringView(mavrel::testing::kUnreachableServer));
    EXPECT_FALSE(address->isReadOnly());
    EXPECT_FALSE(control<QLabel>(window, "lblOverride")->isVisible());
    EXPECT_EQ(test(window, QString::fromLatin1(refused)),
              u"Could not reach 127.0.0.1:%1: connection refused"_s.arg(
                  QUrl::fromEncoded(refused).port()));
    EXPECT_EQ(test(window, server + u"/nothing"_s),
              u"That is not a catalogue server: %1 answered with status 404"_s.arg(
                  QUrl(server).authority()));

    // Not http(s): refused, the window stays and nothing is stored.
    address->setText(u"ftp://127.0.0.1"_s);
    control<QPushButton>(window, "cmdOK")->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(control<QLabel>(window, "lblResult")->text().startsWith(u"Only an http://"_s));
    EXPECT_EQ(catalogueServerAddress(), mavrel::testing::kUnreachableServer);
    // Cancel keeps the stored address.
    address->setText(server);
    control<QPushButton>(window, "cmdCancel")->click();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->findChild<QDialog *>(u"frmServer"_s); }));
    EXPECT_EQ(catalogueServerAddress(), mavrel::testing::kUnreachableServer);

    window = openWindow();
    ASSERT_NE(window, nullptr);
    control<QLineEdit>(window, "txtAddress")->setText(server + u"/"_s);
    control<QPushButton>(window, "cmdOK")->click();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->findChild<QDialog *>(u"frmServer"_s); }));
    EXPECT_EQ(readSetting(SettingKey::CatalogueServer), server);

    // Updates and reports now reach the stored server.
    ScriptedDialogs dialogs;
    Dialogs *previous = setDialogs(&dialogs);
    form->cmdUpdate->click();
    setDialogs(previous);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_TRUE(dialogs.shown()[0].text.startsWith(u"Downloaded "_s))
        << dialogs.shown()[0].text.toStdString();
    sendData("Demo Test Card", "RATING", "4", {});
    const QList<CatalogueServer::Report> reports = reportsSinceStart();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].type + ' ' + reports[0].item, "RATING Demo Test Card");
}

TEST_F(ServerWindowTest, SpeaksTheChosenLanguage)
{
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(SHIPPED_LOCALIZATION),
                            temp.path() + u"/app/Localization.txt"_s));
    load();
    struct Row
    {
        QString language;
        QString menuItem;
        QString caption;
        QString cancel;
        QString refused;
    };
    const Row rows[] = {
        {u"English"_s, u"Catalogue Server…"_s, u"Catalogue Server"_s, u"Cancel"_s,
         u"Could not reach %1: connection refused"_s},
        {u"Deutsch"_s, u"Katalogserver…"_s, u"Katalogserver"_s, u"Abbrechen"_s,
         u"%1 ist nicht erreichbar: Verbindung abgelehnt"_s},
        {u"Español"_s, u"Servidor del catálogo…"_s, u"Servidor del catálogo"_s, u"Cancelar"_s,
         u"No se pudo contactar con %1: conexión rechazada"_s},
        {u"Français"_s, u"Serveur du catalogue…"_s, u"Serveur du catalogue"_s, u"Annuler"_s,
         u"Impossible de joindre %1 : connexion refusée"_s},
    };
    const QByteArray refused = refusedAddress();
    for (const Row &row : rows) {
        form->languages().setCurrentLanguage(row.language);
        form->languages().ChangeLanguage(form->localizable(), row.language);
        EXPECT_EQ(form->findChild<QAction *>(u"mnuUpdateItem4"_s)->text(), row.menuItem);
        QDialog *window = openWindow();
        ASSERT_NE(window, nullptr) << row.language.toStdString();
        EXPECT_EQ(window->windowTitle(), row.caption);
        EXPECT_EQ(control<QPushButton>(window, "cmdCancel")->text(), row.cancel);
        EXPECT_EQ(test(window, QString::fromLatin1(refused)),
                  row.refused.arg(QUrl::fromEncoded(refused).authority()));
        window->close();
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !form->findChild<QDialog *>(u"frmServer"_s); }));
    }
}

} // namespace mavrel::test
