// The command line of catalogue-server: its options (a --config file's too), usage and exit codes.

#pragma once

#include "platform/result.h"
#include "server/http/cataloguehttpserver.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mavrel::server::app {

enum Exit
{
    ExitOk = 0,
    ExitFailure = 1,
    ExitUsage = 2
};

inline constexpr char kUsage[] =
    "Usage:\n"
    "  catalogue-server [serve] --db DATABASE [--config FILE] [--listen ADDRESS] [--port N]\n"
    "                           [--demo] [--localization FILE] [--threads N]\n"
    "                           [--max-connections N] [--per-address N]\n"
    "                           [--idle-timeout SECONDS] [--head-timeout SECONDS]\n"
    "                           [--report-rate N] [--videos DIR] [--video-log FILE]\n"
    "                           [--report-log FILE]\n"
    "                           [--staff-tokens FILE]\n"
    "                           [--sync SOURCE --every DURATION [--guide GUIDE]...]...\n"
    "  catalogue-server import --db DATABASE [--guide GUIDE]... SOURCE...\n"
    "  catalogue-server sync --db DATABASE [--guide GUIDE]... SOURCE...\n"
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
    "         answered to FILE. --report-log appends each report recorded to FILE, one\n"
    "         line each: type, value and channel name percent-encoded, and 1 for a staff\n"
    "         report, else 0 (the database keeps only what its rules need).\n"
    "         SIGTERM or SIGINT stops taking connections, lets the requests under way finish\n"
    "         (5 seconds at most), closes the database and exits with 0.\n"
    "         Limits: --threads worker threads (default 4 on SQLite; 16 on PostgreSQL, whose\n"
    "         requests mostly wait for the database); --max-connections connections at\n"
    "         once, more wait (default 4000); --per-address connections at once from one\n"
    "         client address, more are closed unanswered (default 64, 0 for no limit);\n"
    "         --idle-timeout closes a connection silent for that long (default 15 s);\n"
    "         --head-timeout closes one whose request line and headers are not complete\n"
    "         that long after it opened or its previous reply (default 10 s); near the\n"
    "         connection limit the connections waiting longest for them go first.\n"
    "         --report-rate: reports one client address may send a second, five times as\n"
    "         many at once; more are answered 429 (default 20, 0 for no limit).\n"
    "         A request line and headers may take 64 KiB, headers alone 16 KiB; beyond that\n"
    "         the request is refused (414 or 431) and its connection closed.\n"
    "         --staff-tokens FILE names the staff tokens, one a line (blank lines and lines\n"
    "         starting with # are skipped). A report's staff flag (admin=true) counts only\n"
    "         with one of them in its X-Mavrel-Staff header (the first line of the viewer's\n"
    "         admin.txt), or from a loopback client of a server that listens on loopback\n"
    "         only; otherwise it is an ordinary OFFLINE report. A file that cannot be read\n"
    "         ends the server with exit code 2.\n"
    "         --sync SOURCE --every DURATION syncs SOURCE (as the sync command does) at\n"
    "         start and then every DURATION (a number with s, m, h or d; at least 1m); a\n"
    "         failed sync is reported and tried again at the next turn. Several pairs may\n"
    "         be given. --guide GUIDE after a pair (on its line in a --config file) reads\n"
    "         that programme guide after each of its syncs, as the sync command does.\n"
    "import   adds the channels of catalogue files (Data.txt form), M3U/M3U8 playlists and\n"
    "         radio directory station lists (a JSON array of stations), from files or\n"
    "         http:// and https:// addresses, and prints how many were added, skipped and\n"
    "         duplicate. A source owns the channels it added; it lists at most 300,000.\n"
    "sync     brings the channels a source owns in line with it: adds new ones, updates\n"
    "         names and categories, marks the ones it no longer lists dead (back alive when\n"
    "         listed again). Figures, reports and other channels are left alone. A source\n"
    "         that cannot be read or lists no channel changes nothing.\n"
    "         import and sync then read the programme guides (XMLTV, plain or gzip) that\n"
    "         playlists name (x-tvg-url, http and https only) and each --guide GUIDE (a file\n"
    "         or an http:// or https:// address): the programmes from 6 hours ago to 7 days\n"
    "         ahead of the channels whose guide id the catalogue has replace theirs, once\n"
    "         the whole guide read without error. A sync then drops programmes that ended\n"
    "         over 6 hours ago. Served as /guide/now.txt and /guide/day.txt.\n"
    "export   writes the catalogue a viewer is given (its channels that are not dead) to\n"
    "         standard output as catalogue lines (CR LF).\n"
    "remove   removes channels by id; viewers drop them with their next update.\n"
    "\n"
    "Exit codes: 0 success, 1 failure (database, file or network), 2 bad arguments.\n";

void err(const QString &text);
// Writes the problem and the hint to --help; returns ExitUsage.
int usageError(const QString &text);

struct Options
{
    QString command = QStringLiteral("serve");
    QString db;
    QString listen = QStringLiteral("127.0.0.1");
    int port = 8077;
    bool demo = false;
    // The translations shipped with the viewer, built into the server.
    QString localization = QStringLiteral(":/localization/Localization.txt");
    FrontLimits limits;
    bool threadsGiven = false;
    QString videos;
    QString videoLog;
    QString reportLog;
    QStringList rest;
    QStringList guides; // import and sync: read after the sources' channels
    struct Sync
    {
        QString source;
        qint64 everySecs = 0;
        QStringList guides; // read after each run of this sync
    };
    QList<Sync> syncs;
    QList<QByteArray> staffTokens;
    bool help = false;
};

// "90s", "15m", "6h", "1d", in seconds.
Result<qint64> parseDuration(const QString &text);

// The command and its options (a --config file's too).
Result<void> parseArguments(const QStringList &args, Options &o);

} // namespace mavrel::server::app
