// The HTTP client against a scripted server on loopback: URL variables, headers and the integrity
// tag, how replies map to the two result signals, time-outs, and requests that end silently.

#include "network/TavNetwork.h"
#include "network/TavNetworkInterfaceFetchJWT.h"
#include "network/TavNetworkReply.h"
#include "network/TavRequestTag.h"
#include "tests/support/TavScriptedHttpServer.h"
#include "tests/support/TavTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <xxhash.h>

using TavTest::ScriptedHttpServer;

namespace {

/// How the test fetcher answers fetchToken().
enum class FetchMode { Immediate, Never, Fail };
FetchMode gFetchMode = FetchMode::Immediate;
const QString kTestToken = QStringLiteral("token-abc");
QList<QPointer<QObject>> gFetchers;

class TestFetcher : public TavNetworkInterfaceFetchJWT {
public:
    using TavNetworkInterfaceFetchJWT::TavNetworkInterfaceFetchJWT;
    void fetchToken() override {
        if (gFetchMode == FetchMode::Immediate)
            emit sigJwtFetched(kTestToken);
        else if (gFetchMode == FetchMode::Fail)
            emit sigJwtFetchFailed(QStringLiteral("no session"));
    }
};

/// Counts the result signals of one request until it has been deleted.
struct Outcome {
    explicit Outcome(TavNetworkReply* reply)
        : finished(reply, &TavNetworkReply::replyFinished)
        , failed(reply, &TavNetworkReply::replyError)
        , destroyed(reply, &QObject::destroyed) {}
    bool waitEnd() { return destroyed.count() > 0 || destroyed.wait(10000); }
    QSignalSpy finished;
    QSignalSpy failed;
    QSignalSpy destroyed;
    QString error() const { return failed.value(0).value(0).toString(); }
    QByteArray body() const { return finished.value(0).value(0).toByteArray(); }
};

/// How StreamingServer frames the body that it sends.
enum class Framing {
    Announced, ///< a Content-Length far beyond the body; a little is sent, then the server waits
    Chunked,   ///< no length: chunks until `bodyBytes`, then the last chunk
    Exact,     ///< Content-Length of `bodyBytes`, all sent
    Deflated,  ///< Content-Encoding deflate: `bodyBytes` of zeros, a small fraction of it on the wire
};

/// Answers each request with a body that it writes as fast as the client takes it, and counts
/// what it wrote until the client closed the connection.
class StreamingServer : public QTcpServer {
public:
    Framing framing = Framing::Exact;
    qint64 announced = 0;
    qint64 bodyBytes = 0;
    qint64 written = 0; ///< body bytes on the wire
    bool closedByClient = false;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            mRequest += socket->readAll();
            if (!mAnswered && mRequest.contains("\r\n\r\n")) {
                mAnswered = true;
                begin(socket);
            }
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feed(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            closedByClient = true;
            socket->deleteLater();
        });
    }

private:
    void begin(QTcpSocket* socket) {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (framing == Framing::Deflated) {
            // qCompress gives a zlib stream behind a length of 4 bytes.
            mPending = qCompress(QByteArray(int(bodyBytes), '\0'), 9).mid(4);
            head += "Content-Encoding: deflate\r\nContent-Length: " + QByteArray::number(mPending.size()) +
                    "\r\n";
        } else if (framing == Framing::Chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else {
            head += "Content-Length: " +
                    QByteArray::number(framing == Framing::Announced ? announced : bodyBytes) + "\r\n";
        }
        socket->write(head + "\r\n");
        feed(socket);
    }

    void feed(QTcpSocket* socket) {
        constexpr qint64 kBlock = 256 * 1024;
        constexpr qint64 kAhead = 1024 * 1024;
        if (framing == Framing::Deflated) {
            if (!mPending.isEmpty()) {
                written += socket->write(mPending);
                mPending.clear();
            }
            return;
        }
        // A little of an announced body: the rest never comes.
        const qint64 end = framing == Framing::Announced ? kBlock : bodyBytes;
        while (written < end && socket->bytesToWrite() < kAhead) {
            const QByteArray block(int(qMin(kBlock, end - written)), 'x');
            if (framing == Framing::Chunked)
                socket->write(QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n");
            else
                socket->write(block);
            written += block.size();
            if (framing == Framing::Chunked && written == end)
                socket->write("0\r\n\r\n");
        }
    }

    QByteArray mRequest;
    bool mAnswered = false;
    QByteArray mPending;
};

QString bracketing(QString& text) {
    return QStringLiteral("[%1]").arg(text);
}

} // namespace

class TestNetwork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void beforeAnyFactory();
    void endpointRegistry();
    void urlVariables_data();
    void urlVariables();
    void unregisteredVariable();
    void parentDeletedUnderTheBox_data();
    void parentDeletedUnderTheBox();
    void requestHeaders();
    void integrityTag_data();
    void integrityTag();
    void contentType_data();
    void contentType();
    void replies_data();
    void replies();
    void tokenStep_data();
    void tokenStep();
    void timeouts_data();
    void timeouts();
    void endsSilently_data();
    void endsSilently();
    void callerDeletesParentInSlot();
    void bodyPastTheLimit_data();
    void bodyPastTheLimit();
    void untrustedCertificate();
    void imageToBase64();

private:
    TavNetworkReply* getEndpoint(const QString& path, QObject* parent, bool jwt = false,
                                 int timeoutMs = 30000);

    ScriptedHttpServer mServer;
    int mEndpointCount = 0;
    int mVariableCalls = 0;
};

void TestNetwork::initTestCase() {
    QVERIFY(mServer.start());
    QCoreApplication::setApplicationVersion(QStringLiteral("3.2.1"));
    qApp->setProperty("AppLanguage", QStringLiteral("zh-cn"));
    qApp->setProperty("AppDistRegion", QStringLiteral("cn"));
    qApp->setProperty("AppDistLanguage", QStringLiteral("zh"));
    TavNetwork::instance()->registerVariableCallback(
        QStringLiteral("SERVER"), [this](const QString&) { return mServer.url().toString(); });
}

void TestNetwork::beforeAnyFactory() {
    QObject parent;
    QVERIFY(!TavNetwork::instance()->createFetchJWTInterface(&parent));
    // Without a factory, a request that needs a token fails at its token step.
    TavNetwork::instance()->registerEndpoint(QStringLiteral("NoFactory"),
                                             {QStringLiteral("{SERVER}/x"), true, {}});
    Outcome outcome(TavNetwork::instance()->get({QStringLiteral("NoFactory")}, &parent));
    QVERIFY(outcome.waitEnd());
    QCOMPARE(outcome.failed.count(), 1);
    QCOMPARE(outcome.error(), QStringLiteral("JWT interface not available"));
    QCOMPARE(outcome.finished.count(), 0);

    TavNetwork::instance()->registerFetchJWTInterface([](QObject* parent) {
        auto* fetcher = new TestFetcher(parent);
        gFetchers.append(fetcher);
        return fetcher;
    });
}

TavNetworkReply* TestNetwork::getEndpoint(const QString& path, QObject* parent, bool jwt, int timeoutMs) {
    const QString name = QStringLiteral("Endpoint%1").arg(++mEndpointCount);
    TavNetwork::instance()->registerEndpoint(name, {QStringLiteral("{SERVER}") + path, jwt, &bracketing});
    return TavNetwork::instance()->get({name, {}, timeoutMs, {}}, parent);
}

void TestNetwork::endpointRegistry() {
    TavNetwork* network = TavNetwork::instance();
    TavTest::MessageLog log;
    QObject parent;

    network->registerEndpoint(QStringLiteral("Twice"), {QStringLiteral("{SERVER}/first"), true, &bracketing});
    network->registerEndpoint(QStringLiteral("Twice"), {QStringLiteral("{SERVER}/second"), false, {}});
    QVERIFY(log.contains(QStringLiteral("TavNetwork: Endpoint already registered: Twice"), QtCriticalMsg));
    const TavNetwork::EndpointInfo& kept = network->getEndpointInfo(QStringLiteral("Twice"));
    QCOMPARE(kept.url, QStringLiteral("{SERVER}/first"));
    QVERIFY(kept.requiresJwt);
    QVERIFY(bool(kept.errorHandler));

    const TavNetwork::EndpointInfo& unknown = network->getEndpointInfo(QStringLiteral("Nope"));
    QVERIFY(unknown.url.isEmpty() && !unknown.requiresJwt && !unknown.errorHandler);
    QVERIFY(log.contains(QStringLiteral("Endpoint not found: Nope"), QtWarningMsg));
    QVERIFY(!network->hasEndpoint(QStringLiteral("Nope")));

    // Only a lower-case scheme makes a URL absolute; anything else is an endpoint name.
    QVERIFY(!network->get({QStringLiteral("HTTP://127.0.0.1/")}, &parent));
    QVERIFY(log.contains(QStringLiteral("GET: Endpoint not found: HTTP://127.0.0.1/"), QtWarningMsg));
    QVERIFY(!network->post({QStringLiteral("Nope")}, &parent));
    QVERIFY(log.contains(QStringLiteral("POST: Endpoint not found: Nope"), QtWarningMsg));
    QVERIFY(parent.children().isEmpty());
}

void TestNetwork::urlVariables_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expectedTarget");
    QTest::addColumn<int>("expectedCalls");
    QTest::newRow("absolute URL is expanded too") << "http://127.0.0.1:{PORT}/abs/{ID}"
                                                  << "/abs/42" << 2;
    QTest::newRow("one variable twice: one call an occurrence") << "{SERVER}/{ID}/{ID}"
                                                                << "/42/42" << 2;
    QTest::newRow("empty braces are no placeholder") << "{SERVER}/a{}b"
                                                     << "/a%7B%7Db" << 0;
}

void TestNetwork::urlVariables() {
    QFETCH(QString, url);
    QFETCH(QString, expectedTarget);
    QFETCH(int, expectedCalls);
    mVariableCalls = 0;
    auto counted = [this](const QString& name) {
        ++mVariableCalls;
        return name == QLatin1String("ID") ? QStringLiteral("42") : QString::number(mServer.serverPort());
    };
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("ID"), counted);
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("PORT"), counted);
    TavTest::MessageLog log;
    QObject parent;
    mServer.requests.clear();
    QString name = url;
    if (!url.startsWith(QLatin1String("http://"))) {
        name = QStringLiteral("Variables%1").arg(++mEndpointCount);
        TavNetwork::instance()->registerEndpoint(name, {url, false, {}});
    }
    Outcome outcome(TavNetwork::instance()->get({name}, &parent));
    QVERIFY(outcome.waitEnd());
    QCOMPARE(outcome.finished.count(), 1);
    QCOMPARE(mVariableCalls, expectedCalls);
    QCOMPARE(QString::fromUtf8(mServer.requests.value(0).target), expectedTarget);
    QVERIFY(!log.contains(QStringLiteral("Variable callback not found")));
    // An absolute URL never asks for a token.
    QVERIFY(mServer.requests.value(0).header("authorization").isEmpty());
}

void TestNetwork::unregisteredVariable() {
    TavTest::MessageLog log;
    QString boxText;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    });
    closer.start(20);
    QObject parent;
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("EMPTY"), {});
    TavNetworkReply* reply =
        TavNetwork::instance()->get({QStringLiteral("http://127.0.0.1:{PORT}/{EMPTY}")}, &parent);
    QVERIFY(reply);
    QCOMPARE(boxText,
             QStringLiteral(
                 "Network Error|URL variable '{EMPTY}' is not registered. Please check the configuration."));
    QVERIFY(
        log.contains(QStringLiteral("[TavNetwork::resolveUrlVariables] Variable callback not found: EMPTY")));
    // The placeholder stays in the URL and the service does not know that path.
    Outcome outcome(reply);
    mServer.script = [](const ScriptedHttpServer::Request& request) {
        ScriptedHttpServer::Answer answer;
        if (request.target.contains("EMPTY"))
            answer.status = 404, answer.body = "not found";
        return answer;
    };
    QVERIFY(outcome.waitEnd());
    QCOMPARE(outcome.failed.count(), 1);
    mServer.script = [](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Answer(); };
}

void TestNetwork::parentDeletedUnderTheBox_data() {
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("endpoint");
    QTest::newRow("GET of an absolute URL") << false << false;
    QTest::newRow("GET of an endpoint") << false << true;
    QTest::newRow("POST of an absolute URL") << true << false;
    QTest::newRow("POST of an endpoint") << true << true;
}

void TestNetwork::parentDeletedUnderTheBox() {
    QFETCH(bool, post);
    QFETCH(bool, endpoint);
    QString url = QStringLiteral("{SERVER}/{UNKNOWN_BOX}");
    if (endpoint) {
        const QString name = QStringLiteral("Boxed%1").arg(++mEndpointCount);
        TavNetwork::instance()->registerEndpoint(name, {url, false, &bracketing});
        url = name;
    } else {
        url = mServer.url().toString() + QStringLiteral("/{UNKNOWN_BOX}");
    }
    // The box runs an event loop, and in it the caller's context goes away.
    auto* parent = new QObject;
    QPointer<QObject> guard(parent);
    bool boxShown = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxShown = true;
            delete guard.data();
            box->accept();
        }
    });
    closer.start(20);
    mServer.requests.clear();
    TavTest::MessageLog log;
    TavNetworkReply* reply =
        post ? TavNetwork::instance()->post({url, "{}"}, parent) : TavNetwork::instance()->get({url}, parent);
    closer.stop();
    QVERIFY(boxShown);
    QVERIFY(!guard);
    QVERIFY(!reply);
    QVERIFY(log.contains(QStringLiteral("its context object was destroyed"), QtWarningMsg));
    // No request is made for a caller that is gone: the next one is the first that the service sees.
    QObject next;
    Outcome outcome(getEndpoint(QStringLiteral("/after-box"), &next));
    QVERIFY(outcome.waitEnd());
    QCOMPARE(mServer.requests.size(), 1);
    QCOMPARE(mServer.requests.value(0).target, QByteArray("/after-box"));
}

void TestNetwork::requestHeaders() {
    QObject parent;
    mServer.requests.clear();
    gFetchMode = FetchMode::Immediate;
    TavNetworkReply* reply = getEndpoint(QStringLiteral("/h"), &parent, true);
    Outcome outcome(reply);
    QVERIFY(outcome.waitEnd());
    QCOMPARE(outcome.finished.count(), 1);
    const ScriptedHttpServer::Request& request = mServer.requests.value(0);
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    const QString expected = QStringLiteral("Tavro;3.2.1;zh-cn;Windows %1.%2.%3;%4;cn;zh")
                                 .arg(os.majorVersion())
                                 .arg(os.minorVersion())
                                 .arg(os.microVersion())
                                 .arg(QSysInfo::currentCpuArchitecture());
    QCOMPARE(QString::fromUtf8(request.header("user-agent")), expected);
    QCOMPARE(request.header("authorization"), QByteArray("Bearer ") + kTestToken.toUtf8());
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(tavUserAgent(), expected);
}

void TestNetwork::integrityTag_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("queryText");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("signedText");
    QTest::newRow("path without query covers the decoded path")
        << QStringLiteral("/auth3/info/userinfo") << QString() << QByteArray()
        << QStringLiteral("/auth3/info/userinfo");
    QTest::newRow("non-ASCII and percent-encoded path enter decoded")
        << QStringLiteral("/bücher/%E6%95%B0%20x") << QString() << QByteArray()
        << QStringLiteral("/bücher/数 x");
    QTest::newRow("query in its default form")
        << QStringLiteral("/q") << QStringLiteral("active=true&name=Zoë") << QByteArray()
        << QStringLiteral("/q?active=true&name=Zoë");
    QTest::newRow("non-ASCII path, query and body together")
        << QStringLiteral("/auth3/zoë/数据") << QStringLiteral("active=true&q=a b")
        << QByteArray("{\"k\": \"ü\"}") << QStringLiteral("/auth3/zoë/数据?active=true&q=a b");
    QTest::newRow("body follows the text")
        << QStringLiteral("/p/ü") << QString() << QByteArray("{\n    \"account\": \"a@b.c\"\n}\n")
        << QStringLiteral("/p/ü");
}

void TestNetwork::integrityTag() {
    QFETCH(QString, path);
    QFETCH(QString, queryText);
    QFETCH(QByteArray, body);
    QFETCH(QString, signedText);
    QCOMPARE(TavRequestTag::seed(), quint64(TAV_REQUEST_HASH_SEED));

    QObject parent;
    mServer.requests.clear();
    const QString name = QStringLiteral("Tag%1").arg(++mEndpointCount);
    TavNetwork::instance()->registerEndpoint(name, {QStringLiteral("{SERVER}") + path, false, {}});
    TavNetworkReply* reply = body.isEmpty()
                                 ? TavNetwork::instance()->get({name, QUrlQuery(queryText)}, &parent)
                                 : TavNetwork::instance()->post({name, body, QUrlQuery(queryText)}, &parent);
    Outcome outcome(reply);
    QVERIFY(outcome.waitEnd());
    QCOMPARE(mServer.requests.size(), 1);
    QCOMPARE(mServer.requests[0].body, body);

    const QByteArray covered = signedText.toUtf8() + body;
    const QByteArray expected = QByteArray::number(
        quint64(XXH64(covered.constData(), size_t(covered.size()), TAV_REQUEST_HASH_SEED)), 16);
    QCOMPARE(mServer.requests[0].header("x-hash"), expected);
}

void TestNetwork::contentType_data() {
    QTest::addColumn<QString>("headerName");
    QTest::addColumn<QString>("headerValue");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty POST still says JSON") << QString() << QString() << QByteArray("application/json");
    QTest::newRow("caller's content-type in lower case stays") << "content-type"
                                                               << "text/plain" << QByteArray("text/plain");
    QTest::newRow("caller's CONTENT-TYPE stays") << "CONTENT-TYPE"
                                                 << "image/png" << QByteArray("image/png");
}

void TestNetwork::contentType() {
    QFETCH(QString, headerName);
    QFETCH(QString, headerValue);
    QFETCH(QByteArray, expected);
    QObject parent;
    mServer.requests.clear();
    QMap<QString, QString> headers;
    if (!headerName.isEmpty())
        headers.insert(headerName, headerValue);
    Outcome outcome(TavNetwork::instance()->post(
        {mServer.url().toString() + QStringLiteral("/c"), QByteArray(), {}, 30000, headers}, &parent));
    QVERIFY(outcome.waitEnd());
    QCOMPARE(mServer.requests.value(0).method, QByteArray("POST"));
    QCOMPARE(mServer.requests.value(0).header("content-type"), expected);
}

void TestNetwork::replies_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("error");
    using A = ScriptedHttpServer::Action;
    QTest::newRow("error member with status 200 fails through the handler")
        << int(A::Reply) << 200 << QByteArray(R"({"error":"SessionLoginState.Logout"})") << false
        << "[SessionLoginState.Logout]";
    QTest::newRow("error member that is a number gives an empty text")
        << int(A::Reply) << 200 << QByteArray(R"({"error":7})") << false << "[]";
    QTest::newRow("error member that is null gives an empty text")
        << int(A::Reply) << 200 << QByteArray(R"({"error":null})") << false << "[]";
    QTest::newRow("error member wins over the HTTP status")
        << int(A::Reply) << 500 << QByteArray(R"({"error":"busy"})") << false << "[busy]";
    QTest::newRow("not JSON is a success with the body unchanged")
        << int(A::Reply) << 200 << QByteArray("plain words") << true << QString();
    QTest::newRow("JSON array is a success")
        << int(A::Reply) << 200 << QByteArray("[1,2]") << true << QString();
    QTest::newRow("HTTP failure without error member: the transfer's text")
        << int(A::Reply) << 404 << QByteArray("{}") << false << "*";
    QTest::newRow("connection cut") << int(A::Cut) << 0 << QByteArray() << false << "*";
    QTest::newRow("noise in place of HTTP") << int(A::Noise) << 0 << QByteArray() << false << "*";
}

void TestNetwork::replies() {
    QFETCH(int, action);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, succeeds);
    QFETCH(QString, error);
    mServer.script = [&](const ScriptedHttpServer::Request&) {
        ScriptedHttpServer::Answer answer;
        answer.action = ScriptedHttpServer::Action(action);
        answer.status = status;
        answer.body = body;
        return answer;
    };
    QObject parent;
    Outcome outcome(getEndpoint(QStringLiteral("/r"), &parent));
    QVERIFY(outcome.waitEnd());
    mServer.script = [](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Answer(); };
    QCOMPARE(outcome.finished.count() + outcome.failed.count(), 1);
    QCOMPARE(outcome.finished.count(), succeeds ? 1 : 0);
    if (succeeds) {
        QCOMPARE(outcome.body(), body);
    } else if (error == QLatin1String("*")) {
        // The transfer's own text, passed through the handler.
        QVERIFY2(outcome.error().startsWith('[') && outcome.error().size() > 2, qPrintable(outcome.error()));
    } else {
        QCOMPARE(outcome.error(), error);
    }
}

void TestNetwork::tokenStep_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("headerName");
    QTest::addColumn<QString>("callerAuthorization");
    QTest::addColumn<QString>("error");
    QTest::newRow("caller's Authorization is replaced by the bearer value")
        << int(FetchMode::Immediate) << "Authorization"
        << "Basic xyz" << QString();
    QTest::newRow("caller's authorization in lower case is replaced too")
        << int(FetchMode::Immediate) << "authorization"
        << "Basic xyz" << QString();
    QTest::newRow("fetcher failure is not passed through the handler")
        << int(FetchMode::Fail) << QString() << QString() << "JWT fetch failed: no session";
}

void TestNetwork::tokenStep() {
    QFETCH(int, mode);
    QFETCH(QString, headerName);
    QFETCH(QString, callerAuthorization);
    QFETCH(QString, error);
    gFetchMode = FetchMode(mode);
    QObject parent;
    mServer.requests.clear();
    const QString name = QStringLiteral("Token%1").arg(++mEndpointCount);
    TavNetwork::instance()->registerEndpoint(name, {QStringLiteral("{SERVER}/t"), true, &bracketing});
    QMap<QString, QString> headers;
    if (!callerAuthorization.isEmpty())
        headers.insert(headerName, callerAuthorization);
    Outcome outcome(TavNetwork::instance()->post({name, "{}", {}, 30000, headers}, &parent));
    QVERIFY(outcome.waitEnd());
    gFetchMode = FetchMode::Immediate;
    if (error.isEmpty()) {
        QCOMPARE(outcome.finished.count(), 1);
        QCOMPARE(mServer.requests.value(0).header("authorization"),
                 QByteArray("Bearer ") + kTestToken.toUtf8());
    } else {
        QCOMPARE(outcome.failed.count(), 1);
        QCOMPARE(outcome.error(), error);
        QVERIFY(mServer.requests.isEmpty());
    }
}

void TestNetwork::timeouts_data() {
    QTest::addColumn<bool>("inTokenStep");
    QTest::newRow("token step never answered") << true;
    QTest::newRow("service stalls") << false;
}

void TestNetwork::timeouts() {
    QFETCH(bool, inTokenStep);
    gFetchMode = inTokenStep ? FetchMode::Never : FetchMode::Immediate;
    gFetchers.clear();
    mServer.script = [](const ScriptedHttpServer::Request&) {
        ScriptedHttpServer::Answer answer;
        answer.action = ScriptedHttpServer::Action::Stall;
        return answer;
    };
    mServer.requests.clear();
    const int closedBefore = mServer.closedByClient();
    QObject parent;
    Outcome outcome(getEndpoint(QStringLiteral("/slow"), &parent, true, 300));
    QVERIFY(outcome.waitEnd());
    mServer.script = [](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Answer(); };
    gFetchMode = FetchMode::Immediate;
    QCOMPARE(outcome.failed.count(), 1);
    QCOMPARE(outcome.finished.count(), 0);
    QCOMPARE(outcome.error(), QStringLiteral("[Request timeout]"));
    QCOMPARE(mServer.requests.size(), inTokenStep ? 0 : 1);
    // The fetcher is released, and a stalled transfer is aborted.
    QTRY_VERIFY(!gFetchers.value(0));
    if (!inTokenStep)
        QTRY_VERIFY(mServer.closedByClient() > closedBefore);
}

void TestNetwork::endsSilently_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<bool>("deleteParent");
    for (const char* phase : {"before start", "token step", "transfer"}) {
        QTest::newRow(qPrintable(QStringLiteral("abort %1").arg(QLatin1String(phase))))
            << QString::fromLatin1(phase) << false;
        QTest::newRow(qPrintable(QStringLiteral("parent deleted %1").arg(QLatin1String(phase))))
            << QString::fromLatin1(phase) << true;
    }
}

void TestNetwork::endsSilently() {
    QFETCH(QString, phase);
    QFETCH(bool, deleteParent);
    gFetchMode = phase == QLatin1String("token step") ? FetchMode::Never : FetchMode::Immediate;
    gFetchers.clear();
    mServer.script = [](const ScriptedHttpServer::Request&) {
        ScriptedHttpServer::Answer answer;
        answer.action = ScriptedHttpServer::Action::Hold;
        return answer;
    };
    mServer.requests.clear();
    const int closedBefore = mServer.closedByClient();
    auto* parent = new QObject;
    TavNetworkReply* reply = getEndpoint(QStringLiteral("/held"), parent, true, 5000);
    Outcome outcome(reply);
    if (phase == QLatin1String("token step"))
        QTRY_VERIFY(!gFetchers.isEmpty());
    if (phase == QLatin1String("transfer"))
        QVERIFY(QSignalSpy(&mServer, &ScriptedHttpServer::requestReceived).wait(5000));

    if (deleteParent)
        delete parent;
    else
        reply->abortAndDeleteLater();
    QVERIFY(outcome.waitEnd());
    if (phase == QLatin1String("transfer"))
        QTRY_VERIFY(mServer.closedByClient() > closedBefore);
    // Answering now reaches nobody.
    mServer.releaseHeld("{}");
    QTest::qWait(0);
    QTRY_VERIFY(gFetchers.isEmpty() || !gFetchers.value(0));
    QCOMPARE(outcome.finished.count(), 0);
    QCOMPARE(outcome.failed.count(), 0);
    QCOMPARE(mServer.requests.size(), phase == QLatin1String("transfer") ? 1 : 0);
    if (!deleteParent)
        delete parent;
    mServer.script = [](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Answer(); };
    gFetchMode = FetchMode::Immediate;
}

void TestNetwork::callerDeletesParentInSlot() {
    // A caller may end its own context inside the result slot, and a handler may do it too.
    for (const QByteArray& body : {QByteArray("{}"), QByteArray(R"({"error":"x"})")}) {
        mServer.script = [body](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Answer answer;
            answer.body = body;
            return answer;
        };
        auto* parent = new QObject;
        QPointer<QObject> guard(parent);
        TavNetworkReply* reply = getEndpoint(QStringLiteral("/d"), parent);
        Outcome outcome(reply);
        connect(reply, &TavNetworkReply::replyFinished, parent, [parent] { delete parent; });
        connect(reply, &TavNetworkReply::replyError, parent, [parent] { delete parent; });
        QVERIFY(outcome.waitEnd());
        QVERIFY(!guard);
        QCOMPARE(outcome.finished.count() + outcome.failed.count(), 1);
    }
    mServer.script = [](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Answer(); };
}

void TestNetwork::bodyPastTheLimit_data() {
    QTest::addColumn<int>("framing");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<bool>("succeeds");
    const qint64 limit = TavNetworkReply::kMaxBodyBytes;
    QTest::newRow("Content-Length of 2.3 GB: at once, from the header")
        << int(Framing::Announced) << qint64(2300000000) << qint64(0) << false;
    QTest::newRow("no length: as the bytes come") << int(Framing::Chunked) << qint64(0) << 4 * limit << false;
    QTest::newRow("compressed: as the bytes are inflated")
        << int(Framing::Deflated) << qint64(0) << limit + 1024 * 1024 << false;
    QTest::newRow("exactly the limit is whole") << int(Framing::Exact) << qint64(0) << limit << true;
}

void TestNetwork::bodyPastTheLimit() {
    QFETCH(int, framing);
    QFETCH(qint64, announced);
    QFETCH(qint64, bodyBytes);
    QFETCH(bool, succeeds);
    StreamingServer server;
    server.framing = Framing(framing);
    server.announced = announced;
    server.bodyBytes = bodyBytes;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QString name = QStringLiteral("Large%1").arg(++mEndpointCount);
    TavNetwork::instance()->registerEndpoint(
        name, {QStringLiteral("http://127.0.0.1:%1/large").arg(server.serverPort()), false, &bracketing});
    QObject parent;
    Outcome outcome(TavNetwork::instance()->get({name, {}, 60000, {}}, &parent));
    QVERIFY(outcome.waitEnd());
    QCOMPARE(outcome.finished.count() + outcome.failed.count(), 1);
    if (succeeds) {
        QCOMPARE(outcome.body().size(), bodyBytes);
        return;
    }
    QCOMPARE(outcome.failed.count(), 1);
    QCOMPARE(outcome.error(), QStringLiteral("[Reply body too large: more than 64 MiB]"));
    // The transfer stops there: the client hangs up long before the server is done. (A compressed
    // body is small on the wire, and all of it is sent at once.)
    if (Framing(framing) == Framing::Deflated)
        return;
    // How far the server gets before it hears of the hang-up depends on the load on the machine and
    // on the buffers between: on a loaded machine it wrote twice the limit.
    QTRY_VERIFY(server.closedByClient);
    QVERIFY2(server.written < qMax(bodyBytes, announced), QByteArray::number(server.written));
}

void TestNetwork::untrustedCertificate() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certPath, QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    QVERIFY(!certificate.isNull() && !key.isNull());

    ScriptedHttpServer tlsServer;
    tlsServer.useTls(certificate, key);
    QVERIFY(tlsServer.start());
    QObject parent;
    Outcome outcome(
        TavNetwork::instance()->get({tlsServer.url().toString() + QStringLiteral("/secret")}, &parent));
    QVERIFY(outcome.waitEnd());
    QCOMPARE(outcome.failed.count(), 1);
    QCOMPARE(outcome.finished.count(), 0);
    QVERIFY2(outcome.error().contains(QLatin1String("SSL"), Qt::CaseInsensitive) ||
                 outcome.error().contains(QLatin1String("certificate"), Qt::CaseInsensitive),
             qPrintable(outcome.error()));
    // The request never reached the server.
    QVERIFY(tlsServer.requests.isEmpty());
}

void TestNetwork::imageToBase64() {
    QCOMPARE(TavNetwork::imageToBase64(QImage()), QString());
    QCOMPARE(TavNetwork::imageToBase64Url(QImage()), QStringLiteral("data:image/jpeg;base64,"));

    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString text = TavNetwork::imageToBase64(image);
    QVERIFY(!text.contains(QLatin1Char('\n')));
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.read().size(), QSize(16, 8));
    QVERIFY(TavNetwork::imageToBase64Url(image).startsWith(QLatin1String("data:image/jpeg;base64,/9j/")));
}

QTEST_MAIN(TestNetwork)
#include "tst_network.moc"
