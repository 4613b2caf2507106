#pragma once

#include "catalogue/channelrecord.h"
#include "platform/result.h"
#include "server/catalogue/rules.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace mavrel::server {

struct StoreOptions
{
    qint64 updateMarginSecs = kUpdateMarginSecs;
    // Seconds since the epoch, UTC; the system clock unless a test sets one.
    std::function<qint64()> clock;
};

// A channel as it enters the catalogue. url is plain.
struct NewChannel
{
    QByteArray name;
    QByteArray kind;
    QByteArray url;
    QByteArray lang;
    QByteArray spare1;
    QByteArray spare2;
    qint64 favorites = 0;
    double ratingSum = 0;
    qint64 ratingCount = 0;
    qint64 wantedId = 0; // kept when free (imports of a catalogue file keep the viewers' ids)
};

// A channel its source lists, with what the catalogue does not keep.
struct SourceEntry
{
    NewChannel channel;
    bool down = false; // the source's own check failed: imported as dead
};

// Channels one PostgreSQL statement of addSourceChannels adds at most.
constexpr int kChannelsPerInsert = 500;

enum class AddOutcome
{
    Added,
    Duplicate,
    Invalid
};

struct AddResult
{
    AddOutcome outcome = AddOutcome::Invalid;
    qint64 id = 0;
    QString reason;
};

// Whether a --db value names a PostgreSQL database rather than an SQLite file.
bool isPostgresLocation(const QString &location);

// Why a channel cannot enter the catalogue, or nothing when it can.
std::optional<QString> channelProblem(const NewChannel &channel);

struct ChannelState
{
    ChannelRecord record; // favorites and rating as the update lines carry them
    bool removed = false;
    bool dead = false;
    qint64 changed = 0;
    qint64 deadChanged = 0;
    qint64 ratingCount = 0;
};

// A channel as its source brought it, for a sync.
struct SourceChannel
{
    qint64 id = 0;
    QByteArray name;
    QByteArray kind;
    QByteArray url;
    QByteArray lang;
    bool dead = false;
    // 0: listed; 1: dead because its source no longer lists it; 2: no longer listed, and dead
    // already before (a dead mark of the viewers' reports, which its return does not lift).
    int vanished = 0;
};

struct Report
{
    QByteArray type;
    QByteArray value;
    QByteArray item; // already unescaped
    bool admin = false;
    QString client;
};

// The catalogue, its reports and votes, in one SQLite file (WAL). Every statement is prepared;
// every accepted change is committed before the caller answers. Not thread-safe: one thread at
// a time uses a store.
//
// Times are whole seconds since the epoch, UTC. Dates handed to viewers to be stored are always
// earlier than the current second, and changes are stamped with the current second (never
// earlier than a handed-out date), so no change can share a second with a stored date.
class CatalogueStore
{
public:
    // A file name opens SQLite; "postgresql://user:password@host:port/dbname" opens PostgreSQL,
    // where several server processes may share one database. The schema is created on first use.
    static Result<std::unique_ptr<CatalogueStore>> open(const QString &path,
                                                        StoreOptions options = {});
    ~CatalogueStore();
    CatalogueStore(const CatalogueStore &) = delete;
    CatalogueStore &operator=(const CatalogueStore &) = delete;

    qint64 now() const;

    Result<AddResult> addChannel(const NewChannel &channel);
    // Many adds in one transaction: for imports.
    Result<void> beginBatch();
    Result<void> commitBatch();
    void rollbackBatch();
    Result<bool> removeChannel(qint64 id);

    // The date of the latest change of the catalogue (the initial update date when empty).
    Result<qint64> latestChange();
    // The date currentdate.asp answers: the latest change or the latest dead mark, whichever
    // is later, so that a viewer's exchange reaches the dead-channel list too. Dead marks are
    // not changes: ordinary update replies never carry them.
    Result<qint64> latestUpdateDate();
    // Update lines of every channel added, changed or removed after since (minus the margin).
    // `covered`, when given, receives the date a viewer that merged this reply may store: every
    // change up to it is in the reply, and it counts as handed out.
    Result<QByteArray> updateReply(qint64 since, const QString &client, qint64 *covered = nullptr);
    // Removal lines of every channel that became dead after since (minus the margin). Its
    // `covered` is since (no later than any date handed out), so that the one date a viewer
    // keeps for both lists stays where the ordinary update needs it.
    Result<QByteArray> deadReply(qint64 since, const QString &client, qint64 *covered = nullptr);
    // The date a viewer stores after its merge: the `covered` date of its reply when it sends
    // it (never later than a date handed out), else the one remembered for its address.
    Result<qint64> dateFor(const QString &client, std::optional<qint64> covered = std::nullopt);
    // The lines of updateReply (deadOnly: deadReply) without the bookkeeping of any one viewer's
    // fetch, so that one reading serves every viewer asking the same (fetched() does the rest per
    // viewer). Only reads: a connection of its own may run it beside the one that writes.
    // `settled` receives the latest date all of whose changes are in the lines. Fails as soon as
    // *stop turns true.
    Result<QByteArray> readReplyLines(qint64 since, bool deadOnly, qint64 *settled,
                                      const std::atomic<bool> *stop = nullptr);
    // One viewer's fetch of lines read earlier: its address's read memory keeps `stored`, which is
    // handed out as well for the ordinary update (its reply's COVERED date).
    Result<void> fetched(const QString &client, qint64 since, qint64 stored, bool handOutStored);

    Result<void> recordReport(const Report &report);
    // A viewer's submission; stars 1 to 5 count as the submitter's rating, anything else not.
    Result<AddResult> submit(const NewChannel &channel, int stars, const QString &client);

    Result<QByteArray> exportCatalogue(); // catalogue lines, CR LF
    Result<std::optional<ChannelState>> channel(qint64 id);
    Result<qint64> reportCount();
    Result<qint64> channelCount(); // not removed
    Result<bool> isEmpty();

    // Sources own the channels they brought. None of these touch figures or reports.
    Result<QList<SourceChannel>> sourceChannels(const QString &source); // not removed
    Result<void> claimChannel(qint64 id, const QString &source);
    // New channels of a source, each with the outcome addChannel gives it in this order; the
    // source owns the added ones, and the ones it knows to be down arrive dead. On PostgreSQL
    // each run of channels without a wanted id takes one statement per kChannelsPerInsert.
    Result<QList<AddResult>> addSourceChannels(const QList<const SourceEntry *> &entries,
                                               const QString &source);
    // Name, kind and language as the source now lists them: a catalogue change.
    Result<void> updateSourceFields(qint64 id, const NewChannel &channel);
    // No longer listed by its source: dead (unless it is already).
    Result<void> vanish(qint64 id, bool alreadyDead);
    // Listed again: alive (a catalogue change) if its vanishing killed it.
    Result<void> relist(qint64 id, bool revive);
    // A channel its source already knows to be down: out of the viewers' lists until revived.
    Result<void> markDeadOnArrival(qint64 id);

private:
    struct Queries;
    struct SourceQueries;
    Result<void> prepareSourceQueries();
    CatalogueStore(QString connection, StoreOptions options);
    Result<void> prepare();
    Result<void> openPostgres(const QString &location);
    // PostgreSQL: the database's clock and the latest handed-out date, once per operation.
    Result<void> readClock();
    // The latest second all of whose changes are committed and visible.
    Result<qint64> settledBefore();
    Result<void> recordReportOnce(const Report &report);
    // PostgreSQL: the whole report in one call of the database's record_report.
    Result<void> recordReportInDatabase(const Report &report);
    Result<AddResult> submitOnce(const NewChannel &channel, int stars, const QString &client);
    qint64 stamp();
    Result<void> handOut(qint64 date);
    Result<void> rememberRead(const QString &client, qint64 since, qint64 stored);
    Result<AddResult> insertChannel(const NewChannel &channel);
    Result<AddResult> addSourceChannel(const SourceEntry &entry, const QString &source);
    // PostgreSQL: valid channels without a wanted id whose addresses differ from each other, in
    // one statement; the outcomes in their order.
    Result<QList<AddResult>> insertSourceRun(const QList<const SourceEntry *> &entries,
                                             const QString &source);
    Result<void> vote(qint64 channel, const QString &client, int kind, int stars);
    Result<void> applyReport(const Report &report);

    QString m_connection;
    // Held rather than looked up by name, so that a store handed from thread to thread (one at a
    // time) keeps working.
    QSqlDatabase m_db;
    StoreOptions m_options;
    qint64 m_handedOut = 0;
    qint64 m_dbNow = 0;
    bool m_postgres = false;
    bool m_inBatch = false;
    bool m_batchClockRead = false;
    std::unique_ptr<Queries> m_q;
    std::unique_ptr<SourceQueries> m_sq;
};

} // namespace mavrel::server
