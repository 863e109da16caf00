/*
 * Checks the platform helpers: the JSON settings store, the region setting, the device id, screen
 * lookup, window flags and the notification sound. The store tests write with one store object and
 * read the file back with a new one, so a value that lives just in memory is noticed. Some tests
 * need their surroundings prepared: root for mounting a tmpfs, PULSE_SERVER set to a running sound
 * server, and a display.
 */
#include "platform/system/TavSystemUtils.h"
#include "platform/utils/TavDeviceInfo.h"
#include "platform/utils/TavLocalStorage.h"
#include "platform/utils/TavMetaDataClass.h"
#include "platform/utils/TavUtils.h"
#include "tests/support/TavTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestUtils : public QObject {
    Q_OBJECT
    // Stores of this run only: runs of the same build may go on at the same time.
    QTemporaryDir mFolder;
private slots:
    void storageKeepsValuesAcrossLoads();
    void storageSurvivesADamagedFile();
    void storageKeepsItsFileOnAFullDisk();
    void regionIsStored();
    void deviceIdIsStable();
    void screenAt();
    void topmostKeepsAWindowShown();
    void notificationSoundNeverBlocks();
};

void TestUtils::storageKeepsValuesAcrossLoads() {
    const QString path = mFolder.path() + "/store.json";
    QFile::remove(path);
    TavLocalStorage store;
    store.setFilePath(path);
    QCOMPARE(store.get("guide/seen", false).toBool(), false);
    store.set("guide/seen", true);
    store.set("count", 3);
    {
        // A new file gets what the umask leaves; a file that is replaced keeps its mode.
        const TavTest::ScopedUmask mask(027);
        QVERIFY(store.save());
        QCOMPARE(QString::number(TavTest::fileMode(path), 8), QString("640"));
        // 604 is a mode that a new file would not get under this mask, so finding it after the
        // next save shows that the old file's mode was carried over.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther));
        store.set("count", 2);
        QVERIFY(store.save());
        QCOMPARE(QString::number(TavTest::fileMode(path), 8), QString("604"));
        store.set("count", 3);
    }
    QVERIFY(store.save());

    TavLocalStorage again;
    again.setFilePath(path);
    QCOMPARE(again.get("guide/seen", false).toBool(), true);
    QCOMPARE(again.get("count").toInt(), 3);
    again.remove("count");
    QVERIFY(again.save());
    TavLocalStorage third;
    third.setFilePath(path);
    QVERIFY(!third.get("count").isValid());
}

void TestUtils::storageSurvivesADamagedFile() {
    const QString path = mFolder.path() + "/damaged.json";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text breaks off inside a value. get() then has to fall back to its default, 7, and the
    // store must remain usable: the later save succeeds over the damaged file.
    file.write("{\"a\": tru");
    file.close();
    TavTest::MessageLog log;
    TavLocalStorage store;
    store.setFilePath(path);
    QCOMPARE(store.get("a", 7).toInt(), 7);
    QVERIFY(log.contains("is not a JSON object", QtWarningMsg));
    store.set("a", 1);
    QVERIFY(store.save());

    // A folder where the file should be cannot be written, and says so.
    TavLocalStorage blocked;
    blocked.setFilePath(mFolder.path());
    blocked.set("x", 1);
    QVERIFY(!blocked.save());
}

void TestUtils::storageKeepsItsFileOnAFullDisk() {
    // A disk of its own (a tmpfs, which needs root, as CI gives it), filled to the last byte.
    const QString disk = mFolder.path() + "/disk";
    QVERIFY(QDir().mkpath(disk));
    QVERIFY2(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=128k", "tmpfs", disk}) == 0,
             "cannot mount a tmpfs: the test needs root, as CI gives it");
    // This runs on the early return of a failed check too. The lazy unmount works even while files
    // are open; left mounted, the disk would keep the temporary folder from being removed.
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", disk}); });
    const QString path = disk + "/store.json";
    TavLocalStorage store;
    store.setFilePath(path);
    store.set("region", 1);
    QVERIFY(store.save());
    QFile filler(disk + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, '\0');
    // The flush is needed because QFile buffers: without it a block could be accepted before the
    // disk has refused it. The 128k hold at most 32 such blocks.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    store.set("region", 0);
    QVERIFY(!store.save());
    // The old value must come from the file, since the first store now holds 0 in memory.
    TavLocalStorage reread;
    reread.setFilePath(path);
    QCOMPARE(reread.get("region").toInt(), 1);
}

void TestUtils::regionIsStored() {
    // The region goes through the shared store, so that store is pointed at a file of this run,
    // and the file removed, before the region is asked for.
    LocalStorage.setFilePath(mFolder.path() + "/region.json");
    QFile::remove(LocalStorage.filePath());
    TavMetaDataClass* meta = TavMetaDataClass::instance();
    QCOMPARE(meta->region(), RegionGlobal);
    QSignalSpy changed(meta, &TavMetaDataClass::sigRegionChanged);
    meta->setRegion(RegionChinaMainland);
    // Setting the same region again must not signal: two calls, one signal.
    meta->setRegion(RegionChinaMainland);
    QCOMPARE(changed.count(), 1);
    // No save() is called here, so setRegion() has to write the file itself.
    TavLocalStorage reread;
    reread.setFilePath(LocalStorage.filePath());
    QCOMPARE(reread.get("Tavro/region").toInt(), int(RegionChinaMainland));
    // The object is shared by the whole process, so the global region is put back.
    meta->setRegion(RegionGlobal);
}

void TestUtils::deviceIdIsStable() {
    const QString id = TavDeviceInfo::instance()->devID();
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());
    QCOMPARE(TavDeviceInfo::instance()->devID(), id);
    QFile machineId("/etc/machine-id");
    // Where the machine id can be read, its first 16 characters must not show up in the device id.
    if (machineId.open(QIODevice::ReadOnly))
        QVERIFY(!id.contains(QString::fromLatin1(machineId.readAll().trimmed().left(16))));
}

void TestUtils::screenAt() {
    QScreen* primary = QGuiApplication::primaryScreen();
    QCOMPARE(TavScreenAt(primary->geometry().center()), primary);
    QCOMPARE(TavScreenAt(QPoint(-100000, -100000)), static_cast<QScreen*>(nullptr));
}

void TestUtils::topmostKeepsAWindowShown() {
    QWidget window;
    window.show();
    QVERIFY(TavTest::waitForExposed(&window));
    // Qt hides a window when its flags change, so keeping it visible means showing it again after
    // the change. The hidden window below must not be shown by that.
    SetWindowTopmost(&window, true, TavWindowNotification);
    QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window.isVisible());
    SetWindowTopmost(&window, false, TavWindowNotification);
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window.isVisible());

    QWidget hidden;
    SetWindowTopmost(&hidden, true, TavWindowNormal);
    QVERIFY(hidden.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!hidden.isVisible());
}

void TestUtils::notificationSoundNeverBlocks() {
    // Without a sound server the request fails at once; on the private one the sound starts.
    const QByteArray server = qgetenv("PULSE_SERVER");
    QVERIFY(!server.isEmpty());
    qputenv("PULSE_SERVER", "unix:/nonexistent/tavro-no-server");
    QCOMPARE(TavPlayNotificationSound(), TavSoundResult::Failed);
    qputenv("PULSE_SERVER", server);
    // Failed and then Started within one process: the failed attempt must not spoil the next one,
    // which has to use the restored address.
    QCOMPARE(TavPlayNotificationSound(), TavSoundResult::Started);
}

QTEST_MAIN(TestUtils)
#include "tst_utils.moc"
