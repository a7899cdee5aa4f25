#include <gtest/gtest.h>

#include "DisplayText.h"

using DisplayText::maskAddress;

TEST(DisplayText, PasswordsInTheUserInformationAreMasked)
{
    EXPECT_EQ(maskAddress(QStringLiteral("http://admin:secret@cam:81/s.jpg")),
              QStringLiteral("http://admin:***@cam:81/s.jpg"));
    EXPECT_EQ(maskAddress(QStringLiteral("admin:se@cr:et@cam/s.jpg")),
              QStringLiteral("admin:***@cam/s.jpg"));
    EXPECT_EQ(maskAddress(QStringLiteral("https://guest@cam/s.jpg")),
              QStringLiteral("https://guest@cam/s.jpg"))
        << "a user without a password has nothing to hide";
    EXPECT_EQ(maskAddress(QStringLiteral("http://cam/s.jpg?mail=a@b")),
              QStringLiteral("http://cam/s.jpg?mail=a@b"));
    EXPECT_EQ(maskAddress(QStringLiteral("cam/s.jpg")), QStringLiteral("cam/s.jpg"));
    EXPECT_EQ(maskAddress(QString()), QString());
}

TEST(DisplayText, CredentialQueryValuesAreMaskedInAddressesAndFileParts)
{
    EXPECT_EQ(maskAddress(QStringLiteral("http://cam/snapshot.cgi?user=admin&password=x1&res=2")),
              QStringLiteral("http://cam/snapshot.cgi?user=***&password=***&res=2"));
    EXPECT_EQ(maskAddress(QStringLiteral("snapshot.cgi?PWD=x;passwd=y&Pass=z&passive=1")),
              QStringLiteral("snapshot.cgi?PWD=***;passwd=***&Pass=***&passive=1"));
    EXPECT_EQ(maskAddress(QStringLiteral("a.cgi?pass%77ord=x#frag")),
              QStringLiteral("a.cgi?pass%77ord=***#frag"));
    EXPECT_EQ(maskAddress(QStringLiteral("a.cgi?password")), QStringLiteral("a.cgi?password"));
    EXPECT_EQ(maskAddress(QStringLiteral("u:p@cam/a.cgi?pwd=1")),
              QStringLiteral("u:***@cam/a.cgi?pwd=***"));
    // Whatever CameraAddress takes for a password is masked: "?" and "@" in it too.
    EXPECT_EQ(maskAddress(QStringLiteral("u:p?q@cam/a.jpg")), QStringLiteral("u:***@cam/a.jpg"));
    EXPECT_EQ(maskAddress(QStringLiteral("snap.cgi?pwd=x@y&a=1")),
              QStringLiteral("snap.cgi?pwd=***&a=1"));
    EXPECT_EQ(maskAddress(QStringLiteral("a.cgi?x=1#pass=2")),
              QStringLiteral("a.cgi?x=1#pass=***"));
}

TEST(DisplayText, MaskingAMaskedAddressChangesNothing)
{
    // A query that starts before the first "/" (here the scheme is not one
    // the camera reads) must not lose that "/" to a mask: masked again, the
    // text would read as user information up to the later "@".
    const QString odd = QStringLiteral("x://h?user=a/b&mail=c:d@e&pwd=f/g/h");
    const QString shown = maskAddress(odd);
    EXPECT_EQ(shown, QStringLiteral("x://h?user=***/***&mail=c:d@e&pwd=***/***/***"));
    EXPECT_EQ(maskAddress(shown), shown);
    // An ordinary address keeps its one mask per value.
    EXPECT_EQ(maskAddress(QStringLiteral("http://cam/a.cgi?pwd=x/y")),
              QStringLiteral("http://cam/a.cgi?pwd=***"));
    // Found by the fuzzer: a query value held the first "/".
    const QString found = QStringLiteral("`ttps://pb=a&pwd=gi?user=://pb=a&pwd=bdr:@c.d");
    EXPECT_EQ(maskAddress(maskAddress(found)), maskAddress(found));
}

TEST(DisplayText, ControlCharactersFromACameraAreEscaped)
{
    EXPECT_EQ(DisplayText::escapeControls(QStringLiteral("cam\x1b[31mred\r\n")),
              QStringLiteral("cam\\x1b[31mred\\x0d\\x0a"));
    EXPECT_EQ(DisplayText::escapeControls(QString(QChar(0x9b)) + QStringLiteral("ok \u00e9")),
              QStringLiteral("\\x9bok \u00e9"));
    EXPECT_EQ(DisplayText::fromCamera("Not\x7f Found\x07"), QStringLiteral("Not\\x7f Found\\x07"));
    EXPECT_EQ(DisplayText::address(QStringLiteral("u:p@c\x1b/x")),
              QStringLiteral("u:***@c\\x1b/x"));
}
