// Local archives sent to a real PostgreSQL server: tools/test starts one
// (pg_virtualenv) and sets TALVIK_TEST_POSTGRESQL=required, so that a
// missing server fails the run there. Run by hand without a server, this
// program is skipped with a message.
#include "archive/archivedatabase.h"
#include "archive/archivequeries.h"
#include "archive/configurationrecord.h"
#include "archive/history.h"
#include "archive/import.h"
#include "archive/ingest.h"
#include "archive/serverschema.h"
#include "archive/stationboard.h"
#include "archive/sync.h"
#include "archive/visitrecord.h"
#include "core/operationprogress.h"
#include "log/logcsv.h"
#include "log/logstore.h"
#include "sim/logrecords.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace
{

const QString Owner = QStringLiteral("postgresql:///talvik_archivesync");
const QString SyncRole = QStringLiteral("talvik_archivesync_sync");
const QString Syncer = Owner + QStringLiteral("?user=") + SyncRole;

// The README's grants for a sync role.
const char *const SyncGrants[] = {
    "GRANT USAGE ON SCHEMA public TO talvik_archivesync_sync",
    "GRANT SELECT, INSERT ON stations, station_names, downloads, records, download_records, "
    "configurations, visits, visit_actions TO talvik_archivesync_sync",
    "GRANT SELECT ON archive_schema, station_summaries TO talvik_archivesync_sync",
    "GRANT USAGE ON SEQUENCE downloads_id_seq, records_id_seq, configurations_id_seq "
    "TO talvik_archivesync_sync",
    "GRANT EXECUTE ON FUNCTION talvik_superseded_lines(BIGINT, BIGINT[]), "
    "talvik_refresh_station(BIGINT), talvik_keep_station_health(BIGINT, BIGINT, INTEGER, TEXT, "
    "DOUBLE PRECISION, DOUBLE PRECISION) TO talvik_archivesync_sync",
};

// Stops the sync at its nth look, as Ctrl-C or a closed window would.
class StopAt : public NoProgress
{
public:
    explicit StopAt(int look) : look(look) {}
    bool cancelled() override { return ++looks == look; }

private:
    const int look;
    int looks = 0;
};

struct Download {
    quint32 serial;
    int first;
    int count;
    bool full;
    std::vector<int> marked;                        // slots kept with a failed checksum
    const std::vector<sim::Record> *from = nullptr; // the measurements-only log by default
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

class ArchiveSyncTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    std::vector<sim::Record> log;
    std::vector<sim::Record> eventful; // with boots, notes, errors and erased slots
    QSqlDatabase admin;

    // The download's records of the log, as the module sent them.
    void fill(const RecordStore &store, const Download &download)
    {
        const std::vector<sim::Record> &records = download.from ? *download.from : log;
        for (int slot = 0; slot < download.count; ++slot) {
            std::memcpy(store.records[slot], records[size_t(download.first + slot)].data(),
                        LogRecord::Size);
            store.badChecksum[slot] = 0;
        }
        for (int slot : download.marked) {
            store.records[slot][40] ^= 0x5A;
            store.badChecksum[slot] = 1;
        }
    }

    // A local archive of these downloads of the log.
    void makeLocal(const QString &name, const std::vector<Download> &downloads,
                   bool configuration = false)
    {
        std::unique_ptr<archive::Database> local;
        QVERIFY(archive::Database::openLocal(folder.filePath(name), local).succeeded());
        for (const Download &download : downloads) {
            OwnRecordStore own(quint32(download.count));
            const RecordStore store = own.store();
            fill(store, download);
            archive::DownloadFacts facts;
            facts.serial = download.serial;
            facts.stationId = QStringLiteral("Station %1").arg(download.serial);
            facts.downloadedAt = 1765000000000 + download.first;
            facts.full = download.full;
            facts.host = "field-laptop";
            facts.user = "ana";
            facts.recordCount = quint32(download.count);
            archive::IngestSummary summary;
            QVERIFY(archive::archiveDownload(*local, facts, store, summary).succeeded());
        }
        if (configuration) {
            archive::ConfigurationFacts facts;
            facts.serial = downloads.front().serial;
            facts.recordedAt = 1765000000000;
            facts.program = "talvik-cli";
            facts.host = "field-laptop";
            QVERIFY(archive::recordConfiguration(*local, facts, config::Configuration::freshForm())
                        .succeeded());
        }
    }

    static OperationResult sync(const QString &path, bool withNames, archive::SyncSummary &summary,
                                OperationProgress *progress = nullptr)
    {
        std::unique_ptr<archive::Database> local;
        std::unique_ptr<archive::Database> server;
        OperationResult opened = archive::Database::openLocal(path, local);
        if (opened.succeeded())
            opened = archive::Database::openServer(Syncer, archive::ServerUse::Sync, server);
        if (opened.failed())
            return opened;
        archive::SyncOptions options;
        options.withNames = withNames;
        NoProgress none;
        return archive::syncArchive(*local, *server, options, progress ? *progress : none, summary);
    }

    qint64 count(const QString &statement, qint64 serial)
    {
        QSqlQuery query(admin);
        query.prepare(statement);
        if (statement.contains('?'))
            query.addBindValue(serial);
        if (!query.exec() || !query.next()) {
            qWarning("%s", qPrintable(query.lastError().text()));
            return -1;
        }
        return query.value(0).toLongLong();
    }

    bool run(QSqlDatabase &db, const QString &statement)
    {
        QSqlQuery query(db);
        if (query.exec(statement))
            return true;
        qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        return false;
    }

private slots:
    void initTestCase()
    {
        const bool required = qgetenv("TALVIK_TEST_POSTGRESQL") == "required";
        QSqlDatabase server = QSqlDatabase::addDatabase("QPSQL", "setup");
        if (!server.open()) {
            const QString why = QStringLiteral("No PostgreSQL server (%1); run under tools/test "
                                               "or pg_virtualenv.")
                                    .arg(server.lastError().text().trimmed());
            if (required)
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        QVERIFY(run(server, "DROP DATABASE IF EXISTS talvik_archivesync WITH (FORCE)"));
        QVERIFY(run(server, "DROP ROLE IF EXISTS talvik_archivesync_sync"));
        QVERIFY(run(server, "CREATE DATABASE talvik_archivesync"));
        QVERIFY(run(server, "CREATE ROLE talvik_archivesync_sync LOGIN"));
        // The sync role logs in with the same password as the owner, which
        // libpq takes from PGPASSWORD; quoted by the server.
        QSqlQuery password(server);
        password.prepare("SELECT set_config('talvik.password', ?, false)");
        password.addBindValue(QString::fromLocal8Bit(qgetenv("PGPASSWORD")));
        QVERIFY(password.exec());
        QVERIFY(run(server, "DO $$ BEGIN EXECUTE format('ALTER ROLE talvik_archivesync_sync "
                            "PASSWORD %L', current_setting('talvik.password')); END $$"));

        std::unique_ptr<archive::Database> owner;
        const OperationResult made =
            archive::Database::openServer(Owner, archive::ServerUse::Init, owner);
        QVERIFY2(made.succeeded(), qPrintable(made.message()));
        for (const char *grant : SyncGrants)
            QVERIFY(run(owner->connection(), grant));
        owner.reset();
        admin = QSqlDatabase::addDatabase("QPSQL", "admin");
        admin.setDatabaseName("talvik_archivesync");
        QVERIFY(admin.open());

        sim::LogOptions options;
        options.events = false;
        log = sim::generateLog(4000, 7, options);
        eventful = sim::generateLog(450, 11);
    }

    void cleanupTestCase()
    {
        admin.close();
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase("admin");
        QSqlDatabase::removeDatabase("setup");
    }

    void overlappingArchivesSyncedAtOnceKeepEachRecordOnce()
    {
        // Two laptops share part of station 20471's records; one holds a
        // checksum-marked copy of a record the other has clean.
        makeLocal("a.sqlite", {{20471, 0, 2500, true, {}}, {20471, 2500, 800, false, {700}}}, true);
        makeLocal("b.sqlite", {{20471, 1000, 3000, true, {}}, {20472, 0, 600, true, {}}});
        makeLocal("union.sqlite", {{20471, 0, 2500, true, {}},
                                   {20471, 2500, 800, false, {700}},
                                   {20471, 1000, 3000, true, {}},
                                   {20472, 0, 600, true, {}}});

        OperationResult results[2] = {OperationResult::success(), OperationResult::success()};
        archive::SyncSummary summaries[2];
        std::thread first(
            [&] { results[0] = sync(folder.filePath("a.sqlite"), true, summaries[0]); });
        std::thread second(
            [&] { results[1] = sync(folder.filePath("b.sqlite"), false, summaries[1]); });
        first.join();
        second.join();
        for (const OperationResult &result : results)
            QVERIFY2(result.succeeded(), qPrintable(result.message()));
        QCOMPARE(summaries[0].downloads + summaries[1].downloads, 4);
        QCOMPARE(summaries[0].configurations, 1);
        // Again, both at once: nothing is missing, nothing is sent.
        std::thread again(
            [&] { results[0] = sync(folder.filePath("a.sqlite"), true, summaries[0]); });
        results[1] = sync(folder.filePath("b.sqlite"), false, summaries[1]);
        again.join();
        QVERIFY(results[0].succeeded() && results[1].succeeded());
        QCOMPARE(summaries[0].downloads + summaries[1].downloads + summaries[0].configurations, 0);

        QCOMPARE(count("SELECT COUNT(*) FROM downloads", 0), 4);
        QCOMPARE(count("SELECT COUNT(*) FROM download_records", 0), 2500 + 800 + 3000 + 600);
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE serial = ?", 20471), 4000 + 1);
        QCOMPARE(count("SELECT COUNT(*) FROM configurations", 0), 1);
        // Names left the laptop only where the user allowed it.
        QCOMPARE(count("SELECT COUNT(*) FROM downloads WHERE host = 'field-laptop' "
                       "AND user_name = 'ana' AND serial = ?",
                       20471),
                 2);
        QCOMPARE(count("SELECT COUNT(*) FROM downloads WHERE host IS NULL", 0), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM configurations WHERE host IS NULL", 0), 0);

        // Read from the server, the history is the one archive that got
        // every download would hold: the marked copy gave way to the clean.
        std::unique_ptr<archive::Database> server;
        std::unique_ptr<archive::Database> reference;
        QVERIFY(archive::Database::openServer(Owner, archive::ServerUse::Read, server).succeeded());
        QVERIFY(
            archive::Database::openLocal(folder.filePath("union.sqlite"), reference).succeeded());
        QVector<archive::StationSummary> stations;
        QVERIFY(archive::listStations(*server, stations).succeeded());
        QCOMPARE(stations.size(), 2);
        QCOMPARE(stations[0].records, 4000);
        QCOMPARE(stations[0].idTexts, QStringList{"Station 20471"});
        QCOMPARE(stations[1].records, 600);
        // What the board shows of each station's last week was judged on
        // the server's records, not on what one laptop held.
        QVector<archive::StationSummary> whole;
        QVERIFY(archive::listStations(*reference, whole).succeeded());
        for (int i = 0; i < 2; ++i) {
            const archive::StationHealth &there = stations[i].health;
            const archive::StationHealth &here = whole[i].health;
            QVERIFY(there.known && here.known);
            QCOMPARE(there.findings, here.findings);
            QCOMPARE(there.worst, here.worst);
            QCOMPARE(archive::batteryText(there.battery), archive::batteryText(here.battery));
            QVERIFY(std::isfinite(there.battery));
            QCOMPARE(archive::trendText(there.batteryPerDay),
                     archive::trendText(here.batteryPerDay));
        }
        for (quint32 serial : {20471u, 20472u}) {
            qint64 records = 0;
            const QString there = folder.filePath(QString("server-%1.csv").arg(serial));
            const QString here = folder.filePath(QString("union-%1.csv").arg(serial));
            QVERIFY(archive::exportStation(*server, serial, archive::NoLimit, archive::NoLimit,
                                           there, records)
                        .succeeded());
            QVERIFY(archive::exportStation(*reference, serial, archive::NoLimit, archive::NoLimit,
                                           here, records)
                        .succeeded());
            QCOMPARE(fileBytes(there), fileBytes(here));
        }
        // A download comes back from the server as its own files.
        QVector<archive::DownloadSummary> downloads;
        QVERIFY(archive::listDownloads(*server, 20472, downloads).succeeded());
        QCOMPARE(downloads.size(), 1);
        QVERIFY(archive::exportDownload(*server, downloads[0].id, folder.filePath("s.csv"))
                    .succeeded());
        QVERIFY(archive::exportDownload(*reference, 4, folder.filePath("r.csv")).succeeded());
        QCOMPARE(fileBytes(folder.filePath("s.csv")), fileBytes(folder.filePath("r.csv")));
    }

    // A visit goes to the server without the technician's and the PC's
    // names, its notes and its files' folders, until the user allows them.
    void visitsLeaveThePcOnlyAsTheUserAllows()
    {
        std::unique_ptr<archive::Database> local;
        QVERIFY(archive::Database::openLocal(folder.filePath("visits.sqlite"), local).succeeded());
        archive::VisitFacts facts = archive::visitFactsFor(30001, "Hill", "talvik", false);
        facts.host = "field-laptop";
        facts.user = "ana";
        qint64 visitId = 0;
        QVERIFY(archive::startVisit(*local, facts, visitId).succeeded());
        const archive::VisitAction actions[] = {
            {0, 1, archive::action::FileLoaded, QString(), {{"file", "/home/ana/hill.ncm"}}},
            {0, 2, archive::action::Note, QString(), {{"text", "new anemometer"}}},
            {0, 3, archive::action::LogErased, "Failed to erase log.", {}},
        };
        for (const archive::VisitAction &action : actions)
            QVERIFY(archive::addVisitAction(*local, visitId, action).succeeded());
        local.reset();

        archive::SyncSummary summary;
        QVERIFY(sync(folder.filePath("visits.sqlite"), false, summary).succeeded());
        QCOMPARE(summary.visits, 1);
        QCOMPARE(count("SELECT COUNT(*) FROM visits WHERE serial = ? AND host IS NULL "
                       "AND user_name IS NULL",
                       30001),
                 1);
        QCOMPARE(count("SELECT COUNT(*) FROM visit_actions", 0), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM visit_actions WHERE details LIKE '%home%'", 0), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM visit_actions WHERE failure = "
                       "'Failed to erase log.'",
                       0),
                 1);
        // Allowed later, the note follows; nothing goes twice.
        QVERIFY(sync(folder.filePath("visits.sqlite"), true, summary).succeeded());
        QVERIFY(sync(folder.filePath("visits.sqlite"), true, summary).succeeded());
        QCOMPARE(count("SELECT COUNT(*) FROM visit_actions", 0), 3);
        QCOMPARE(count("SELECT COUNT(*) FROM visits", 0), 1);

        // The board reads the server as it reads a local archive.
        std::unique_ptr<archive::Database> server;
        QVERIFY(archive::Database::openServer(Owner, archive::ServerUse::Read, server).succeeded());
        std::vector<archive::BoardRow> rows;
        QVERIFY(archive::readBoard(*server, facts.startedAt, rows).succeeded());
        const auto visited =
            std::find_if(rows.begin(), rows.end(),
                         [](const archive::BoardRow &row) { return row.station.serial == 30001; });
        QVERIFY(visited != rows.end());
        QCOMPARE(visited->lastVisitAt, facts.startedAt);
        QCOMPARE(int(visited->rhythm.state), int(archive::StationState::Unknown));
    }

    // A local archive holding the download's files, written with soil and
    // globe 1 columns and imported.
    void makeImported(const QString &name, const Download &download, const QString &csv)
    {
        OwnRecordStore own(quint32(download.count));
        fill(own.store(), download);
        LogRecord::Columns columns;
        columns.soil = columns.globeTemp1 = true;
        NoProgress none;
        QVERIFY(
            writeLogCsv(csv, own.store(), quint32(download.count), 2, columns, none).succeeded());
        std::unique_ptr<archive::Database> local;
        QVERIFY(archive::Database::openLocal(folder.filePath(name), local).succeeded());
        archive::ImportSummary summary;
        const OperationResult imported = archive::importLog(*local, csv, download.serial, summary);
        QVERIFY2(imported.succeeded(), qPrintable(imported.message()));
    }

    void importedLinesAndDownloadedBytesMeetOnTheServer()
    {
        // Records 0..299 imported on one laptop (120 with a checksum mark),
        // 100..399 downloaded on another, 350..449 imported on a third: the
        // bytes take the place of every line they render to, whichever
        // reached the server first.
        const QString early = folder.filePath("early.csv");
        makeImported("i.sqlite", {20474, 0, 300, true, {120}, &eventful}, early);
        makeLocal("m.sqlite", {{20474, 100, 300, true, {}, &eventful}});
        makeImported("j.sqlite", {20474, 350, 100, true, {}, &eventful},
                     folder.filePath("late.csv"));
        // Erased slots and impossible dates stay out of any history.
        const auto dated = [&](int first, int end) {
            return std::count_if(eventful.begin() + first, eventful.begin() + end, [](auto &r) {
                return !LogRecord::isErased(r.data()) &&
                       LogRecord::unpackLogDateTime(r.data() + LogRecord::DateTimeOffset).isValid();
            });
        };
        archive::SyncSummary summary;
        for (const char *name : {"i.sqlite", "m.sqlite", "j.sqlite"}) {
            const OperationResult synced = sync(folder.filePath(name), false, summary);
            QVERIFY2(synced.succeeded(), qPrintable(synced.message()));
            QCOMPARE(summary.downloads, 1);
        }
        QCOMPARE(count("SELECT SUM(in_history) FROM records WHERE serial = ?", 20474),
                 dated(0, 450));
        QCOMPARE(count("SELECT COUNT(DISTINCT (record_time, record_index)) FROM records "
                       "WHERE in_history = 1 AND serial = ?",
                       20474),
                 dated(0, 450));
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE in_history = 1 AND line IS NOT NULL "
                       "AND serial = ?",
                       20474),
                 dated(0, 100) + dated(400, 450));

        // The imported download comes back from the server as its files.
        std::unique_ptr<archive::Database> server;
        QVERIFY(archive::Database::openServer(Owner, archive::ServerUse::Read, server).succeeded());
        QVector<archive::DownloadSummary> downloads;
        QVERIFY(archive::listDownloads(*server, 20474, downloads).succeeded());
        QCOMPARE(downloads.size(), 3);
        const auto first = std::find_if(downloads.cbegin(), downloads.cend(), [](const auto &d) {
            return d.imported && d.recordCount == 300;
        });
        QVERIFY(first != downloads.cend());
        const QString again = folder.filePath("again.csv");
        QVERIFY(archive::exportDownload(*server, first->id, again).succeeded());
        QCOMPARE(fileBytes(again), fileBytes(early));
        QCOMPARE(fileBytes(LogRecord::systemFileName(again)),
                 fileBytes(LogRecord::systemFileName(early)));

        // The sync role's word takes out no line whose record has no bytes
        // on the server: here every line still in the history.
        std::unique_ptr<archive::Database> syncer;
        QVERIFY(
            archive::Database::openServer(Syncer, archive::ServerUse::Sync, syncer).succeeded());
        QSqlQuery take(syncer->connection());
        QVERIFY(take.exec("SELECT talvik_superseded_lines(20474, ARRAY(SELECT id FROM records "
                          "WHERE serial = 20474))"));
        QVERIFY(take.next());
        QCOMPARE(take.value(0).toLongLong(), 0);
    }

    void stoppedSyncIsCompletedByTheNextWithNothingTwice()
    {
        makeLocal("c.sqlite", {{20473, 0, 1200, true, {}},
                               {20473, 1200, 1200, false, {}},
                               {20473, 0, 2400, true, {}}});
        // Looks come after each batch of 500 records and after each
        // download: the fifth is in the middle of the second download.
        StopAt stop(5);
        archive::SyncSummary summary;
        const OperationResult stopped = sync(folder.filePath("c.sqlite"), false, summary, &stop);
        QCOMPARE(stopped.reason(), OperationResult::Reason::Cancelled);
        QCOMPARE(summary.downloads, 1);
        const char *members = "SELECT COUNT(*) FROM download_records m JOIN downloads d "
                              "ON d.id = m.download_id WHERE d.serial = ?";
        QCOMPARE(count("SELECT COUNT(*) FROM downloads WHERE serial = ?", 20473), 1);
        QCOMPARE(count(members, 20473), 1200);
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE serial = ?", 20473), 1200);

        QVERIFY(sync(folder.filePath("c.sqlite"), false, summary).succeeded());
        QCOMPARE(summary.downloads, 2);
        QCOMPARE(count("SELECT COUNT(*) FROM downloads WHERE serial = ?", 20473), 3);
        QCOMPARE(count(members, 20473), 1200 + 1200 + 2400);
        QCOMPARE(count("SELECT SUM(in_history) FROM records WHERE serial = ?", 20473), 2400);
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE serial = ?", 20473), 2400);
    }

    void refusedAddressesRightsAndVersions()
    {
        // Passwords stay in libpq's files and environment.
        for (const char *uri :
             {"postgresql://ana:secret@localhost/talvik", "postgresql://ana:@localhost/talvik",
              "postgresql:///talvik?password=secret",
              "postgresql:///talvik?sslmode=require;password=secret"}) {
            std::unique_ptr<archive::Database> database;
            const OperationResult refused = archive::Database::openServer(
                QString::fromLatin1(uri), archive::ServerUse::Read, database);
            QVERIFY2(refused.failed() && !database, uri);
            QCOMPARE(refused.reason(), OperationResult::Reason::Refused);
        }

        // The sync role adds and reads; the history is the server's own.
        std::unique_ptr<archive::Database> syncer;
        QVERIFY(
            archive::Database::openServer(Syncer, archive::ServerUse::Sync, syncer).succeeded());
        QSqlQuery change(syncer->connection());
        QVERIFY(!change.exec("UPDATE records SET in_history = 1"));
        QVERIFY(!change.exec("DELETE FROM downloads"));
        syncer.reset();

        // A server made by a newer Talvik is neither used nor changed.
        QVERIFY(run(admin, "UPDATE archive_schema SET version = 99"));
        for (archive::ServerUse use :
             {archive::ServerUse::Init, archive::ServerUse::Sync, archive::ServerUse::Read}) {
            std::unique_ptr<archive::Database> database;
            const OperationResult refused = archive::Database::openServer(Owner, use, database);
            QVERIFY(refused.failed() && !database);
            QVERIFY2(refused.message().contains("newer Talvik"), qPrintable(refused.message()));
        }
        QCOMPARE(count("SELECT MAX(version) FROM archive_schema", 0), 99);

        // A server of the first version is brought up by its owner's init,
        // with its stations' summaries taken from the records it holds and
        // every station judged.
        for (const char *statement :
             {"DELETE FROM archive_schema", "INSERT INTO archive_schema VALUES (1)",
              "DROP TABLE visit_actions", "DROP TABLE visits", "DROP TABLE station_summaries",
              "DROP FUNCTION talvik_refresh_station(BIGINT)",
              "DROP FUNCTION talvik_keep_station_health(BIGINT, BIGINT, INTEGER, TEXT, "
              "DOUBLE PRECISION, DOUBLE PRECISION)"})
            QVERIFY(run(admin, statement));
        std::unique_ptr<archive::Database> upgraded;
        QVERIFY(archive::Database::openServer(Syncer, archive::ServerUse::Sync, upgraded).failed());
        QVERIFY(
            archive::Database::openServer(Owner, archive::ServerUse::Init, upgraded).succeeded());
        QCOMPARE(count("SELECT MAX(version) FROM archive_schema", 0),
                 qint64(archive::ServerSchemaVersion));
        QCOMPARE(count("SELECT SUM(records) FROM station_summaries", 0),
                 count("SELECT COUNT(*) FROM records WHERE in_history = 1", 0));
        QCOMPARE(count("SELECT COUNT(*) FROM station_summaries WHERE health_revision IS "
                       "DISTINCT FROM revision",
                       -1),
                 qint64(0));
    }
};

QTEST_GUILESS_MAIN(ArchiveSyncTest)
#include "tst_archivesync.moc"
