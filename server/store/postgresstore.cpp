#include "server/store/postgresstore.h"

#include "server/store/sqlhelpers.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace mavrel::server {

using namespace sql;

namespace {

// Any number that identifies this schema's start-up lock among the database's advisory locks.
constexpr const char *kSchemaLock = "SELECT pg_advisory_xact_lock(7240411)";
// Two servers swapping in guides at once would each delete before the other inserts.
constexpr const char *kGuideLock = "SELECT pg_advisory_xact_lock(7240412)";
// The layout the schema files make, kept in meta. 2: the bounded reports log; 3: the guide.
constexpr int kSchemaVersion = 3;

} // namespace

struct PostgresStore::PgQueries
{
    explicit PgQueries(const QSqlDatabase &db)
        : clock(db), oldestWriter(db), syncIds(db), recordReport(db), addMany(db)
    {}
    QSqlQuery clock, oldestWriter, syncIds, recordReport, addMany;
};

PostgresStore::PostgresStore(QString connection, StoreOptions options)
    : SqlStore(std::move(connection), std::move(options))
{}

PostgresStore::~PostgresStore()
{
    m_pg.reset();
}

Result<std::unique_ptr<CatalogueStore>> PostgresStore::open(const QString &location,
                                                            StoreOptions options)
{
    const QString connection = u"catalogue-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<PostgresStore> store(new PostgresStore(connection, std::move(options)));
    if (auto r = store->connect(location); !r)
        return r.error();
    return std::unique_ptr<CatalogueStore>(std::move(store));
}

Result<void> PostgresStore::connect(const QString &location)
{
    // postgresql://user:password@host:port/dbname
    const QUrl url(location);
    if (!url.isValid() || url.host().isEmpty())
        return Result<void>::failure(u"not a database address: %1"_s.arg(location));
    m_db = QSqlDatabase::addDatabase(u"QPSQL"_s, m_connection);
    if (!m_db.isValid())
        return Result<void>::failure(u"the PostgreSQL driver (QPSQL) is not installed"_s);
    m_db.setHostName(url.host());
    m_db.setPort(url.port(5432));
    m_db.setUserName(url.userName());
    m_db.setPassword(url.password());
    const QString name = url.path().mid(1);
    m_db.setDatabaseName(name.isEmpty() ? url.userName() : name);
    m_db.setConnectOptions(u"connect_timeout=5;application_name=catalogue-server"_s);
    const QString shown = url.toDisplayString(QUrl::RemovePassword);
    if (!m_db.open())
        return Result<void>::failure(u"cannot open %1: %2"_s.arg(shown, m_db.lastError().text()));
    if (auto r = runText(m_db, u"SET client_min_messages TO warning"_s); !r)
        return r;
    // Several servers may start at once: one creates the tables, the others wait for it.
    if (!m_db.transaction())
        return Result<void>::failure(u"database: %1"_s.arg(m_db.lastError().text()));
    auto schema = [&]() -> Result<void> {
        if (auto r = runText(m_db, QString::fromLatin1(kSchemaLock)); !r)
            return r;
        // A schema in place is left alone: even CREATE INDEX IF NOT EXISTS locks its table, and
        // the servers' own workers may be recording reports meanwhile.
        QSqlQuery version(m_db);
        if (!version.exec(u"SELECT to_regclass('meta') IS NOT NULL"_s) || !version.next())
            return Result<void>::failure(u"database: %1"_s.arg(version.lastError().text()));
        if (version.value(0).toBool() &&
            (!version.exec(u"SELECT COALESCE(MAX(value), 0) FROM meta WHERE key = 'schema'"_s) ||
             !version.next()))
            return Result<void>::failure(u"database: %1"_s.arg(version.lastError().text()));
        if (version.value(0).toLongLong() >= kSchemaVersion)
            return {};
        // An earlier schema's reports table held every report: what it counted stays counted.
        QSqlQuery q(m_db);
        qint64 counted = -1;
        if (!q.exec(u"SELECT to_regclass('reports') IS NOT NULL AND NOT EXISTS (SELECT 1 FROM"
                    " information_schema.columns WHERE table_schema = current_schema() AND"
                    " table_name = 'reports' AND column_name = 'slot')"_s) ||
            !q.next())
            return Result<void>::failure(u"database: %1"_s.arg(q.lastError().text()));
        if (q.value(0).toBool()) {
            if (!q.exec(u"SELECT COALESCE(MAX(seq), 0) FROM reports"_s) || !q.next())
                return Result<void>::failure(u"database: %1"_s.arg(q.lastError().text()));
            counted = q.value(0).toLongLong();
            if (auto r = runText(m_db, u"DROP TABLE reports"_s); !r)
                return r;
        }
        q.finish();
        if (auto r = runScript(m_db, u"postgres_schema.sql"_s); !r)
            return r;
        const QString function = resourceText(u"record_report.sql"_s);
        if (function.isEmpty())
            return Result<void>::failure(
                u"database: record_report.sql is missing from the build"_s);
        if (auto r = runText(m_db, function); !r)
            return r;
        if (counted >= 0) {
            if (auto r = runText(
                    m_db,
                    u"INSERT INTO report_tally (slot, n) VALUES (0, %1)"
                    " ON CONFLICT (slot) DO UPDATE SET n = report_tally.n + %1"_s.arg(counted));
                !r)
                return r;
        }
        return runText(m_db, u"INSERT INTO meta (key, value) VALUES ('schema', %1) ON CONFLICT"
                             " (key) DO UPDATE SET value = EXCLUDED.value"_s.arg(kSchemaVersion));
    };
    if (auto r = schema(); !r) {
        m_db.rollback();
        return r;
    }
    if (!m_db.commit())
        return Result<void>::failure(u"database commit: %1"_s.arg(m_db.lastError().text()));
    if (auto r = prepare(); !r)
        return r;
    m_pg = std::make_unique<PgQueries>(m_db);
    return prepareAll({
        {&m_pg->clock, u"SELECT floor(extract(epoch FROM clock_timestamp()))::bigint,"
                       " (SELECT value FROM meta WHERE key = 'handed_out')"_s},
        // The oldest transaction of another server still under way: its changes may be stamped
        // as early as its start and not be visible yet.
        {&m_pg->oldestWriter, u"SELECT floor(extract(epoch FROM min(xact_start)))::bigint"
                              " FROM pg_stat_activity WHERE datname = current_database()"
                              " AND pid <> pg_backend_pid() AND xact_start IS NOT NULL"
                              " AND backend_type = 'client backend'"_s},
        {&m_pg->syncIds, u"SELECT setval(pg_get_serial_sequence('channels', 'id'),"
                         " (SELECT MAX(id) FROM channels))"_s},
        {&m_pg->recordReport,
         u"SELECT record_report(?::BIGINT, ?::BIGINT, ?::TEXT, ?::BYTEA, ?::BYTEA, ?::BYTEA,"
         " ?::BOOLEAN, ?::INTEGER, ?::INTEGER, ?::BIGINT, ?::INTEGER, ?::INTEGER, ?::INTEGER)"_s},
        {&m_pg->addMany, resourceText(u"postgres_add_many.sql"_s)},
    });
}

Result<void> PostgresStore::beginTransaction()
{
    if (!m_db.transaction())
        return Result<void>::failure(u"database: %1"_s.arg(m_db.lastError().text()));
    return {};
}

Result<void> PostgresStore::commitTransaction()
{
    if (!m_db.commit())
        return Result<void>::failure(u"database commit: %1"_s.arg(m_db.lastError().text()));
    return {};
}

void PostgresStore::rollbackTransaction()
{
    m_db.rollback();
}

Result<void> PostgresStore::readClock()
{
    // A batch's transaction: its changes all take the time it started with.
    if (m_inBatch && m_batchClockRead)
        return {};
    // One clock for every server process, and the latest date any of them handed out.
    QSqlQuery &q = m_pg->clock;
    if (auto r = run(q); !r)
        return r;
    if (q.next()) {
        m_dbNow = q.value(0).toLongLong();
        m_handedOut = std::max(m_handedOut, q.value(1).toLongLong());
    }
    q.finish();
    m_batchClockRead = m_inBatch;
    return {};
}

Result<void> PostgresStore::lockGuides()
{
    return runText(m_db, QString::fromLatin1(kGuideLock));
}

QString PostgresStore::nowAndNextQuery() const
{
    // No rowid to fetch by: a lateral probe per guide id and direction reads the row itself.
    return u"SELECT g.guide_id, n.start, n.stop, n.title, x.start, x.stop, x.title"
           " FROM programme_guides g LEFT JOIN LATERAL (SELECT start, stop, title FROM programmes p"
           " WHERE p.guide_id = g.guide_id AND p.start <= ? ORDER BY p.start DESC LIMIT 1) n"
           " ON true LEFT JOIN LATERAL (SELECT start, stop, title FROM programmes p"
           " WHERE p.guide_id = g.guide_id AND p.start > ? ORDER BY p.start LIMIT 1) x ON true"
           " ORDER BY g.guide_id"_s;
}

Result<qint64> PostgresStore::oldestOtherWriter()
{
    return single(m_pg->oldestWriter);
}

Result<void> PostgresStore::explicitIdUsed()
{
    // An id given by hand leaves the identity sequence behind: move it past the largest id.
    auto r = run(m_pg->syncIds);
    m_pg->syncIds.finish();
    return r;
}

void PostgresStore::batchCommitted()
{
    // Without statistics of a freshly filled table, PostgreSQL finds a report's channels by
    // scanning the whole address index as well as the name index, until autovacuum analyses it
    // (a minute or more). The channels are committed; statistics that fail to update cost only
    // speed.
    (void)runText(m_db, u"ANALYZE channels"_s);
}

Result<void> PostgresStore::recordReportOnce(const Report &report)
{
    int stars = 0;
    const ReportAction action = reportAction(report, &stars);
    QSqlQuery &q = m_pg->recordReport;
    int i = 0;
    q.bindValue(i++, m_options.clock ? QVariant(m_options.clock())
                                     : QVariant(QMetaType(QMetaType::LongLong)));
    q.bindValue(i++, m_handedOut);
    q.bindValue(i++, report.client);
    q.bindValue(i++, blob(report.type));
    q.bindValue(i++, blob(report.value));
    q.bindValue(i++, blob(report.item));
    q.bindValue(i++, report.admin);
    q.bindValue(i++, int(action));
    q.bindValue(i++, stars);
    q.bindValue(i++, kVoteWindowSecs);
    q.bindValue(i++, kDeadReporters);
    q.bindValue(i++, reportLogSlot(report.client));
    // Votes past the window go every few votes, four for each vote cast since.
    int prune = 0;
    if ((action == Favorite || action == Rate) && ++m_votesCast >= kVotesPerPrune) {
        prune = 4 * m_votesCast;
        m_votesCast = 0;
    }
    q.bindValue(i++, prune);
    auto r = run(q);
    q.finish();
    return r;
}

Result<QList<AddResult>> PostgresStore::insertSourceRun(const QList<const SourceEntry *> &entries,
                                                        const QString &source)
{
    using R = Result<QList<AddResult>>;
    QByteArray fields[6];
    QByteArray favorites = "{", ratingSums = "{", ratingCounts = "{", dead = "{";
    for (QByteArray &f : fields)
        f = "{";
    for (const SourceEntry *e : entries) {
        const NewChannel &c = e->channel;
        // Every text element quoted: an empty one must be.
        const bool first = favorites.size() == 1;
        const char *sep = first ? "\"" : ",\"";
        const QByteArray *values[] = {&c.name, &c.kind, &c.url, &c.lang, &c.spare1, &c.spare2};
        for (int i = 0; i < 6; ++i)
            fields[i].append(sep).append(values[i]->toHex()).append('"');
        if (!first) {
            favorites += ',';
            ratingSums += ',';
            ratingCounts += ',';
            dead += ',';
        }
        favorites += QByteArray::number(std::max<qint64>(0, c.favorites));
        ratingSums += QByteArray::number(c.ratingSum, 'g', QLocale::FloatingPointShortest);
        ratingCounts += QByteArray::number(c.ratingCount);
        dead += e->down ? '1' : '0';
    }
    QSqlQuery &q = m_pg->addMany;
    int i = 0;
    for (QByteArray &f : fields)
        q.bindValue(i++, QString::fromLatin1(f.append('}')));
    q.bindValue(i++, QString::fromLatin1(favorites.append('}')));
    q.bindValue(i++, QString::fromLatin1(ratingSums.append('}')));
    q.bindValue(i++, QString::fromLatin1(ratingCounts.append('}')));
    q.bindValue(i++, QString::fromLatin1(dead.append('}')));
    const qint64 t = stamp();
    q.bindValue(i++, t);
    q.bindValue(i++, t);
    q.bindValue(i++, source);
    if (auto r = run(q); !r)
        return r.error();
    QList<AddResult> out;
    out.reserve(entries.size());
    while (q.next()) {
        if (!q.value(0).isNull())
            out.append(AddResult{AddOutcome::Added, q.value(0).toLongLong(), {}});
        else
            out.append(AddResult{AddOutcome::Duplicate, q.value(1).toLongLong(),
                                 u"address already listed"_s});
    }
    q.finish();
    if (out.size() != entries.size())
        return R::failure(
            u"database: %1 outcomes for %2 channels"_s.arg(out.size()).arg(entries.size()));
    return out;
}

Result<void> PostgresStore::addFreshChannels(const QList<const SourceEntry *> &fresh,
                                             const QList<qsizetype> &at, QList<AddResult> &out,
                                             const QString &source)
{
    QList<const SourceEntry *> run;
    QList<qsizetype> runAt;
    auto flush = [&]() -> Result<void> {
        if (run.isEmpty())
            return {};
        auto added = insertSourceRun(run, source);
        if (!added)
            return added.error();
        for (qsizetype k = 0; k < runAt.size(); ++k)
            out[runAt[k]] = added.value()[k];
        const int rows = int(run.size());
        run.clear();
        runAt.clear();
        if (auto r = batchStep(rows); !r)
            return r;
        return readClock();
    };
    for (qsizetype k = 0; k < fresh.size(); ++k) {
        const SourceEntry &e = *fresh[k];
        // A wanted id is kept only when no channel before it took it, one by one.
        if (e.channel.wantedId <= 0) {
            run.append(&e);
            runAt.append(at[k]);
            if (run.size() == kChannelsPerInsert) {
                if (auto r = flush(); !r)
                    return r;
            }
            continue;
        }
        if (auto r = flush(); !r)
            return r;
        auto added = addSourceChannel(e, source);
        if (!added)
            return added.error();
        out[at[k]] = added.value();
        if (auto r = batchStep(); !r)
            return r;
        if (auto r = readClock(); !r)
            return r;
    }
    return flush();
}

} // namespace mavrel::server
