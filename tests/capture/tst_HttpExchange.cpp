#include <gtest/gtest.h>

#include <optional>

#include <QTcpSocket>

#include "CameraAddress.h"
#include "HttpExchange.h"
#include "LighttpdServer.h"
#include "MiniHttpServer.h"
#include "TestEnv.h"
#include "TestPictures.h"
#include "WaitUntil.h"

namespace {

FetchRequest requestFor(const QString &address)
{
    FetchRequest request;
    request.address = *CameraAddress::parse(address);
    return request;
}

// Runs one fetch to its end and hands back what it finished with.
std::optional<FetchResult> fetch(HttpExchange &exchange, const FetchRequest &request,
                                 int timeoutMs = 10000)
{
    std::optional<FetchResult> result;
    const HttpExchange::FetchId id = exchange.start(request);
    const QMetaObject::Connection c = QObject::connect(
        &exchange, &HttpExchange::finished, [&](HttpExchange::FetchId done, const FetchResult &r) {
            if (done == id)
                result = r;
        });
    waitUntil([&] { return result.has_value(); }, timeoutMs);
    QObject::disconnect(c);
    return result;
}

QByteArray chunked(const QByteArray &body, int piece)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        const QByteArray part = body.mid(at, piece);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

LighttpdServer::Options tls(const QString &subjectAltName = QStringLiteral("IP:127.0.0.1"))
{
    LighttpdServer::Options options;
    options.https = true;
    options.subjectAltName = subjectAltName;
    return options;
}

QByteArray jpeg(Qt::GlobalColor color)
{
    return TestPictures::jpegOf(QColor(color), QSize(32, 24));
}

} // namespace

// ---- byte-level cases against the in-process server --------------------------

TEST(HttpExchange, APlainCameraGetsExactlyTheRequestItAlwaysGot)
{
    MiniHttpServer server;
    server.setReply({MiniHttpServer::response(jpeg(Qt::red), "image/jpeg")});
    HttpExchange exchange;
    const auto result = fetch(exchange, requestFor(server.url(QStringLiteral("/my cam/a b.jpg"))));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok()) << result->text.toStdString();
    EXPECT_EQ(result->body, jpeg(Qt::red));
    EXPECT_EQ(result->status, 200);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first(),
              QByteArray("GET /my%20cam/a%20b.jpg HTTP/1.1\r\nHost: 127.0.0.1:" +
                         QByteArray::number(server.port()) +
                         "\r\nConnection: close\r\nAccept: */*\r\n\r\n"));

    // Without a scheme, and with a port written although it is the default's:
    // the Host line keeps what was typed.
    FetchRequest typed = requestFor(server.hostAndPath(QStringLiteral("/s.jpg?x=1")));
    EXPECT_FALSE(typed.address.https);
    const auto second = fetch(exchange, typed);
    ASSERT_TRUE(second && second->ok());
    EXPECT_TRUE(server.requests().last().startsWith("GET /s.jpg?x=1 HTTP/1.1\r\nHost: 127.0.0.1:"));
    EXPECT_EQ(server.connectionCount(), 2) << "one connection per fetch";
}

TEST(HttpExchange, ChunkedBodiesInOddPiecesAreJoined)
{
    MiniHttpServer server;
    const QByteArray body = jpeg(Qt::blue);
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n" +
                              chunked(body, 333);
    server.setReply({answer, 7, 1, true});
    HttpExchange exchange;
    qint64 lastProgress = 0;
    QObject::connect(&exchange, &HttpExchange::progress,
                     [&](HttpExchange::FetchId, qint64 bytes, qint64 declared, bool) {
                         EXPECT_EQ(declared, -1) << "a chunked body declares no length";
                         EXPECT_GE(bytes, lastProgress);
                         lastProgress = bytes;
                     });
    const auto result = fetch(exchange, requestFor(server.url(QStringLiteral("/c.jpg"))));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok()) << result->text.toStdString();
    EXPECT_EQ(result->body, body);
    EXPECT_EQ(lastProgress, body.size());
}

TEST(HttpExchange, TheHeaderEndIsToldOnceAndAShortBodyIsHandedOnAsItCame)
{
    MiniHttpServer server;
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
                              "Content-Length: 1000\r\n\r\n";
    // The header in pieces of its own, then 300 of the 1000 bytes, then the close.
    server.setReply({header + QByteArray(300, 'b'), int(header.size()), 20, true});
    HttpExchange exchange;
    QList<std::pair<qint64, bool>> events;
    QObject::connect(&exchange, &HttpExchange::progress,
                     [&](HttpExchange::FetchId, qint64 bytes, qint64 declared, bool headerEnded) {
                         EXPECT_EQ(declared, 1000);
                         events.append({bytes, headerEnded});
                     });
    const auto result = fetch(exchange, requestFor(server.url(QStringLiteral("/short.jpg"))));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok()) << result->text.toStdString();
    EXPECT_EQ(result->body, QByteArray(300, 'b'));
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.first(), std::make_pair(qint64(0), true));
    EXPECT_EQ(events.last(), std::make_pair(qint64(300), false));
    int told = 0;
    for (const auto &e : events)
        told += e.second ? 1 : 0;
    EXPECT_EQ(told, 1);
}

TEST(HttpExchange, AStreamUrlGivesItsFirstPictureAndIsClosedAtOnce)
{
    MiniHttpServer server;
    const QByteArray first = jpeg(Qt::green);
    QByteArray stream = "HTTP/1.1 200 OK\r\n"
                        "Content-Type: multipart/x-mixed-replace; boundary=\"frame\"\r\n\r\n";
    stream += "--frame\r\nContent-Type: image/jpeg\r\n\r\n" + first + "\r\n";
    stream += "--frame\r\nContent-Type: image/jpeg\r\n\r\n" + jpeg(Qt::yellow) + "\r\n";
    // The server never ends the stream; the client has to.
    server.setReply({stream + QByteArray(200000, 'x'), 100, 1, false});
    HttpExchange exchange;
    QTcpSocket *peer = nullptr;
    const auto result = fetch(exchange, requestFor(server.url(QStringLiteral("/video.mjpg"))));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok()) << result->text.toStdString();
    EXPECT_TRUE(result->fromStream);
    EXPECT_EQ(result->body, first);
    EXPECT_TRUE(result->header.contains("Content-Type: image/jpeg"));
    EXPECT_EQ(exchange.runningCount(), 0);
    // Our side is gone: the server's socket sees the close.
    peer = server.findChild<QTcpSocket *>();
    EXPECT_TRUE(waitUntil([&] {
        peer = server.findChild<QTcpSocket *>();
        return !peer || peer->state() != QAbstractSocket::ConnectedState;
    }));
}

TEST(HttpExchange, RedirectsAreFollowedFiveHopsAtMost)
{
    MiniHttpServer server;
    const QByteArray body = jpeg(Qt::cyan);
    server.setHandler([&](const QByteArray &request) {
        if (request.startsWith("GET /final.jpg"))
            return MiniHttpServer::Reply{MiniHttpServer::response(body, "image/jpeg")};
        if (request.startsWith("GET /moved"))
            return MiniHttpServer::Reply{"HTTP/1.1 302 Found\r\nLocation: /final.jpg\r\n"
                                         "Content-Length: 0\r\n\r\n"};
        // Everything else is a loop back to itself.
        return MiniHttpServer::Reply{"HTTP/1.1 301 Moved Permanently\r\nLocation: /loop\r\n"
                                     "Content-Length: 0\r\n\r\n"};
    });
    HttpExchange exchange;
    for (const char *code : {"301", "302", "303", "307", "308"}) {
        server.setHandler([&, code](const QByteArray &request) {
            if (request.startsWith("GET /final.jpg"))
                return MiniHttpServer::Reply{MiniHttpServer::response(body, "image/jpeg")};
            if (request.startsWith("GET /moved"))
                return MiniHttpServer::Reply{"HTTP/1.1 " + QByteArray(code) +
                                             " Moved\r\nLocation: /final.jpg\r\n"
                                             "Content-Length: 0\r\n\r\n"};
            return MiniHttpServer::Reply{"HTTP/1.1 301 Moved Permanently\r\nLocation: /loop\r\n"
                                         "Content-Length: 0\r\n\r\n"};
        });
        const auto moved = fetch(exchange, requestFor(server.url(QStringLiteral("/moved"))));
        ASSERT_TRUE(moved) << code;
        EXPECT_TRUE(moved->ok()) << code << " " << moved->text.toStdString();
        EXPECT_EQ(moved->body, body) << code;
        EXPECT_EQ(moved->redirects, 1) << code;
    }

    const int before = int(server.requests().size());
    const auto loop = fetch(exchange, requestFor(server.url(QStringLiteral("/loop"))));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->kind, FetchResult::Kind::Network);
    EXPECT_TRUE(loop->text.contains(QLatin1String("redirect"), Qt::CaseInsensitive))
        << loop->text.toStdString();
    EXPECT_EQ(server.requests().size() - before, 6) << "the first request and five hops";
}

TEST(HttpExchange, CredentialsWaitForTheChallengeAndStayWithTheirHost)
{
    MiniHttpServer camera;
    MiniHttpServer elsewhere;
    elsewhere.setReply({MiniHttpServer::response(jpeg(Qt::red), "image/jpeg")});
    camera.setHandler([&](const QByteArray &request) {
        if (!request.contains("Authorization:"))
            return MiniHttpServer::Reply{"HTTP/1.1 401 Unauthorized\r\n"
                                         "WWW-Authenticate: Basic realm=\"cam\"\r\n"
                                         "Content-Length: 0\r\n\r\n"};
        // Another host name for the same machine: not the same host.
        return MiniHttpServer::Reply{"HTTP/1.1 302 Found\r\nLocation: http://localhost:" +
                                     QByteArray::number(elsewhere.port()) +
                                     "/snap.jpg\r\nContent-Length: 0\r\n\r\n"};
    });
    HttpExchange exchange;
    const QString address =
        QStringLiteral("http://admin:pa%3Ass@127.0.0.1:%1/snap.jpg").arg(camera.port());
    const auto result = fetch(exchange, requestFor(address));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok()) << result->text.toStdString();
    ASSERT_EQ(camera.requests().size(), 2);
    EXPECT_FALSE(camera.requests()[0].contains("Authorization")) << "nothing before the 401";
    // "admin:pa:ss" in Base64: the user information was percent-decoded.
    EXPECT_TRUE(camera.requests()[1].contains("Authorization: Basic YWRtaW46cGE6c3M="));
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_FALSE(elsewhere.requests()[0].contains("Authorization"));
}

TEST(HttpExchange, A401WithoutChallengeAndOtherStatusesAreReportedWithTheirPhrase)
{
    MiniHttpServer server;
    server.setReply({"HTTP/1.1 401 Unauthorized\r\nContent-Length: 4\r\n\r\nnope"});
    HttpExchange exchange;
    const auto denied = fetch(
        exchange,
        requestFor(QStringLiteral("http://admin:x@127.0.0.1:%1/snap.jpg").arg(server.port())));
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->kind, FetchResult::Kind::HttpStatus);
    EXPECT_EQ(denied->status, 401);
    EXPECT_TRUE(denied->text.contains(QLatin1String("401 Unauthorized")))
        << denied->text.toStdString();
    EXPECT_EQ(server.requests().size(), 1) << "no challenge, so no second try";

    // A camera's reason phrase cannot write escape sequences anywhere.
    server.setReply({"HTTP/1.1 404 Gone\x1b[2J\x07 away\r\nContent-Length: 0\r\n\r\n"});
    const auto missing = fetch(exchange, requestFor(server.url(QStringLiteral("/x.jpg"))));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind, FetchResult::Kind::HttpStatus);
    EXPECT_EQ(missing->text, QStringLiteral("404 Gone\\x1b[2J\\x07 away"));
}

TEST(HttpExchange, BodiesStayWithinTheCap)
{
    MiniHttpServer server;
    HttpExchange exchange;
    FetchRequest request = requestFor(server.url(QStringLiteral("/big.jpg")));
    request.maxBytes = 100000;

    // Declared over the cap: refused on the header, the body never read.
    server.setReply(
        {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 100001\r\n\r\n" +
             QByteArray(1000, 'x'),
         0, 0, false});
    const auto declared = fetch(exchange, request);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->kind, FetchResult::Kind::TooLarge);
    EXPECT_TRUE(declared->text.contains(QLatin1String("100000"))) << declared->text.toStdString();

    // No length, no end: stopped at the cap.
    server.setReply(
        {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + QByteArray(300000, 'y'), 4096, 0,
         false});
    const auto endless = fetch(exchange, request);
    ASSERT_TRUE(endless);
    EXPECT_EQ(endless->kind, FetchResult::Kind::TooLarge);
    EXPECT_TRUE(endless->body.isEmpty());

    // Exactly the cap is still a picture.
    server.setReply({MiniHttpServer::response(QByteArray(100000, 'z'), "image/jpeg")});
    const auto full = fetch(exchange, request);
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->ok()) << full->text.toStdString();
    EXPECT_EQ(full->body.size(), 100000);
}

TEST(HttpExchange, TwentyFourFetchesToOneHostRunAtOnceAndCancelledOnesStaySilent)
{
    MiniHttpServer server;
    int answered = 0;
    const QByteArray body = jpeg(Qt::magenta);
    server.setHandler([&](const QByteArray &) {
        ++answered;
        return MiniHttpServer::Reply{MiniHttpServer::response(body, "image/jpeg"), 512, 5};
    });
    HttpExchange exchange;
    QList<HttpExchange::FetchId> finished;
    QObject::connect(&exchange, &HttpExchange::finished,
                     [&](HttpExchange::FetchId id, const FetchResult &r) {
                         EXPECT_TRUE(r.ok()) << r.text.toStdString();
                         finished.append(id);
                     });
    QList<HttpExchange::FetchId> ids;
    for (int i = 0; i < 24; ++i)
        ids.append(exchange.start(requestFor(server.url(QStringLiteral("/cam%1.jpg").arg(i)))));
    // Every request arrives before any answer is complete: nothing queued per host.
    EXPECT_TRUE(waitUntil([&] { return server.requests().size() == 24; }));
    EXPECT_LT(finished.size(), 24);
    exchange.cancel(ids[3]);
    exchange.cancel(ids[3]); // twice is harmless
    EXPECT_TRUE(waitUntil([&] { return finished.size() == 23; }));
    EXPECT_FALSE(finished.contains(ids[3]));
    EXPECT_EQ(exchange.runningCount(), 0);
}

TEST(HttpExchange, FingerprintText)
{
    const QByteArray sha(32, '\xab');
    const QString text = HttpExchange::fingerprintText(sha);
    EXPECT_TRUE(text.startsWith(QLatin1String("AB:AB:")));
    EXPECT_EQ(text.size(), 32 * 3 - 1);
    EXPECT_EQ(HttpExchange::fingerprintFromText(text), sha);
    EXPECT_EQ(HttpExchange::fingerprintFromText(text.toLower().remove(QLatin1Char(':'))), sha);
    EXPECT_TRUE(HttpExchange::fingerprintFromText(QStringLiteral("AB:CD")).isEmpty());
    EXPECT_TRUE(HttpExchange::fingerprintFromText(text.left(94) + QStringLiteral("ZZ")).isEmpty());
}

// ---- against a real lighttpd ------------------------------------------------

class HttpExchangeLighttpd : public ::testing::Test
{
protected:
    void startServer(const LighttpdServer::Options &options)
    {
        ASSERT_TRUE(server.start(options)) << server.error().toStdString();
        ASSERT_TRUE(server.putFile(QStringLiteral("snap.jpg"), picture));
        ASSERT_TRUE(server.putFile(QStringLiteral("basic/snap.jpg"), picture));
        ASSERT_TRUE(server.putFile(QStringLiteral("digest/snap.jpg"), picture));
        ASSERT_TRUE(server.putFile(QStringLiteral("digest256/snap.jpg"), picture));
    }

    const QByteArray picture = jpeg(Qt::darkGreen);
    LighttpdServer server;
    HttpExchange exchange;
};

TEST_F(HttpExchangeLighttpd, BasicAndDigestPasswordsAreAnswered)
{
    startServer({});
    for (const char *folder : {"/basic/", "/digest/", "/digest256/"}) {
        const QString path = QLatin1String(folder) + QStringLiteral("snap.jpg");
        const auto good =
            fetch(exchange, requestFor(server.urlWithUser(path, LighttpdServer::password())));
        ASSERT_TRUE(good) << folder;
        EXPECT_TRUE(good->ok()) << folder << " " << good->text.toStdString();
        EXPECT_EQ(good->body, picture) << folder;

        const auto wrong =
            fetch(exchange, requestFor(server.urlWithUser(path, QStringLiteral("no"))));
        ASSERT_TRUE(wrong) << folder;
        EXPECT_EQ(wrong->kind, FetchResult::Kind::HttpStatus) << folder;
        EXPECT_TRUE(wrong->text.contains(QLatin1String("401 Unauthorized")))
            << folder << " " << wrong->text.toStdString();

        const auto none = fetch(exchange, requestFor(server.url(path)));
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 401) << folder;
    }
}

TEST_F(HttpExchangeLighttpd, HttpsIsVerifiedAndAnUnknownCertificateShowsItsFingerprint)
{
    startServer(tls());
    const QString fingerprint = HttpExchange::fingerprintText(server.certificateSha256());

    // The system's CA store knows nothing of a certificate made a moment ago.
    const auto unknown = fetch(exchange, requestFor(server.url(QStringLiteral("/snap.jpg"))));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind, FetchResult::Kind::Certificate) << unknown->text.toStdString();

    EXPECT_TRUE(unknown->text.contains(QLatin1String("certificate")))
        << unknown->text.toStdString();
    EXPECT_TRUE(unknown->text.contains(fingerprint)) << unknown->text.toStdString();
    EXPECT_EQ(unknown->certificateSha256, server.certificateSha256());
    EXPECT_TRUE(unknown->body.isEmpty());

    // Trusted as a CA, it verifies; so does a pin on exactly its fingerprint.
    FetchRequest viaCa = requestFor(
        server.urlWithUser(QStringLiteral("/digest/snap.jpg"), LighttpdServer::password()));
    viaCa.caFile = server.certificateFile();
    const auto verified = fetch(exchange, viaCa);
    ASSERT_TRUE(verified);
    EXPECT_TRUE(verified->ok()) << verified->text.toStdString();
    EXPECT_EQ(verified->body, picture);

    FetchRequest pinned = requestFor(server.url(QStringLiteral("/snap.jpg")));
    pinned.pinnedSha256 = server.certificateSha256();
    const auto viaPin = fetch(exchange, pinned);
    ASSERT_TRUE(viaPin);
    EXPECT_TRUE(viaPin->ok()) << viaPin->text.toStdString();

    // A probe tells the fingerprint without a request.
    FetchRequest probe = requestFor(server.url(QStringLiteral("/")));
    probe.probeCertificate = true;
    const auto probed = fetch(exchange, probe);
    ASSERT_TRUE(probed);
    EXPECT_TRUE(probed->ok()) << probed->text.toStdString();
    EXPECT_EQ(probed->certificateSha256, server.certificateSha256());
}

TEST_F(HttpExchangeLighttpd, APinnedCameraWithAnotherCertificateFailsLoudly)
{
    startServer(tls());
    FetchRequest pinned = requestFor(server.url(QStringLiteral("/snap.jpg")));
    pinned.pinnedSha256 = QByteArray(32, '\x11');
    const auto changed = fetch(exchange, pinned);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->kind, FetchResult::Kind::Certificate);
    EXPECT_TRUE(changed->text.contains(QLatin1String("CHANGED"))) << changed->text.toStdString();
    EXPECT_TRUE(changed->text.contains(HttpExchange::fingerprintText(server.certificateSha256())));
    EXPECT_TRUE(changed->body.isEmpty());
}

TEST_F(HttpExchangeLighttpd, ACertificateForAnotherNameIsRefusedEvenFromATrustedIssuer)
{
    startServer(tls(QStringLiteral("DNS:camera.invalid")));
    FetchRequest request = requestFor(server.url(QStringLiteral("/snap.jpg")));
    request.caFile = server.certificateFile();
    const auto result = fetch(exchange, request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, FetchResult::Kind::Certificate) << result->text.toStdString();
    EXPECT_TRUE(result->text.contains(HttpExchange::fingerprintText(server.certificateSha256())))
        << result->text.toStdString();
}

TEST_F(HttpExchangeLighttpd, HttpsNeverRedirectsToHttp)
{
    MiniHttpServer plain;
    plain.setReply({MiniHttpServer::response(picture, "image/jpeg")});
    LighttpdServer::Options options = tls();
    options.extraConfig =
        QStringLiteral("url.redirect = ( \"^/down$\" => \"http://127.0.0.1:%1/snap.jpg\" )")
            .arg(plain.port());
    startServer(options);
    FetchRequest request = requestFor(server.url(QStringLiteral("/down")));
    request.pinnedSha256 = server.certificateSha256();
    const auto result = fetch(exchange, request);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_TRUE(plain.requests().isEmpty());
}
