#include <gtest/gtest.h>

#include "CameraAddress.h"

TEST(CameraAddress, SchemeHostPortAndPath)
{
    const auto plain = CameraAddress::parse(QStringLiteral("cam.local/snap.jpg"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->https);
    EXPECT_EQ(plain->hostText, QStringLiteral("cam.local"));
    EXPECT_EQ(plain->port, 80);
    EXPECT_EQ(plain->path, QStringLiteral("/snap.jpg"));
    EXPECT_FALSE(plain->hasUserInfo);

    const auto https = CameraAddress::parse(QStringLiteral("HTTPS://cam.local:8443/a b.jpg?x=1#f"));
    ASSERT_TRUE(https);
    EXPECT_TRUE(https->https);
    EXPECT_EQ(https->hostText, QStringLiteral("cam.local:8443"));
    EXPECT_EQ(https->connectHost, QStringLiteral("cam.local"));
    EXPECT_EQ(https->port, 8443);
    EXPECT_EQ(https->requestPath(), QStringLiteral("/a%20b.jpg?x=1#f"));
    EXPECT_EQ(https->fetchUrl(), QByteArray("https://cam.local:8443/a%20b.jpg?x=1#f"));
    EXPECT_EQ(https->hostPort(), QStringLiteral("cam.local:8443"));

    const auto defaultTls = CameraAddress::parse(QStringLiteral("https://cam/x"));
    ASSERT_TRUE(defaultTls);
    EXPECT_EQ(defaultTls->port, 443);

    const auto v6 = CameraAddress::parse(QStringLiteral("http://[::1]:8081/a"));
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->connectHost, QStringLiteral("::1"));
    EXPECT_EQ(v6->port, 8081);
    EXPECT_EQ(v6->hostPort(), QStringLiteral("[::1]:8081"));
    const auto v6NoPort = CameraAddress::parse(QStringLiteral("http://[fe80::2]/a"));
    ASSERT_TRUE(v6NoPort);
    EXPECT_EQ(v6NoPort->connectHost, QStringLiteral("fe80::2"));
    EXPECT_EQ(v6NoPort->port, 80);

    const auto badPort = CameraAddress::parse(QStringLiteral("h:99999/a"));
    ASSERT_TRUE(badPort);
    EXPECT_FALSE(badPort->portValid);

    EXPECT_FALSE(CameraAddress::parse(QStringLiteral("http://cam.local")));
    EXPECT_FALSE(CameraAddress::parse(QStringLiteral("cam?x=/y")));
    EXPECT_FALSE(CameraAddress::parse(QStringLiteral("u:p@cam#f/y")));
    EXPECT_FALSE(CameraAddress::parse(QString()));
}

TEST(CameraAddress, UserInformationIsDecodedAndKeptOutOfTheHost)
{
    const auto both = CameraAddress::parse(QStringLiteral("http://ad%20min:p%40ss@cam:81/s.jpg"));
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->hasUserInfo);
    EXPECT_EQ(both->user, QStringLiteral("ad min"));
    EXPECT_TRUE(both->password == QStringLiteral("p@ss"));
    EXPECT_EQ(both->hostText, QStringLiteral("cam:81"));
    EXPECT_EQ(both->port, 81);
    EXPECT_FALSE(both->fetchUrl().contains("p@ss"));
    EXPECT_FALSE(both->fetchUrl().contains("min"));

    // A raw "@" and ":" in the password: the last "@" ends it, the first ":" starts it.
    const auto raw = CameraAddress::parse(QStringLiteral("u:a:b@c@cam/s.jpg"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->user, QStringLiteral("u"));
    EXPECT_TRUE(raw->password == QStringLiteral("a:b@c"));
    EXPECT_EQ(raw->hostText, QStringLiteral("cam"));

    const auto userOnly = CameraAddress::parse(QStringLiteral("guest@cam/s.jpg"));
    ASSERT_TRUE(userOnly);
    EXPECT_EQ(userOnly->user, QStringLiteral("guest"));
    EXPECT_TRUE(userOnly->password.isEmpty());

    // An "@" after the first "/" belongs to the path.
    const auto inPath = CameraAddress::parse(QStringLiteral("cam/s.jpg?mail=a@b"));
    ASSERT_TRUE(inPath);
    EXPECT_FALSE(inPath->hasUserInfo);
    EXPECT_EQ(inPath->hostText, QStringLiteral("cam"));
}
