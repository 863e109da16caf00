// The encrypted login-data file, judged from outside: its records are read with QDataStream and
// its values decrypted with the openssl command.

#include "auth/TavAuth.h"
#include "auth/session/Application.h"
#include "auth/session/TavStorage.h"
#include "tests/support/TavTestSupport.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray machineKey() {
    return QCryptographicHash::hash(QSysInfo::machineUniqueId(), QCryptographicHash::Sha256);
}

QString hashedName(const QString& name, const QByteArray& key = machineKey()) {
    return QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8() + key, QCryptographicHash::Sha256).toBase64());
}

QMap<QString, QByteArray> readRecords(const QString& path) {
    QFile file(path);
    QMap<QString, QByteArray> records;
    if (file.open(QIODevice::ReadOnly)) {
        QDataStream in(&file);
        in >> records;
    }
    return records;
}

void writeRecords(const QString& path, const QMap<QString, QByteArray>& records) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out << records;
}

/// AES-256-CBC through the openssl command; `sealed` is ciphertext followed by the 16-byte IV.
QByteArray openssl(bool encrypt, const QByteArray& input, const QByteArray& iv,
                   const QByteArray& key = machineKey()) {
    QProcess process;
    process.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), encrypt ? QStringLiteral("-e") : QStringLiteral("-d"),
                   QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"), QString::fromLatin1(key.toHex()),
                   QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())});
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QByteArray("<openssl failed: ") + process.readAllStandardError() + ">";
    return process.readAllStandardOutput();
}

QByteArray opensslOpen(const QByteArray& sealed, const QByteArray& key = machineKey()) {
    return openssl(false, sealed.left(sealed.size() - 16), sealed.right(16), key);
}

QByteArray opensslSeal(const QByteArray& plain, const QByteArray& key = machineKey()) {
    const QByteArray iv = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    return openssl(true, plain, iv, key) + iv;
}

/// The id files of a machine of the test's making, byte for byte. An empty system file stands for
/// a missing one; the D-Bus file may be missing indeed.
struct Machine {
    QByteArray systemFile;              // /etc/machine-id
    std::optional<QByteArray> dbusFile; // /var/lib/dbus/machine-id, which QSysInfo reads first
};

/// An id file as the system writes it.
QByteArray idLine(const QByteArray& id) {
    return id + '\n';
}

struct ProbeRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray errors;
};

/// Runs the store in a program of its own, in a mount namespace where the machine's ids are those
/// of `machine`: the rest of the system keeps its own.
ProbeRun runProbe(const Machine& machine, const QString& workDir, const QStringList& args) {
    const QString systemIdFile = workDir + QStringLiteral("/system-id");
    const QString dbusIdFile = workDir + QStringLiteral("/dbus-id");
    {
        QFile file(systemIdFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(machine.systemFile);
    }
    QFile::remove(dbusIdFile);
    if (machine.dbusFile) {
        QFile file(dbusIdFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(*machine.dbusFile);
    }
    const QString script = QStringLiteral("set -e\n"
                                          "mount -t tmpfs tmpfs /var/lib\n"
                                          "mkdir /var/lib/dbus\n"
                                          "if [ -e \"$1\" ]; then cp \"$1\" /var/lib/dbus/machine-id; fi\n"
                                          "mount --bind \"$2\" /etc/machine-id\n"
                                          "shift 2\n"
                                          "exec \"$@\"\n");
    QStringList unshare{QStringLiteral("--mount")};
    if (::geteuid() != 0)
        unshare << QStringLiteral("--map-root-user");
    unshare << QStringLiteral("sh") << QStringLiteral("-c") << script << QStringLiteral("sh") << dbusIdFile
            << systemIdFile << QString::fromLocal8Bit(TAVRO_LOGIN_STORE_PROBE) << args;
    QProcess process;
    process.start(QStringLiteral("unshare"), unshare);
    ProbeRun run;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

/// A disk of its own: a 256 KiB tmpfs mounted at `folder` (which needs root, as CI gives it) and
/// unmounted when the guard goes. fill() takes up its last byte.
struct SmallDisk {
    explicit SmallDisk(const QString& folder)
        : path(folder) {
        QDir().mkpath(folder);
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                     QStringLiteral("size=256k"), QStringLiteral("tmpfs"), folder}) == 0;
    }
    ~SmallDisk() {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path});
    }
    bool fill() const {
        QFile filler(path + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, '\0');
        while (filler.write(block) == block.size()) {
        }
        return QFileInfo(filler.fileName()).size() > 0;
    }
    QString path;
    bool mounted = false;
};

/// Counts the times a file of the folder is put in place by a rename, as a save does.
class RenameCounter {
public:
    explicit RenameCounter(const QString& folder)
        : mFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (mFd >= 0)
            // With the other half of each rename: the kernel merges like events that follow each other.
            inotify_add_watch(mFd, QFile::encodeName(folder).constData(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~RenameCounter() {
        if (mFd >= 0)
            ::close(mFd);
    }
    int count(const QString& fileName) const {
        int found = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = ::read(mFd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 &&
                    QFile::decodeName(event->name) == fileName)
                    ++found;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return found;
    }
    bool isValid() const { return mFd >= 0; }

private:
    int mFd;
};

QJsonObject loginInfo() {
    return {{"token", QJsonObject{{"access", "access-token-0451"},
                                  {"accessExpiresAt", "2099-01-01T00:00:00.000Z"},
                                  {"refresh", "refresh-token-0451"},
                                  {"refreshExpiresAt", "2099-01-01T00:00:00.000Z"}}},
            {"userInfo", QJsonObject{{"userId", "u-0451"}, {"nickName", "Tester"}}}};
}

quint64 inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

} // namespace

Q_DECLARE_METATYPE(Machine)

class TestLoginStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void storedValueOpensWithOpenssl();
    void rewriteKeepsOneEntry();
    void saveReplacesTheFileInOneStep();
    void fullDiskKeepsThePreviousLogin();
    void signOutSticks_data();
    void signOutSticks();
    void damagedFile_data();
    void damagedFile();
    void valueOfAnotherMachine();
    void keyRestsOnTheMachineId_data();
    void keyRestsOnTheMachineId();
    void loginUnderAnEmptyIdIsDropped_data();
    void loginUnderAnEmptyIdIsDropped();
    void migration_data();
    void migration();

private:
    QScopedPointer<QTemporaryDir> mDir;
    QString base() const { return mDir->filePath(QStringLiteral("LoginData")); }
};

void TestLoginStore::init() {
    mDir.reset(new QTemporaryDir);
    QVERIFY(mDir->isValid());
}

void TestLoginStore::storedValueOpensWithOpenssl() {
    const QString secret = QStringLiteral("refresh-tökén-0123456789abcdef");
    TavTest::MessageLog log;
    {
        TavStorage storage(base());
        storage.setValue(QStringLiteral("tavRefreshToken"), secret);
        QCOMPARE(storage.value(QStringLiteral("tavRefreshToken")), secret);
    }
    const QString path = base() + QStringLiteral(".bin");
    const QMap<QString, QByteArray> records = readRecords(path);
    QCOMPARE(records.size(), 1);
    const QString name = hashedName(QStringLiteral("tavRefreshToken"));
    QCOMPARE(name.size(), 44);
    QVERIFY(records.contains(name));
    QCOMPARE(QString::fromUtf8(opensslOpen(records.value(name))), secret);

    // Readable by its owner only, and the secret is nowhere in clear: not in the file, not in the log.
    QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner) &
                 ~(QFile::ReadUser | QFile::WriteUser));
    QCOMPARE(QFileInfo(path).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains(secret.toUtf8()));
    QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)));
    for (const QString& line : log.messages())
        QVERIFY2(!line.contains(secret), qPrintable(line));

    // A reopened store reads the same text.
    TavStorage reopened(base());
    QCOMPARE(reopened.value(QStringLiteral("tavRefreshToken")), secret);
}

void TestLoginStore::rewriteKeepsOneEntry() {
    TavStorage storage(base());
    const QString path = storage.filePath();
    storage.setValue(QStringLiteral("tavAccessToken"), QStringLiteral("same"));
    const QByteArray first = readRecords(path).value(hashedName(QStringLiteral("tavAccessToken")));
    storage.setValue(QStringLiteral("tavAccessToken"), QStringLiteral("same"));
    const QMap<QString, QByteArray> records = readRecords(path);
    QCOMPARE(records.size(), 1);
    // A fresh IV for every write: the same text gives other bytes under the same name.
    QVERIFY(records.value(hashedName(QStringLiteral("tavAccessToken"))) != first);
    QCOMPARE(first.size() % 16, 0);

    // Removing an absent name still writes the file.
    QVERIFY(QFile::remove(path));
    storage.remove(QStringLiteral("tavUserAttributes"));
    QCOMPARE(readRecords(path).size(), 1);
    storage.remove(QStringLiteral("tavAccessToken"));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(readRecords(path).size(), 0);
}

void TestLoginStore::fullDiskKeepsThePreviousLogin() {
    SmallDisk disk(mDir->filePath(QStringLiteral("disk")));
    QVERIFY2(disk.mounted, "cannot mount a tmpfs: the test needs root, as CI gives it");
    const QString base = disk.path + QStringLiteral("/LoginData");
    QByteArray before;
    {
        TavStorage storage(base);
        storage.setValue(QStringLiteral("tavAccessToken"), QStringLiteral("old access"));
        storage.setValue(QStringLiteral("tavRefreshToken"), QStringLiteral("old refresh"));
        QFile file(storage.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        before = file.readAll();
        QVERIFY(disk.fill());
        TavTest::MessageLog log;
        storage.setValue(QStringLiteral("tavAccessToken"), QStringLiteral("new access that does not fit"));
        QVERIFY2(log.contains(QStringLiteral("Failed to save settings after writing key")),
                 qPrintable(log.messages().join(QLatin1Char('\n'))));
    }
    QFile file(base + QStringLiteral(".bin"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(disk.path).entryList(QDir::Files | QDir::Hidden).size(), 2);
    TavStorage reread(base);
    QCOMPARE(reread.value(QStringLiteral("tavAccessToken")), QStringLiteral("old access"));
    QCOMPARE(reread.value(QStringLiteral("tavRefreshToken")), QStringLiteral("old refresh"));
}

void TestLoginStore::signOutSticks_data() {
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("room on the disk") << false;
    QTest::newRow("full disk") << true;
}

void TestLoginStore::signOutSticks() {
    QFETCH(bool, fullDisk);
    // The session signs out as a host sees it; the next start is a store opened on the same file.
    SmallDisk disk(mDir->filePath(QStringLiteral("disk")));
    QVERIFY2(disk.mounted, "cannot mount a tmpfs: the test needs root, as CI gives it");
    TavAuth::AuthConfig config;
    config.loginDataDir = disk.path;
    TavAuth::init(TavAuth::AuthCallback(), config, config);
    TavAuth::Application* app = TavAuth::Application::instance();
    QVERIFY(app->onReceiveLoginInfo(loginInfo()));
    const QString base = disk.path + QStringLiteral("/LoginData");
    QCOMPARE(TavStorage(base).value(QStringLiteral("tavRefreshToken")), QStringLiteral("refresh-token-0451"));

    if (fullDisk)
        QVERIFY(disk.fill());
    RenameCounter renames(disk.path);
    QVERIFY(renames.isValid());
    QSignalSpy signedOut(app, &TavAuth::Application::sigUserLogout);
    app->clearLoginInfo();
    QCOMPARE(signedOut.count(), 1);
    // One step from signed in to signed out: no file in between that a crash could leave.
    QVERIFY2(renames.count(QStringLiteral("LoginData.bin")) <= 1,
             "the sign-out wrote the file more than once");

    TavStorage next(base);
    for (const char* name : {"tavAccessToken", "tavAccessTokenExpiresAt", "tavRefreshToken",
                             "tavRefreshTokenExpiresAt", "tavUserInfo"})
        QVERIFY2(next.value(QLatin1String(name)).isEmpty(), name);
    if (!fullDisk)
        QVERIFY(QFileInfo::exists(base + QStringLiteral(".bin")));
}

void TestLoginStore::saveReplacesTheFileInOneStep() {
    TavStorage storage(base());
    storage.setValue(QStringLiteral("tavAccessToken"), QStringLiteral("old"));
    const QString path = storage.filePath();
    const QString link = mDir->filePath(QStringLiteral("previous.bin"));
    // A second name for the file as it is now.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    const quint64 before = inodeOf(path);
    storage.setValue(QStringLiteral("tavRefreshToken"), QStringLiteral("new"));
    // The new content went to a new file that took the old one's place; the old file was never
    // truncated, so at every moment a whole login is on disk.
    QVERIFY(inodeOf(path) != before);
    QCOMPARE(readRecords(link).size(), 1);
    QCOMPARE(readRecords(path).size(), 2);
}

void TestLoginStore::damagedFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    auto be32 = [](quint32 value) {
        QByteArray bytes(4, 0);
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    QByteArray oneRecord;
    {
        QMap<QString, QByteArray> records{{QStringLiteral("a"), QByteArray(32, 'x')},
                                          {QStringLiteral("b"), QByteArray(32, 'y')}};
        QDataStream out(&oneRecord, QIODevice::WriteOnly);
        out << records;
    }
    QByteArray countThree = oneRecord;
    qToBigEndian(quint32(3), countThree.data());
    QTest::newRow("count 3 with two records") << countThree;
    QTest::newRow("huge count") << be32(0x7fffffff) + oneRecord.mid(4);
    QTest::newRow("huge name length") << be32(1) + be32(0x7ffffff0) + QByteArray(64, 'n');
    QTest::newRow("huge value length")
        << be32(1) + be32(2) + QByteArray(2, 'n') + be32(0xfffffff0) + QByteArray(8, 'v');
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("truncated count") << QByteArray(2, '\x01');
}

void TestLoginStore::damagedFile() {
    QFETCH(QByteArray, bytes);
    QFile file(base() + QStringLiteral(".bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    TavTest::MessageLog log;
    TavStorage storage(base());
    QVERIFY(log.contains(QStringLiteral("Error reading data from file:"), QtWarningMsg));
    QVERIFY(storage.value(QStringLiteral("a")).isEmpty());
    // The store still works, and the next write replaces the damaged file.
    storage.setValue(QStringLiteral("tavAccessToken"), QStringLiteral("fresh"));
    QCOMPARE(readRecords(storage.filePath()).size(), 1);
    QCOMPARE(TavStorage(base()).value(QStringLiteral("tavAccessToken")), QStringLiteral("fresh"));
}

void TestLoginStore::valueOfAnotherMachine() {
    // A file from another machine: other key, other names. It opens, and reads as empty.
    const QByteArray otherKey = QCryptographicHash::hash("another machine", QCryptographicHash::Sha256);
    writeRecords(base() + QStringLiteral(".bin"),
                 {{hashedName(QStringLiteral("tavAccessToken"), otherKey), opensslSeal("token", otherKey)},
                  {hashedName(QStringLiteral("tavUserInfo")), opensslSeal("{}", otherKey)},
                  {hashedName(QStringLiteral("tavRefreshToken")), QByteArray("short")}});
    TavTest::MessageLog log;
    TavStorage storage(base());
    QVERIFY(!log.contains(QStringLiteral("Error reading data")));
    QVERIFY(storage.value(QStringLiteral("tavAccessToken")).isEmpty());
    QVERIFY(storage.value(QStringLiteral("tavUserInfo")).isEmpty());
    QVERIFY(storage.value(QStringLiteral("tavRefreshToken")).isEmpty());
}

void TestLoginStore::keyRestsOnTheMachineId_data() {
    QTest::addColumn<Machine>("writer");
    QTest::addColumn<Machine>("reader");
    QTest::addColumn<QByteArray>("keyId"); // the id whose digest is the key; empty: nothing on disk
    QTest::addColumn<bool>("readerOpens");

    const QByteArray system = "5f0c1d9e8a7b46c3b2e1f0a9d8c7b6a5";
    const QByteArray other = "9a8b7c6d5e4f40312a1b0c9d8e7f6a5b";
    const QByteArray dbus = "0e1f2a3b4c5d46e7f8091a2b3c4d5e6f";
    const std::optional<QByteArray> noDbus;
    QTest::newRow("no D-Bus id: the system's id")
        << Machine{idLine(system), noDbus} << Machine{idLine(system), noDbus} << system << true;
    QTest::newRow("written under the D-Bus id, read where only the system's is left")
        << Machine{idLine(system), idLine(system)} << Machine{idLine(system), noDbus} << system << true;
    QTest::newRow("the D-Bus id first, as before")
        << Machine{idLine(system), idLine(dbus)} << Machine{idLine(system), idLine(dbus)} << dbus << true;
    QTest::newRow("blank D-Bus file: the system's id")
        << Machine{idLine(system), QByteArray("\n")} << Machine{idLine(system), QByteArray("\n")} << system
        << true;
    // Some images ship the same blank D-Bus file: it must not be what the key rests on.
    QTest::newRow("blank D-Bus file, the file copied to another machine")
        << Machine{idLine(system), QByteArray("\n")} << Machine{idLine(other), QByteArray("\n")} << system
        << false;
    QTest::newRow("no id at all: in memory only")
        << Machine{{}, noDbus} << Machine{{}, noDbus} << QByteArray() << false;
    QTest::newRow("both files white space only: in memory only")
        << Machine{" \n", QByteArray(" \t\n")} << Machine{" \n", QByteArray(" \t\n")} << QByteArray()
        << false;
}

void TestLoginStore::keyRestsOnTheMachineId() {
    QFETCH(Machine, writer);
    QFETCH(Machine, reader);
    QFETCH(QByteArray, keyId);
    QFETCH(bool, readerOpens);
    const QString name = QStringLiteral("tavRefreshToken");
    const QString secret = QStringLiteral("refresh-7c1e0b2a9d");
    const QString bin = base() + QStringLiteral(".bin");

    const ProbeRun wrote =
        runProbe(writer, mDir->path(), {base(), name + QLatin1Char('=') + secret, QLatin1Char('?') + name});
    QVERIFY2(wrote.exitCode == 0, wrote.errors.constData());
    // The store reads back what it was given, on disk or not.
    QCOMPARE(QString::fromUtf8(wrote.out).trimmed(), secret);
    if (keyId.isEmpty()) {
        QVERIFY2(!QFileInfo::exists(bin), "a login file on a machine without an id");
        QVERIFY2(wrote.errors.contains("in memory only"), wrote.errors.constData());
        QCOMPARE(runProbe(reader, mDir->path(), {base(), QLatin1Char('?') + name}).out.trimmed(),
                 QByteArray());
        return;
    }
    const QMap<QString, QByteArray> records = readRecords(bin);
    QCOMPARE(records.size(), 1);
    const QByteArray key = QCryptographicHash::hash(keyId, QCryptographicHash::Sha256);
    QVERIFY(records.contains(hashedName(name, key)));
    QCOMPARE(QString::fromUtf8(opensslOpen(records.value(hashedName(name, key)), key)), secret);
    // What a copy of the file opens with one command: the key of an empty id.
    const QByteArray emptyIdKey = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256);
    QVERIFY(opensslOpen(records.first(), emptyIdKey) != secret.toUtf8());

    const ProbeRun read = runProbe(reader, mDir->path(), {base(), QLatin1Char('?') + name});
    QVERIFY2(read.exitCode == 0, read.errors.constData());
    QCOMPARE(QString::fromUtf8(read.out).trimmed(), readerOpens ? secret : QString());
}

void TestLoginStore::loginUnderAnEmptyIdIsDropped_data() {
    QTest::addColumn<Machine>("machine");
    // The id whose digest an earlier version made the key of: the empty id where the D-Bus file
    // was missing, the D-Bus file's bytes as Qt reads them where that file was blank.
    QTest::addColumn<QByteArray>("earlierId");
    const QByteArray system = idLine("5f0c1d9e8a7b46c3b2e1f0a9d8c7b6a5");
    QTest::newRow("the system's id") << Machine{system, std::nullopt} << QByteArray();
    // The store keeps nothing on disk there, yet the file that it finds is no less readable.
    QTest::newRow("no id: in memory only") << Machine{{}, std::nullopt} << QByteArray();
    QTest::newRow("blank ids: in memory only") << Machine{idLine({}), QByteArray("\n")} << QByteArray();
    QTest::newRow("blank D-Bus file, under its key") << Machine{system, QByteArray("\n")} << QByteArray("\n");
    QTest::newRow("blank ids, under the D-Bus file's key: in memory only")
        << Machine{idLine({}), QByteArray("\n")} << QByteArray("\n");
    QTest::newRow("white space ids, under the D-Bus file's key: in memory only")
        << Machine{" \n", QByteArray(" \t\r\n")} << QByteArray(" \t\r\n");
}

void TestLoginStore::loginUnderAnEmptyIdIsDropped() {
    QFETCH(Machine, machine);
    QFETCH(QByteArray, earlierId);
    // A login as an earlier version left it where the machine had no id of its own: under a key
    // that every copy of the file opens.
    const QByteArray earlierKey = QCryptographicHash::hash(earlierId, QCryptographicHash::Sha256);
    QMap<QString, QByteArray> records;
    for (const char* name : {"tavAccessToken", "tavAccessTokenExpiresAt", "tavRefreshToken",
                             "tavRefreshTokenExpiresAt", "tavUserInfo"})
        records.insert(hashedName(QLatin1String(name), earlierKey), opensslSeal("exposed", earlierKey));
    records.insert(hashedName(QStringLiteral("tavRefreshTokenExpiresAt"), earlierKey),
                   opensslSeal("2099-01-01T00:00:00", earlierKey));
    records.insert(hashedName(QStringLiteral("tavUserInfo"), earlierKey),
                   opensslSeal(R"({"userId": "u-1"})", earlierKey));
    // A record of another machine's key is not the empty id's, and stays as a sign-out leaves it.
    const QByteArray otherKey =
        QCryptographicHash::hash("9a8b7c6d5e4f40312a1b0c9d8e7f6a5b", QCryptographicHash::Sha256);
    const QString otherName = hashedName(QStringLiteral("tavRefreshToken"), otherKey);
    records.insert(otherName, opensslSeal("elsewhere", otherKey));
    const QString bin = base() + QStringLiteral(".bin");
    writeRecords(bin, records);

    const ProbeRun run = runProbe(machine, mDir->path(), {QStringLiteral("--session"), mDir->path()});
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.out.trimmed(), QByteArray("signed out"));
    // The next start finds none of it: the file no longer holds what any copy opens.
    QCOMPARE(readRecords(bin).keys(), QStringList{otherName});
}

void TestLoginStore::migration_data() {
    QTest::addColumn<bool>("binWritable");
    QTest::newRow("old file becomes the new one") << true;
    QTest::newRow("new file cannot be written: the old one stays") << false;
}

void TestLoginStore::migration() {
    QFETCH(bool, binWritable);
    // The name under which the older file keeps a key: QSettings' own rule, asked of QSettings.
    const auto keptName = [this](const QString& key) {
        QSettings probe(mDir->filePath(QStringLiteral("probe.ini")), QSettings::IniFormat);
        probe.clear();
        probe.setValue(key, 1);
        return probe.allKeys().value(0);
    };
    // A name of this machine whose hash the older file keeps as it is, or changes: hashes are
    // Base64, and QSettings drops a leading "/" and makes one of "//".
    const auto nameWhoseHash = [&](const QString& stem, bool kept) {
        for (int i = 0;; ++i) {
            const QString name = stem + QString::number(i);
            if ((keptName(hashedName(name)) == hashedName(name)) == kept)
                return name;
        }
    };
    // Hashed names are Base64; one that holds a "/" must migrate as well.
    const QString slashKey = QStringLiteral("ab/cd+ef/ghijklmnopqrstuvwxyz0123456789ABCD=");
    const QString tokenKey = hashedName(QStringLiteral("tavAccessToken"));
    const QString broken = nameWhoseHash(QStringLiteral("broken"), true);
    const QString changed = nameWhoseHash(QStringLiteral("changed"), false);
    {
        QSettings old(base(), QSettings::IniFormat);
        old.beginGroup(QStringLiteral("0"));
        old.setValue(tokenKey, QString::fromLatin1(opensslSeal("old-token").toBase64()));
        old.setValue(slashKey, QString::fromLatin1(opensslSeal("slash value").toBase64()));
        old.setValue(hashedName(broken), QStringLiteral("bm90IGEgY2lwaGVy"));
        old.setValue(hashedName(changed), QString::fromLatin1(opensslSeal("changed value").toBase64()));
        old.endGroup();
    }
    QVERIFY(QFileInfo::exists(base()));
    // A dangling link in the new file's place: it does not exist, and cannot be written.
    if (!binWritable)
        QVERIFY(QFile::link(mDir->filePath(QStringLiteral("missing/LoginData.bin")),
                            base() + QStringLiteral(".bin")));

    TavTest::MessageLog log;
    TavStorage storage(base());
    QCOMPARE(storage.value(QStringLiteral("tavAccessToken")), QStringLiteral("old-token"));
    if (!binWritable) {
        QVERIFY(log.contains(QStringLiteral("Failed to save settings to new format file:"), QtWarningMsg));
        QVERIFY(QFileInfo::exists(base()));
        return;
    }
    QVERIFY(!QFileInfo::exists(base()));
    const QMap<QString, QByteArray> records = readRecords(storage.filePath());
    QCOMPARE(records.size(), 4);
    QCOMPARE(opensslOpen(records.value(slashKey)), QByteArray("slash value"));
    QCOMPARE(opensslOpen(records.value(keptName(tokenKey))), QByteArray("old-token"));
    // A value that did not decrypt migrates as an empty text.
    QCOMPARE(opensslOpen(records.value(hashedName(broken))), QByteArray());
    QCOMPARE(TavStorage(base()).value(QStringLiteral("tavAccessToken")), QStringLiteral("old-token"));

    // A value whose name the older file changed is still found by its name, and a write puts it
    // under that name, in one record.
    TavStorage again(base());
    QCOMPARE(again.value(changed), QStringLiteral("changed value"));
    again.setValue(changed, QStringLiteral("written"));
    QCOMPARE(TavStorage(base()).value(changed), QStringLiteral("written"));
    const QMap<QString, QByteArray> rewritten = readRecords(storage.filePath());
    QCOMPARE(rewritten.size(), 4);
    QCOMPARE(opensslOpen(rewritten.value(hashedName(changed))), QByteArray("written"));
    again.remove(changed);
    QCOMPARE(readRecords(storage.filePath()).size(), 3);
}

QTEST_MAIN(TestLoginStore)
#include "tst_login_store.moc"
