// The catalogue server address: where it comes from, the window that names it, who follows it.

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

#include <tuple>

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

} // namespace

TEST(ServerAddressTest, StoredAddressSitsBetweenEnvironmentAndBuild)
{
    test::ViewerFolders folders;
    const QByteArray builtIn = MAVREL_DEFAULT_CATALOGUE_URL;
    const std::tuple<const char *, const char *, QByteArray, AddressSource> rows[] = {
        {"", "http://10.0.0.5:81/", "http://10.0.0.5:81", AddressSource::Setting},
        {"", "ftp://10.0.0.5", builtIn, AddressSource::BuiltIn},
        {"http://10.1.2.3:9000/", "http://10.0.0.5:81", "http://10.1.2.3:9000",
         AddressSource::Environment},
    };
    for (const auto &[environment, stored, expected, source] : rows) {
        qputenv("MAVREL_CATALOGUE_URL", environment);
        storeSetting(SettingKey::CatalogueServer, QString::fromLatin1(stored));
        const ServerAddress inUse = catalogueServerAddressInUse();
        EXPECT_EQ(inUse.address, expected) << environment << " / " << stored;
        EXPECT_EQ(inUse.source, source) << environment << " / " << stored;
    }
    qputenv("MAVREL_CATALOGUE_URL", mavrel::testing::kUnreachableServer);

    const std::pair<QString, QByteArray> typed[] = {
        {u"  HTTPS://Catalogue.Example:8443/base// "_s, "https://catalogue.example:8443/base"},
        {u"ftp://catalogue.example"_s, {}},
        {u"127.0.0.1:8080"_s, {}},
        {u"http://"_s, {}},
        {u"http://host/?page="_s, {}},
        {u"http://user:secret@host"_s, {}},
    };
    for (const auto &[text, expected] : typed) {
        const Result<QByteArray> address = normalizeServerAddress(text);
        EXPECT_EQ(address.ok() ? address.value() : QByteArray(), expected) << text.toStdString();
    }
}

// What the window's test does not meet against the real server: odd answers and silence.
TEST(ServerProbeTest, SaysWhatTheAddressAnswered)
{
    using Kind = ServerProbeResult::Kind;
    TestHttpServer http;
    ASSERT_TRUE(http.listen());
    http.serve("/page/ostrel/currentdate.asp", "<html>Welcome</html>");
    http.serveEndless("/endless/ostrel/currentdate.asp");
    http.serveSilent("/silent/ostrel/currentdate.asp");
    const std::pair<QByteArray, Kind> rows[] = {
        {"/missing", Kind::HttpStatus},
        {"/page", Kind::NotADate},
        {"/endless", Kind::NotADate},
        {"/silent", Kind::TimedOut},
    };
    for (const auto &[path, kind] : rows) {
        ServerProbe probe;
        probe.setTimeout(500);
        QSignalSpy done(&probe, &ServerProbe::finished);
        probe.start(http.url(path));
        // The answer comes from the event loop, never from start() itself.
        EXPECT_TRUE(probe.running() && done.isEmpty()) << path.constData();
        ASSERT_TRUE(done.wait(kWaitMs)) << path.constData();
        EXPECT_EQ(done.at(0).at(0).value<ServerProbeResult>().kind, kind) << path.constData();
        QTest::qWait(50);
        EXPECT_EQ(done.count(), 1) << "answered twice: " << path.constData();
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
        form->findChild<QAction *>(u"mnuUpdateItem4"_s)->trigger();
        return form->findChild<QDialog *>(u"frmServer"_s, Qt::FindDirectChildrenOnly);
    }
    bool closed()
    {
        return QTest::qWaitFor([this] { return !form->findChild<QDialog *>(u"frmServer"_s); });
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
    const QByteArray refused = TestHttpServer::refusedUrl();
    const QString server = QString::fromLatin1(this->server->baseUrl());

    // The environment names the server: the window shows it, says so, and stores nothing.
    QDialog *window = openWindow();
    ASSERT_NE(window, nullptr);
    auto *address = control<QLineEdit>(window, "txtAddress");
    EXPECT_EQ(address->text(), server);
    EXPECT_TRUE(address->isReadOnly());
    EXPECT_TRUE(control<QLabel>(window, "lblOverride")->isVisible());
    const QString answer = test(window, server);
    ASSERT_TRUE(answer.startsWith(u"The server answered: "_s)) << answer.toStdString();
    EXPECT_TRUE(parseDateText(QStringView(answer).sliced(21)));
    control<QPushButton>(window, "cmdOK")->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(readSetting(SettingKey::CatalogueServer), QString());

    // Without it, the stored address is the one shown and the one that can change.
    storeSetting(SettingKey::CatalogueServer,
                 QLatin1StringView(mavrel::testing::kUnreachableServer));
    qunsetenv("MAVREL_CATALOGUE_URL");
    window = openWindow();
    ASSERT_NE(window, nullptr);
    address = control<QLineEdit>(window, "txtAddress");
    EXPECT_EQ(address->text(), QLatin1StringView(mavrel::testing::kUnreachableServer));
    EXPECT_FALSE(address->isReadOnly() || control<QLabel>(window, "lblOverride")->isVisible());
    EXPECT_EQ(test(window, QString::fromLatin1(refused)),
              u"Could not reach 127.0.0.1:%1: connection refused"_s.arg(
                  QUrl::fromEncoded(refused).port()));

    // Not http(s): refused, the window stays and nothing is stored.
    address->setText(u"ftp://127.0.0.1"_s);
    control<QPushButton>(window, "cmdOK")->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(control<QLabel>(window, "lblResult")->text().startsWith(u"Only an http://"_s));
    EXPECT_EQ(catalogueServerAddress(), mavrel::testing::kUnreachableServer);
    address->setText(server); // Cancel keeps the stored address

    control<QPushButton>(window, "cmdCancel")->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(catalogueServerAddress(), mavrel::testing::kUnreachableServer);

    window = openWindow();
    ASSERT_NE(window, nullptr);
    control<QLineEdit>(window, "txtAddress")->setText(server + u"/"_s);
    control<QPushButton>(window, "cmdOK")->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(readSetting(SettingKey::CatalogueServer), server);

    // Updates and reports now reach the stored server.
    ScriptedDialogs dialogs;
    Dialogs *previous = setDialogs(&dialogs);
    ui->cmdUpdate->click();
    setDialogs(previous);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_TRUE(dialogs.shown()[0].text.startsWith(u"Downloaded "_s));
    sendData("Demo Test Card", "RATING", "4", {});
    ASSERT_EQ(reportsSinceStart().size(), 1);
    EXPECT_EQ(reportsSinceStart()[0].item, "Demo Test Card");
}

} // namespace mavrel::test
