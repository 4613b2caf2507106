// catalogue-server: serves the catalogue to viewers, imports and exports it.

#include "buildconfig.h"
#include "server/catalogue/pages.h"
#include "server/catalogue/updatereplies.h"
#include "server/demo/democlips.h"
#include "server/demo/demomedia.h"
#include "server/http/httpserver.h"
#include "server/sources/importer.h"
#include "server/store/store.h"
#include "server/videosite/videosite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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
    "  catalogue-server [serve] --db DATABASE [--config FILE] [--listen ADDRESS] [--port N]\n"
    "                           [--demo] [--localization FILE] [--threads N]\n"
    "                           [--max-connections N] [--per-address N]\n"
    "                           [--idle-timeout SECONDS] [--videos DIR] [--video-log FILE]\n"
    "                           [--sync SOURCE --every DURATION]...\n"
    "  catalogue-server import --db DATABASE SOURCE...\n"
    "  catalogue-server sync --db DATABASE SOURCE...\n"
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
    "         Started by systemd socket activation (LISTEN_PID, LISTEN_FDS), it serves on\n"
    "         the socket systemd passes, and --listen and --port are ignored; the first\n"
    "         line names the socket's address.\n"
    "         --config reads serve options from FILE as if given where --config stands\n"
    "         (later options win; --sync pairs add up): one option a line as on the\n"
    "         command line, with its value (a --sync SOURCE with its --every DURATION),\n"
    "         values without blanks; blank lines and lines starting with # are skipped. A\n"
    "         file that cannot be read or a bad line ends the server with exit code 2.\n"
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
    "         --sync SOURCE --every DURATION syncs SOURCE (as the sync command does) at\n"
    "         start and then every DURATION (a number with s, m, h or d; at least 1m); a\n"
    "         failed sync is reported and tried again at the next turn. Several pairs may\n"
    "         be given.\n"
    "import   adds the channels of catalogue files (Data.txt form), M3U/M3U8 playlists and\n"
    "         radio directory station lists (a JSON array of stations), from files or\n"
    "         http:// and https:// addresses, and prints how many were added, skipped and\n"
    "         duplicate. A source owns the channels it added.\n"
    "sync     brings the channels a source owns in line with it: adds new ones, updates\n"
    "         names and categories, marks the ones it no longer lists dead (back alive when\n"
    "         listed again). Figures, reports and other channels are left alone. A source\n"
    "         that cannot be read or lists no channel changes nothing.\n"
    "export   writes the catalogue a viewer is given (its channels that are not dead) to\n"
    "         standard output as catalogue lines (CR LF).\n"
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
    struct Sync
    {
        QString source;
        qint64 everySecs = 0;
    };
    QList<Sync> syncs;
    bool help = false;
};

// "90s", "15m", "6h", "1d"; nothing when unreadable.
std::optional<qint64> parseDuration(const QString &text)
{
    if (text.size() < 2)
        return std::nullopt;
    const QChar unit = text.back();
    const qint64 scale = unit == u's'   ? 1
                         : unit == u'm' ? 60
                         : unit == u'h' ? 3600
                         : unit == u'd' ? 86400
                                        : 0;
    bool ok = false;
    const qint64 n = text.chopped(1).toLongLong(&ok);
    if (!ok || scale == 0 || n <= 0 || n > 366 * 86400 / scale)
        return std::nullopt;
    return n * scale;
}

std::optional<QString> readConfig(const QString &file, Options &o);

// Takes the options in args from i on. Returns an error text, or nothing on success.
std::optional<QString> parseOptions(const QStringList &args, qsizetype i, Options &o, bool inConfig)
{
    for (; i < args.size(); ++i) {
        const QString &a = args[i];
        auto next = [&](QString &out) -> bool {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        if ((a == u"--help" || a == u"-h") && !inConfig) {
            o.help = true;
        } else if (a == u"--config" && o.command == u"serve" && !inConfig) {
            QString file;
            if (!next(file))
                return u"--config needs a file"_s;
            if (const auto problem = readConfig(file, o))
                return problem;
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
        } else if (a == u"--sync" && o.command == u"serve") {
            Options::Sync sync;
            if (!next(sync.source))
                return u"--sync needs a source"_s;
            o.syncs.append(sync);
        } else if (a == u"--every" && o.command == u"serve") {
            QString text;
            const auto secs = next(text) ? parseDuration(text) : std::nullopt;
            if (!secs || *secs < 60)
                return u"--every needs a duration of at least 1m (such as 30m, 6h or 1d)"_s;
            if (o.syncs.isEmpty() || o.syncs.back().everySecs != 0)
                return u"--every follows a --sync SOURCE"_s;
            o.syncs.back().everySecs = *secs;
        } else if (a.startsWith(u'-') && a.size() > 1) {
            return u"unknown option '%1'"_s.arg(a);
        } else if (o.command == u"import" || o.command == u"sync" || o.command == u"remove") {
            o.rest.append(a);
        } else {
            return u"unexpected argument '%1'"_s.arg(a);
        }
    }
    return std::nullopt;
}

// A configuration file holds serve options as on the command line, a line holding an option and
// its value (or a --sync SOURCE --every DURATION pair); blank lines and lines starting with #
// are skipped. Values cannot hold blanks.
std::optional<QString> readConfig(const QString &file, Options &o)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return u"cannot read the configuration file %1: %2"_s.arg(file, f.errorString());
    static const QRegularExpression blanks(u"\\s+"_s);
    int number = 0;
    while (!f.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        std::optional<QString> problem;
        if (!words.first().startsWith(u"--"))
            problem = u"expected an option such as --demo, found '%1'"_s.arg(words.first());
        else
            problem = parseOptions(words, 0, o, true);
        if (!problem && words.contains(u"--sync"_s) && o.syncs.back().everySecs == 0)
            problem = u"--sync %1 needs --every DURATION on its line"_s.arg(o.syncs.back().source);
        if (problem)
            return u"%1:%2: %3"_s.arg(file).arg(number).arg(*problem);
    }
    if (f.error() != QFileDevice::NoError)
        return u"cannot read the configuration file %1: %2"_s.arg(file, f.errorString());
    return std::nullopt;
}

// Returns an error text, or nothing on success.
std::optional<QString> parseArguments(const QStringList &args, Options &o)
{
    int i = 1;
    if (i < args.size() && !args[i].startsWith(u'-')) {
        o.command = args[i++];
        if (o.command != u"serve" && o.command != u"import" && o.command != u"sync" &&
            o.command != u"export" && o.command != u"remove")
            return u"unknown command '%1'"_s.arg(o.command);
    }
    if (const auto problem = parseOptions(args, i, o, false))
        return problem;
    if (o.help)
        return std::nullopt;
    if (o.db.isEmpty())
        return u"--db DATABASE is required"_s;
    if ((o.command == u"import" || o.command == u"sync" || o.command == u"remove") &&
        o.rest.isEmpty())
        return o.command == u"remove" ? u"remove needs at least one ID"_s
                                      : u"%1 needs at least one SOURCE"_s.arg(o.command);
    for (const Options::Sync &sync : o.syncs) {
        if (sync.everySecs == 0)
            return u"--sync %1 needs --every DURATION"_s.arg(sync.source);
    }
    return std::nullopt;
}

// The listening socket systemd passes to a socket-activated service: descriptor 3 when
// LISTEN_PID names this process and LISTEN_FDS is 1. The variables are removed either way, so
// that nothing started from here takes them for its own.
struct PassedSocket
{
    int socket = -1;
    QString error;
};

PassedSocket takePassedSocket()
{
    const QByteArray pid = qgetenv("LISTEN_PID");
    const QByteArray fds = qgetenv("LISTEN_FDS");
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    PassedSocket passed;
    bool ok = false;
    if (pid.isEmpty() || pid.toLongLong(&ok) != getpid() || !ok)
        return passed;
    const int count = fds.toInt(&ok);
    constexpr int firstPassed = 3; // SD_LISTEN_FDS_START
    if (!ok || count < 0)
        passed.error =
            u"LISTEN_FDS='%1' is not a number of sockets"_s.arg(QString::fromLatin1(fds));
    else if (count > 1)
        passed.error = u"%1 sockets were passed (LISTEN_FDS); the server takes one"_s.arg(count);
    else if (count == 1)
        passed.socket = firstPassed;
    return passed;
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

QByteArray countsText(const QString &source, const ImportCounts &c, bool sync)
{
    QByteArray text = source.toUtf8() + ": added " + QByteArray::number(c.added) + ", skipped " +
                      QByteArray::number(c.skipped) + ", duplicate " +
                      QByteArray::number(c.duplicate);
    if (sync)
        text += ", updated " + QByteArray::number(c.updated) + ", vanished " +
                QByteArray::number(c.vanished) + ", returned " + QByteArray::number(c.returned);
    if (c.options > 0)
        text += ", player options skipped " + QByteArray::number(c.options);
    return text;
}

// Syncs the --sync sources on a thread and a database connection of their own, each at start
// and then at its interval, until stopped.
class SyncRunner
{
public:
    SyncRunner(const Options &o) : m_db(o.db), m_syncs(o.syncs) {}
    ~SyncRunner() { stop(); }

    void start()
    {
        if (m_syncs.isEmpty())
            return;
        m_thread = std::jthread([this] { run(); });
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cancel = true;
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        auto opened = CatalogueStore::open(m_db);
        if (!opened) {
            err(u"sync: "_s + opened.error().message);
            return;
        }
        CatalogueStore &store = *opened.value();
        using Clock = std::chrono::steady_clock;
        QList<Clock::time_point> due(m_syncs.size(), Clock::now());
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            Clock::time_point next = Clock::time_point::max();
            for (qsizetype i = 0; i < m_syncs.size(); ++i) {
                if (Clock::now() >= due[i]) {
                    lock.unlock();
                    FetchLimits limits;
                    limits.cancel = &m_cancel;
                    auto counts = syncSource(store, m_syncs[i].source, limits);
                    if (counts)
                        std::printf(
                            "sync %s\n",
                            countsText(m_syncs[i].source, counts.value(), true).constData());
                    else
                        err(u"sync: "_s + counts.error().message);
                    std::fflush(stdout);
                    lock.lock();
                    due[i] = Clock::now() + std::chrono::seconds(m_syncs[i].everySecs);
                }
                next = std::min(next, due[i]);
            }
            m_wake.wait_until(lock, next, [this] { return m_stop; });
        }
    }

    QString m_db;
    QList<Options::Sync> m_syncs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_cancel = false;
    std::jthread m_thread;
};

int serve(const Options &o, CatalogueStore &store, const PassedSocket &passed)
{
    QHostAddress address;
    if (!address.setAddress(o.listen))
        return usageError(u"--listen: '%1' is not an IP address"_s.arg(o.listen));
    if (!passed.error.isEmpty()) {
        err(passed.error);
        return ExitFailure;
    }
    // A passed socket names the address served; --listen and --port are left aside.
    quint16 port = 0;
    if (passed.socket >= 0) {
        sockaddr_storage bound{};
        socklen_t size = sizeof bound;
        if (getsockname(passed.socket, reinterpret_cast<sockaddr *>(&bound), &size) != 0 ||
            (bound.ss_family != AF_INET && bound.ss_family != AF_INET6)) {
            err(u"descriptor %1 (LISTEN_FDS) is not an IP socket"_s.arg(passed.socket));
            return ExitFailure;
        }
        address.setAddress(reinterpret_cast<const sockaddr *>(&bound));
        port = quint16(address.protocol() == QAbstractSocket::IPv6Protocol
                           ? ntohs(reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_port)
                           : ntohs(reinterpret_cast<const sockaddr_in *>(&bound)->sin_port));
    }
    raiseDescriptorLimit();
    // The stop signals are taken by sigwait below; every server thread inherits them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Update replies are built off the front's workers, each builder on a connection of its own
    // (on SQLite a reader beside the writer, so reports never wait for a build).
    UpdateReplyLimits replyLimits;
    replyLimits.builders = isPostgresLocation(o.db) ? 2 : 1;
    UpdateReplies replies([&o]() { return CatalogueStore::open(o.db); }, replyLimits);
    CataloguePages pages(store, o.localization);
    pages.setUpdateReplies(&replies);
    // SQLite takes one writer at a time: every thread shares the one store. PostgreSQL serves
    // many connections at once: each worker thread gets a connection of its own.
    struct Worker : PageWorker
    {
        std::unique_ptr<CatalogueStore> store;
        std::unique_ptr<CataloguePages> ownPages;
        CataloguePages &pages() override { return *ownPages; }
    };
    auto makeWorker = [&o, &replies]() -> std::unique_ptr<PageWorker> {
        auto opened = CatalogueStore::open(o.db);
        if (!opened) {
            err(opened.error().message);
            return nullptr;
        }
        auto w = std::make_unique<Worker>();
        w->store = std::move(opened).value();
        w->ownPages = std::make_unique<CataloguePages>(*w->store, o.localization);
        w->ownPages->setUpdateReplies(&replies);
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
    if (passed.socket < 0) {
        port = server.listen(address, quint16(o.port));
        if (port == 0) {
            err(u"cannot listen on %1:%2: %3"_s.arg(o.listen).arg(o.port).arg(
                server.errorString()));
            return ExitFailure;
        }
    }
    const QString host = address == QHostAddress::Any || address == QHostAddress::AnyIPv4 ||
                                 address == QHostAddress::AnyIPv6
                             ? u"127.0.0.1"_s
                             : (address.protocol() == QAbstractSocket::IPv6Protocol
                                    ? u"[%1]"_s.arg(address.toString())
                                    : address.toString());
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
    // The connection that started a socket-activated server waits in the backlog meanwhile: it
    // finds the demo channels in place.
    if (passed.socket >= 0 && server.listenOn(passed.socket) == 0) {
        err(u"cannot serve on the socket systemd passed: %1"_s.arg(server.errorString()));
        return ExitFailure;
    }
    std::printf("listening on %s\n", qPrintable(base));
    std::fflush(stdout);
    SyncRunner syncs(o);
    syncs.start();
    int signal = 0;
    while (sigwait(&stopSignals, &signal) != 0) {
    }
    // A sync under way finishes (or fails on the closed network) before the server goes.
    syncs.stop();
    server.stop(5000);
    return ExitOk;
}

int importSources(const Options &o, CatalogueStore &store)
{
    const bool sync = o.command == u"sync";
    int exit = ExitOk;
    for (const QString &source : o.rest) {
        auto counts = sync ? syncSource(store, source) : importSource(store, source);
        if (!counts) {
            err(counts.error().message);
            exit = ExitFailure;
            continue;
        }
        std::printf("%s\n", countsText(source, counts.value(), sync).constData());
    }
    std::fflush(stdout);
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
    // Before any thread: the environment is changed.
    const PassedSocket passed = takePassedSocket();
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
    if (o.command == u"import" || o.command == u"sync")
        return importSources(o, *store.value());
    if (o.command == u"export")
        return exportCatalogue(*store.value());
    if (o.command == u"remove")
        return removeChannels(o, *store.value());
    return serve(o, *store.value(), passed);
}
