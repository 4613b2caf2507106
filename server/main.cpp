// catalogue-server: serves the catalogue to viewers, imports and exports it.

#include "buildconfig.h"
#include "server/democlips.h"
#include "server/demomedia.h"
#include "server/httpserver.h"
#include "server/importer.h"
#include "server/pages.h"
#include "server/store.h"
#include "server/videosite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace mavrel::server;

namespace {

enum Exit
{
    ExitOk = 0,
    ExitFailure = 1,
    ExitUsage = 2
};

const char kUsage[] =
    "Usage:\n"
    "  catalogue-server [serve] --db DATABASE [--listen ADDRESS] [--port N] [--demo]\n"
    "                           [--localization FILE] [--threads N] [--max-connections N]\n"
    "                           [--per-address N] [--idle-timeout SECONDS]\n"
    "                           [--videos DIR] [--video-log FILE]\n"
    "  catalogue-server import --db DATABASE SOURCE...\n"
    "  catalogue-server export --db DATABASE\n"
    "  catalogue-server remove --db DATABASE ID...\n"
    "  catalogue-server --help | --version\n"
    "\n"
    "DATABASE is an SQLite file (created on first use), or a PostgreSQL database given as\n"
    "postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME, which several servers can share; its\n"
    "tables are created on first use.\n"
    "\n"
    "serve    answers the viewers on ADDRESS (default 127.0.0.1) and port N (default 8077;\n"
    "         0 picks a free one). The first line of output is 'listening on http://HOST:PORT'.\n"
    "         The database is created on first use; --demo seeds an empty one with channels\n"
    "         whose streams this server generates itself under /media/. --localization names\n"
    "         the file served as /Languages/26/Localization.txt instead of the translations\n"
    "         shipped with the viewer.\n"
    "         --videos serves the video files under DIR as a video site (/browse, /results,\n"
    "         /watch, /v/ID); a subfolder names a category, a file name the title. With\n"
    "         --demo, generated clips in several categories are added (made once, next to\n"
    "         the database, in demo-videos/). --video-log appends each video-site request\n"
    "         answered to FILE.\n"
    "         SIGTERM or SIGINT stops taking connections, lets the requests under way finish\n"
    "         (5 seconds at most), closes the database and exits with 0.\n"
    "         Limits: --threads worker threads (default 4 on SQLite; 16 on PostgreSQL, whose\n"
    "         requests mostly wait for the database); --max-connections connections at\n"
    "         once, more wait (default 4000); --per-address connections at once from one\n"
    "         client address, more are closed unanswered (default 64, 0 for no limit);\n"
    "         --idle-timeout closes a connection silent for that long (default 15 s).\n"
    "         A request line and headers may take 64 KiB, headers alone 16 KiB; beyond that\n"
    "         the request is refused (414 or 431) and its connection closed.\n"
    "import   adds the channels of catalogue files (Data.txt form) and M3U/M3U8 playlists,\n"
    "         and prints how many were added, skipped and duplicate.\n"
    "export   writes the catalogue to standard output as catalogue lines (CR LF).\n"
    "remove   removes channels by id; viewers drop them with their next update.\n"
    "\n"
    "Exit codes: 0 success, 1 failure (database, file or network), 2 bad arguments.\n";

void err(const QString &text)
{
    std::fprintf(stderr, "catalogue-server: %s\n", qPrintable(text));
}

int usageError(const QString &text)
{
    err(text);
    std::fputs("Try 'catalogue-server --help'.\n", stderr);
    return ExitUsage;
}

// The demo clips live beside an SQLite database; a PostgreSQL server keeps them in the cache.
QString demoClipFolder(const QString &db)
{
    if (isPostgresLocation(db))
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
               u"/mavrel-catalogue/demo-videos"_s;
    return QFileInfo(db).absolutePath() + u"/demo-videos"_s;
}

struct Options
{
    QString command = u"serve"_s;
    QString db;
    QString listen = u"127.0.0.1"_s;
    int port = 8077;
    bool demo = false;
    // The translations shipped with the viewer, built into the server.
    QString localization = u":/localization/Localization.txt"_s;
    FrontLimits limits;
    bool threadsGiven = false;
    QString videos;
    QString videoLog;
    QStringList rest;
    bool help = false;
};

// Returns an error text, or nothing on success.
std::optional<QString> parseArguments(const QStringList &args, Options &o)
{
    int i = 1;
    if (i < args.size() && !args[i].startsWith(u'-')) {
        o.command = args[i++];
        if (o.command != u"serve" && o.command != u"import" && o.command != u"export" &&
            o.command != u"remove")
            return u"unknown command '%1'"_s.arg(o.command);
    }
    for (; i < args.size(); ++i) {
        const QString &a = args[i];
        auto next = [&](QString &out) -> bool {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        if (a == u"--help" || a == u"-h") {
            o.help = true;
        } else if (a == u"--db") {
            if (!next(o.db))
                return u"--db needs a file or a postgresql:// address"_s;
        } else if (a == u"--listen" && o.command == u"serve") {
            if (!next(o.listen))
                return u"--listen needs an address"_s;
        } else if (a == u"--port" && o.command == u"serve") {
            QString text;
            bool ok = false;
            if (!next(text) || (o.port = text.toInt(&ok), !ok) || o.port < 0 || o.port > 65535)
                return u"--port needs a number from 0 to 65535"_s;
        } else if (a == u"--demo" && o.command == u"serve") {
            o.demo = true;
        } else if (a == u"--localization" && o.command == u"serve") {
            if (!next(o.localization))
                return u"--localization needs a file"_s;
        } else if (o.command == u"serve" && (a == u"--threads" || a == u"--max-connections" ||
                                             a == u"--per-address" || a == u"--idle-timeout")) {
            QString text;
            bool ok = false;
            const uint min = a == u"--per-address" ? 0 : 1;
            const uint n = next(text) ? text.toUInt(&ok) : 0;
            if (!ok || n < min || n > 100000)
                return u"%1 needs a number from %2 to 100000"_s.arg(a).arg(min);
            o.threadsGiven = o.threadsGiven || a == u"--threads";
            (a == u"--threads"           ? o.limits.threads
             : a == u"--max-connections" ? o.limits.maxConnections
             : a == u"--per-address"     ? o.limits.perAddress
                                         : o.limits.idleTimeoutSecs) = n;
        } else if (a == u"--video-log" && o.command == u"serve") {
            if (!next(o.videoLog))
                return u"--video-log needs a file"_s;
        } else if (a == u"--videos" && o.command == u"serve") {
            if (!next(o.videos))
                return u"--videos needs a folder"_s;
        } else if (a.startsWith(u'-') && a.size() > 1) {
            return u"unknown option '%1'"_s.arg(a);
        } else if (o.command == u"import" || o.command == u"remove") {
            o.rest.append(a);
        } else {
            return u"unexpected argument '%1'"_s.arg(a);
        }
    }
    if (o.help)
        return std::nullopt;
    if (o.db.isEmpty())
        return u"--db DATABASE is required"_s;
    if ((o.command == u"import" || o.command == u"remove") && o.rest.isEmpty())
        return o.command == u"import" ? u"import needs at least one SOURCE"_s
                                      : u"remove needs at least one ID"_s;
    return std::nullopt;
}

// Many idle connections need as many descriptors: take what the system allows.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int serve(const Options &o, CatalogueStore &store)
{
    QHostAddress address;
    if (!address.setAddress(o.listen))
        return usageError(u"--listen: '%1' is not an IP address"_s.arg(o.listen));
    raiseDescriptorLimit();
    // The stop signals are taken by sigwait below; every server thread inherits them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    CataloguePages pages(store, o.localization);
    // SQLite takes one writer at a time: every thread shares the one store. PostgreSQL serves
    // many connections at once: each worker thread gets a connection of its own.
    struct Worker : PageWorker
    {
        std::unique_ptr<CatalogueStore> store;
        std::unique_ptr<CataloguePages> ownPages;
        CataloguePages &pages() override { return *ownPages; }
    };
    auto makeWorker = [&o]() -> std::unique_ptr<PageWorker> {
        auto opened = CatalogueStore::open(o.db);
        if (!opened) {
            err(opened.error().message);
            return nullptr;
        }
        auto w = std::make_unique<Worker>();
        w->store = std::move(opened).value();
        w->ownPages = std::make_unique<CataloguePages>(*w->store, o.localization);
        return w;
    };
    FrontLimits limits = o.limits;
    if (isPostgresLocation(o.db) && !o.threadsGiven)
        limits.threads = 16;
    std::unique_ptr<CatalogueHttpServer> front =
        isPostgresLocation(o.db) ? std::make_unique<CatalogueHttpServer>(makeWorker, limits)
                                 : std::make_unique<CatalogueHttpServer>(pages, limits);
    CatalogueHttpServer &server = *front;
    const QList<SiteVideo> videos = scanVideoFolder(o.videos);
    if (!o.videos.isEmpty() && videos.isEmpty())
        err(u"--videos: no video files under '%1'"_s.arg(o.videos));
    VideoSitePages videoSite(videos);
    videoSite.setRequestLog(o.videoLog);
    server.setVideoSite(&videoSite);
    // The demo clips are made once, beside the database; the first time takes seconds, so the
    // server answers meanwhile and lists them when they are ready.
    // A stop ends it after the clip under way; it is joined on every way out.
    std::atomic<bool> stopClips = false;
    std::jthread clipMaker;
    if (o.demo) {
        const QString clips = demoClipFolder(o.db);
        clipMaker = std::jthread([&videoSite, &stopClips, videos, clips] {
            demo::writeDemoClips(clips, &stopClips);
            videoSite.setVideos(videos + scanVideoFolder(clips));
        });
    }
    const auto finishClips = qScopeGuard([&] {
        stopClips = true;
        if (clipMaker.joinable())
            clipMaker.join();
    });
    const quint16 port = server.listen(address, quint16(o.port));
    if (port == 0) {
        err(u"cannot listen on %1:%2: %3"_s.arg(o.listen).arg(o.port).arg(server.errorString()));
        return ExitFailure;
    }
    const QString host =
        address == QHostAddress::Any || address == QHostAddress::AnyIPv4 ||
                address == QHostAddress::AnyIPv6
            ? u"127.0.0.1"_s
            : (address.protocol() == QAbstractSocket::IPv6Protocol ? u"[%1]"_s.arg(o.listen)
                                                                   : o.listen);
    const QString base = u"http://%1:%2"_s.arg(host).arg(port);
    if (o.demo) {
        auto empty = store.isEmpty();
        if (!empty) {
            err(empty.error().message);
            return ExitFailure;
        }
        if (empty.value()) {
            for (const NewChannel &c : demo::channels(base)) {
                if (auto r = store.addChannel(c); !r) {
                    err(r.error().message);
                    return ExitFailure;
                }
            }
        }
    }
    std::printf("listening on %s\n", qPrintable(base));
    std::fflush(stdout);
    int signal = 0;
    while (sigwait(&stopSignals, &signal) != 0) {
    }
    server.stop(5000);
    return ExitOk;
}

int importSources(const Options &o, CatalogueStore &store)
{
    int exit = ExitOk;
    for (const QString &source : o.rest) {
        auto counts = importSource(store, source);
        if (!counts) {
            err(counts.error().message);
            exit = ExitFailure;
            continue;
        }
        std::printf("%s: added %lld, skipped %lld, duplicate %lld\n", qPrintable(source),
                    counts.value().added, counts.value().skipped, counts.value().duplicate);
    }
    return exit;
}

int exportCatalogue(CatalogueStore &store)
{
    auto lines = store.exportCatalogue();
    if (!lines) {
        err(lines.error().message);
        return ExitFailure;
    }
    const QByteArray &bytes = lines.value();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0) {
        err(u"cannot write the catalogue"_s);
        return ExitFailure;
    }
    return ExitOk;
}

int removeChannels(const Options &o, CatalogueStore &store)
{
    int exit = ExitOk;
    for (const QString &text : o.rest) {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        if (!ok)
            return usageError(u"'%1' is not a channel id"_s.arg(text));
        auto removed = store.removeChannel(id);
        if (!removed) {
            err(removed.error().message);
            return ExitFailure;
        }
        if (!removed.value()) {
            err(u"no channel %1"_s.arg(id));
            exit = ExitFailure;
        }
    }
    return exit;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"catalogue-server"_s);
    if (QCoreApplication::arguments().value(1) == u"--version") {
        std::printf("catalogue-server %d.%d\n", MAVREL_VERSION_MAJOR, MAVREL_VERSION_MINOR);
        return ExitOk;
    }
    Options o;
    if (const auto problem = parseArguments(QCoreApplication::arguments(), o))
        return usageError(*problem);
    if (o.help) {
        std::fputs(kUsage, stdout);
        return ExitOk;
    }
    auto store = CatalogueStore::open(o.db);
    if (!store) {
        err(store.error().message);
        return ExitFailure;
    }
    if (o.command == u"import")
        return importSources(o, *store.value());
    if (o.command == u"export")
        return exportCatalogue(*store.value());
    if (o.command == u"remove")
        return removeChannels(o, *store.value());
    return serve(o, *store.value());
}
