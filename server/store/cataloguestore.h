#pragma once

#include "catalogue/channelrecord.h"
#include "platform/result.h"
#include "server/catalogue/rules.h"
#include "server/sources/xmltv.h"

#include <QByteArray>
#include <QList>
#include <QSet>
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
    // SQLite: how long a writer waits for the file's lock before it fails.
    int busyTimeoutMs = 5000;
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

// How a server best uses the backend a --db value names.
struct StoreTraits
{
    int defaultWorkerThreads = 4;
    // Each worker thread opens a store of its own; otherwise they take turns on one.
    bool connectionPerWorker = false;
    // Update replies built at once, each on a connection of its own.
    int updateBuilders = 1;
};

// Fails, saying why, when a channel cannot enter the catalogue.
Result<void> checkChannel(const NewChannel &channel);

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

// The catalogue, its reports and votes: in one SQLite file (WAL), or in a PostgreSQL database
// that several server processes share. Every statement is prepared; every accepted change is
// committed before the caller answers. Not thread-safe: one thread at a time uses a store.
//
// Times are whole seconds since the epoch, UTC. Dates handed to viewers to be stored are always
// earlier than the current second, and changes are stamped with the current second (never
// earlier than a handed-out date), so no change can share a second with a stored date.
class CatalogueStore
{
public:
    // A file name opens SQLite; "postgresql://user:password@host:port/dbname" opens PostgreSQL,
    // where several server processes may share one database. The schema is created on first use.
    static Result<std::unique_ptr<CatalogueStore>> open(const QString &location,
                                                        StoreOptions options = {});
    static StoreTraits traitsFor(const QString &location);
    virtual ~CatalogueStore() = default;
    CatalogueStore(const CatalogueStore &) = delete;
    CatalogueStore &operator=(const CatalogueStore &) = delete;

    virtual qint64 now() const = 0;

    virtual Result<AddResult> addChannel(const NewChannel &channel) = 0;
    // Many changes for an import or sync. They are committed in short transactions of a few
    // thousand rows (or about 50 ms) each, so that reports get their turn meanwhile; a rollback
    // undoes the changes since the last of them.
    virtual Result<void> beginBatch() = 0;
    virtual Result<void> commitBatch() = 0;
    virtual void rollbackBatch() = 0;
    virtual Result<bool> removeChannel(qint64 id) = 0;

    // The date of the latest change of the catalogue (the initial update date when empty).
    virtual Result<qint64> latestChange() = 0;
    // The date currentdate.asp answers: the latest change or the latest dead mark, whichever
    // is later, so that a viewer's exchange reaches the dead-channel list too. Dead marks are
    // not changes: ordinary update replies never carry them.
    virtual Result<qint64> latestUpdateDate() = 0;
    // Update lines of every channel added, changed or removed after since (minus the margin).
    // `covered`, when given, receives the date a viewer that merged this reply may store: every
    // change up to it is in the reply, and it counts as handed out.
    virtual Result<QByteArray> updateReply(qint64 since, const QString &client,
                                           qint64 *covered = nullptr) = 0;
    // Removal lines of every channel that became dead after since (minus the margin). Its
    // `covered` is since (no later than any date handed out), so that the one date a viewer
    // keeps for both lists stays where the ordinary update needs it.
    virtual Result<QByteArray> deadReply(qint64 since, const QString &client,
                                         qint64 *covered = nullptr) = 0;
    // The date a viewer stores after its merge: the `covered` date of its reply when it sends
    // it (never later than a date handed out), else the one remembered for its address.
    virtual Result<qint64> dateFor(const QString &client,
                                   std::optional<qint64> covered = std::nullopt) = 0;
    // The lines of updateReply (deadOnly: deadReply) without the bookkeeping of any one viewer's
    // fetch, so that one reading serves every viewer asking the same (fetched() does the rest per
    // viewer). Only reads: a connection of its own may run it beside the one that writes.
    // `settled` receives the latest date all of whose changes are in the lines. Fails as soon as
    // *stop turns true.
    virtual Result<QByteArray> readReplyLines(qint64 since, bool deadOnly, qint64 *settled,
                                              const std::atomic<bool> *stop = nullptr) = 0;
    // One viewer's fetch of lines read earlier: its address's read memory keeps `stored`, which is
    // handed out as well for the ordinary update (its reply's COVERED date).
    virtual Result<void> fetched(const QString &client, qint64 since, qint64 stored,
                                 bool handOutStored) = 0;

    // Applies the rules; the report is logged only when it names a channel (the log keeps the
    // latest report of each of kReportLogSlots buckets of client addresses per name).
    virtual Result<void> recordReport(const Report &report) = 0;
    // A viewer's submission; stars 1 to 5 count as the submitter's rating, anything else not.
    virtual Result<AddResult> submit(const NewChannel &channel, int stars,
                                     const QString &client) = 0;

    virtual Result<QByteArray> exportCatalogue() = 0; // catalogue lines, CR LF
    virtual Result<std::optional<ChannelState>> channel(qint64 id) = 0;
    // Reports recorded since the catalogue began, whether they named a channel or not.
    virtual Result<qint64> reportCount() = 0;
    virtual Result<qint64> channelCount() = 0; // not removed
    virtual Result<bool> isEmpty() = 0;

    // Sources own the channels they brought. None of these touch figures or reports.
    virtual Result<QList<SourceChannel>> sourceChannels(const QString &source) = 0; // not removed
    virtual Result<void> claimChannel(qint64 id, const QString &source) = 0;
    // New channels of a source, each with the outcome addChannel gives it in this order; the
    // source owns the added ones, and the ones it knows to be down arrive dead. On PostgreSQL
    // each run of channels without a wanted id takes one statement per kChannelsPerInsert.
    virtual Result<QList<AddResult>> addSourceChannels(const QList<const SourceEntry *> &entries,
                                                       const QString &source) = 0;
    // Name, kind and language as the source now lists them: a catalogue change.
    virtual Result<void> updateSourceFields(qint64 id, const NewChannel &channel) = 0;
    // No longer listed by its source: dead (unless it is already).
    virtual Result<void> vanish(qint64 id, bool alreadyDead) = 0;
    // Listed again: alive (a catalogue change) if its vanishing killed it.
    virtual Result<void> relist(qint64 id, bool revive) = 0;
    // A channel its source already knows to be down: out of the viewers' lists until revived.
    virtual Result<void> markDeadOnArrival(qint64 id) = 0;

    // ---- Programme guide -------------------------------------------------------------------
    // A guide being written: programmes go to a staging area as they are read; commit() replaces,
    // in one transaction, the programmes of exactly the guide ids the staging area holds, so a
    // guide that did not arrive whole (abandon(), or the writer destroyed) changes nothing.
    class GuideWriter
    {
    public:
        virtual ~GuideWriter() = default;
        virtual Result<void> add(const Programme &programme) = 0;
        virtual Result<qint64> commit() = 0; // the programmes now stored for those channels
        virtual void abandon() = 0;
    };
    virtual Result<std::unique_ptr<GuideWriter>> beginGuide() = 0;
    // The guide ids (spare1) the catalogue's channels carry, removed ones left out.
    virtual Result<QSet<QByteArray>> guideIds() = 0;
    // For each guide id with a programme on at `at` or later: that programme and the next, in
    // guide-id order; of each, the guide id, start, stop and title (what now.txt carries).
    struct NowNext
    {
        QByteArray guideId;
        std::optional<Programme> now; // empty when nothing is on at `at`
        std::optional<Programme> next;
    };
    virtual Result<QList<NowNext>> nowAndNext(qint64 at) = 0;
    // One channel's programmes overlapping [from, to), in start order.
    virtual Result<QList<Programme>> programmes(const QByteArray &guideId, qint64 from,
                                                qint64 to) = 0;
    // Drops programmes that ended before `before`; returns how many.
    virtual Result<qint64> pruneProgrammes(qint64 before) = 0;

protected:
    CatalogueStore() = default;
};

// Buckets of client addresses in the reports log of one channel name.
constexpr int kReportLogSlots = 32;

} // namespace mavrel::server
