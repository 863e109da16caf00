// tavro-service: the account service on loopback, in memory, for trying and testing the account
// library. It prints its URL, and every verification code in place of sending it.

#include "examples/service/ServiceState.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrlQuery>

#include <httplib.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kApiPrefix = "/auth3";

void printLine(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void sendJson(httplib::Response& response, const QJsonObject& object, int status = 200) {
    response.status = status;
    response.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(),
                         "application/json");
}

QString bearerOf(const httplib::Request& request) {
    const QString header = QString::fromStdString(request.get_header_value("Authorization"));
    const QString prefix = QStringLiteral("Bearer ");
    return header.startsWith(prefix) ? header.mid(prefix.size()) : QString();
}

bool positiveOption(const QCommandLineParser& parser, const QString& name, qint64* value) {
    bool ok = false;
    const qint64 parsed = parser.value(name).toLongLong(&ok);
    if (!ok || parsed < 1) {
        std::fprintf(stderr, "tavro-service: --%s takes a positive number\n", qPrintable(name));
        return false;
    }
    *value = parsed;
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavro-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The account service on 127.0.0.1, in memory."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("The port; 0 picks a free one."), QStringLiteral("port"),
         QStringLiteral("0")},
        {QStringLiteral("access-ttl"), QStringLiteral("Lifetime of access tokens in seconds."),
         QStringLiteral("seconds"), QStringLiteral("3600")},
        {QStringLiteral("refresh-ttl"), QStringLiteral("Lifetime of refresh tokens in seconds."),
         QStringLiteral("seconds"), QStringLiteral("2592000")},
        {QStringLiteral("max-devices"), QStringLiteral("Signed-in devices an account may have."),
         QStringLiteral("count"), QStringLiteral("5")},
        {QStringLiteral("require-phone"),
         QStringLiteral("Code sign-in of an account without a phone asks for one.")},
        {QStringLiteral("until-stdin-closes"),
         QStringLiteral("Stop when standard input ends, as when the parent process ends.")},
    });
    parser.process(app);

    bool portOk = false;
    const int port = parser.value(QStringLiteral("port")).toInt(&portOk);
    ServiceState::Options options;
    qint64 maxDevices = 0;
    if (!portOk || port < 0 || port > 65535) {
        std::fputs("tavro-service: --port takes 0 to 65535\n", stderr);
        return 2;
    }
    if (!positiveOption(parser, QStringLiteral("access-ttl"), &options.accessTtlSec) ||
        !positiveOption(parser, QStringLiteral("refresh-ttl"), &options.refreshTtlSec) ||
        !positiveOption(parser, QStringLiteral("max-devices"), &maxDevices))
        return 2;
    options.maxDevices = int(qMin<qint64>(maxDevices, 1000));
    options.requirePhone = parser.isSet(QStringLiteral("require-phone"));

    std::mutex mutex;
    ServiceState state(options);
    state.onCode = [](const QString& account, const QString& purpose, const QString& code) {
        printLine(QStringLiteral("code %1 %2: %3").arg(account, purpose, code));
    };

    httplib::Server server;
    const quint64 seed = quint64(TAV_REQUEST_HASH_SEED);

    auto api = [&](const httplib::Request& request, httplib::Response& response) {
        const QString endpoint = QString::fromStdString(request.path).mid(int(std::strlen(kApiPrefix)));
        const QString name = ServiceState::endpointName(endpoint);
        const QByteArray body = QByteArray::fromStdString(request.body);
        std::lock_guard<std::mutex> lock(mutex);
        printLine(QStringLiteral("request %1 %2")
                      .arg(QString::fromStdString(request.method), name.isEmpty() ? endpoint : name));
        if (name.isEmpty())
            return sendJson(response, {{QStringLiteral("error"), QStringLiteral("Unknown endpoint")}}, 404);
        const QByteArray tag = QByteArray::fromStdString(request.get_header_value("x-hash"));
        if (tag != ServiceState::expectedTag(QByteArray::fromStdString(request.target), body, seed))
            return sendJson(response, {{QStringLiteral("error"), QStringLiteral("Request hash mismatch")}},
                            400);
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (!body.trimmed().isEmpty() && !document.isObject())
            return sendJson(response, {{QStringLiteral("error"), QStringLiteral("Malformed request")}}, 400);
        ServiceState::Request call{endpoint, document.object(), bearerOf(request)};
        sendJson(response, state.handle(call));
    };
    const std::string apiPattern = std::string(kApiPrefix) + "/.*";
    server.Get(apiPattern, api);
    server.Post(apiPattern, api);

    server.Get(R"(/social/([0-9a-f]+))", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        response.set_content(state.scanPage(QString::fromStdString(request.matches[1])).toStdString(),
                             "text/html; charset=utf-8");
    });
    server.Post(
        R"(/social/([0-9a-f]+)/confirm)", [&](const httplib::Request& request, httplib::Response& response) {
            const QString identity =
                QUrlQuery(QString::fromStdString(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')))
                    .queryItemValue(QStringLiteral("identity"), QUrl::FullyDecoded);
            std::lock_guard<std::mutex> lock(mutex);
            response.set_content(
                state.confirmScan(QString::fromStdString(request.matches[1]), identity).toStdString(),
                "text/html; charset=utf-8");
        });

    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) {
        std::fprintf(stderr, "tavro-service: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(bound);
    state.setBaseUrl(url);
    printLine(QStringLiteral("tavro-service listening on %1").arg(url));
    std::thread stdinWatch;
    if (parser.isSet(QStringLiteral("until-stdin-closes"))) {
        stdinWatch = std::thread([&server] {
            char buffer[256];
            while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
            }
            server.stop();
        });
        stdinWatch.detach();
    }
    return server.listen_after_bind() ? 0 : 1;
}
