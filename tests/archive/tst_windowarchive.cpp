// The window and the archive on the simulated module: the station it asks
// for on each connection, and the downloads it keeps.
#include "app/talvik.h"
#include "archive/archivedatabase.h"
#include "archive/archivequeries.h"
#include "sim/logrecords.h"
#include "sim/simdevice.h"
#include "sim/simulatedmodule.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/testenvironment.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace
{
QList<int> commandsSent()
{
    QList<int> codes;
    for (const sim::WrittenReport &report : sim::writtenReports())
        codes.append(report.bytes.size() > 1 ? report.bytes[1] : -1);
    return codes;
}
} // namespace

class WindowArchiveTest : public QObject
{
    Q_OBJECT

    QString archiveFile;

private slots:
    void initTestCase()
    {
        testenv::isolateSettings();
        archiveFile = testenv::scratchDirectory() + "/archive.sqlite";
        qputenv("TALVIK_ARCHIVE", archiveFile.toLocal8Bit());
    }

    void theStationIsAskedOnEachConnectionAndItsDownloadsKept()
    {
        sim::SimulatedModule &module = sim::freshModule(false);
        module.addRecords(sim::generateLog(50, 3, sim::LogOptions()));
        sim::clearWrittenReports();
        sim::plug();
        Talvik window;
        window.show();
        QVERIFY(testenv::waitForStatus(window, "Connected"));
        QLabel *station = window.findChild<QLabel *>("LabelStation");
        QTRY_COMPARE(station->text(), QString("Ridge North, serial 20471"));
        QCOMPARE(commandsSent(), (QList<int>{0x01, 0x14}));
        // On by default; TALVIK_ARCHIVE decides for this run, so the menu
        // item cannot.
        const QAction *toggle = window.findChild<QAction *>("actionArchive");
        QCOMPARE(toggle->text(), QString("Archive Downloads"));
        QVERIFY(toggle->isChecked() && !toggle->isEnabled());

        // Known already: the download asks nothing more before its start.
        sim::clearWrittenReports();
        {
            DialogAnswerer answerer;
            answerer.chooseFile(testenv::scratchDirectory() + "/Log.csv");
            answerer.pressButton(QMessageBox::Ok);
            window.findChild<QPushButton *>("ButtonDownloadFullLog")->click();
            QTRY_VERIFY(station->text().endsWith("Archived 50 new records"));
        }
        QCOMPARE(commandsSent().first(), 0x02);
        QCOMPARE(window.statusBar()->currentMessage(), QString("Connected"));

        // Another connection is another question.
        sim::unplug();
        QVERIFY(testenv::waitForStatus(window, "Disconnected"));
        QVERIFY(station->text().isEmpty());
        module.setSerialNumber(777);
        sim::clearWrittenReports();
        sim::plug();
        QVERIFY(testenv::waitForStatus(window, "Connected"));
        QTRY_COMPARE(station->text(), QString("Ridge North, serial 777"));
        QCOMPARE(commandsSent(), (QList<int>{0x01, 0x14}));

        // The board lists both stations, read in its worker thread.
        window.findChild<QAction *>("actionStations")->trigger();
        auto *board = window.findChild<QDialog *>("StationsBoard");
        QVERIFY(board != nullptr);
        auto *table = board->findChild<QTableWidget *>("TableStations");
        QTRY_VERIFY2(table->rowCount() == 2,
                     qPrintable(board->findChild<QLabel *>("LabelBoardStatus")->text()));
        QStringList states;
        for (int row = 0; row < 2; ++row)
            states << table->item(row, 0)->text();
        QCOMPARE(states, (QStringList{"unknown", "unknown"}));
        // The battery of the station that brought records, from its last week.
        int battery = 0;
        while (table->horizontalHeaderItem(battery)->text() != "Battery")
            ++battery;
        QStringList batteries;
        for (int row = 0; row < 2; ++row)
            batteries << table->item(row, battery)->text();
        batteries.sort();
        QCOMPARE(batteries.first(), QString("-"));
        QVERIFY2(batteries.last().endsWith(" V"), qPrintable(batteries.last()));
        board->close();

        // No server, no sync; an address with a password is never kept.
        QAction *sync = window.findChild<QAction *>("actionSyncArchive");
        QVERIFY(!sync->isEnabled());
        DialogAnswerer server;
        server.enterText("postgresql://sync:secret@db.example.org/talvik");
        server.pressButton(QMessageBox::Ok);
        window.findChild<QAction *>("actionArchiveServer")->trigger();
        QVERIFY(server.messages().value(0).text.contains("password"));
        QVERIFY(!sync->isEnabled());
        server.enterText("postgresql://sync@db.example.org/talvik");
        window.findChild<QAction *>("actionArchiveServer")->trigger();
        QVERIFY(sync->isEnabled());

        std::unique_ptr<archive::Database> database;
        QVERIFY(archive::Database::openLocal(archiveFile, database).succeeded());
        QVector<archive::StationSummary> stations;
        QVERIFY(archive::listStations(*database, stations).succeeded());
        // Serial 777 was visited but never downloaded.
        QCOMPARE(stations.size(), 2);
        QCOMPARE(stations[0].serial, 777u);
        QCOMPARE(stations[0].records, 0);
        QCOMPARE(stations[1].records, 50);
    }
};

QTEST_MAIN(WindowArchiveTest)
#include "tst_windowarchive.moc"
