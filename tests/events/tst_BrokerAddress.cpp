#include <gtest/gtest.h>

#include "BrokerAddress.h"

namespace {

struct AddressCase
{
    const char *text;
    bool ok;
    bool tls;
    const char *host;
    int port;
    const char *user;
    const char *password;
    const char *display;
};

const AddressCase kCases[] = {
    {"mqtt://broker", true, false, "broker", 1883, "", "", "mqtt://broker:1883"},
    {"mqtts://broker", true, true, "broker", 8883, "", "", "mqtts://broker:8883"},
    {"mqtt://ha:s3cret@10.0.0.2:1884", true, false, "10.0.0.2", 1884, "ha", "s3cret",
     "mqtt://ha:***@10.0.0.2:1884"},
    {"MQTTS://ha@broker.lan/", true, true, "broker.lan", 8883, "ha", "",
     "mqtts://ha@broker.lan:8883"},
    {"mqtt://u:p%40ss%3Aw@[::1]:1883", true, false, "::1", 1883, "u", "p@ss:w",
     "mqtt://u:***@[::1]:1883"},
    {"http://broker", false, false, "", 0, "", "", ""},
    {"mqtt://", false, false, "", 0, "", "", ""},
    {"mqtt://broker/topic", false, false, "", 0, "", "", ""},
    {"mqtt://:pw@broker", false, false, "", 0, "", "", ""},
    {"mqtt://broker:99999", false, false, "", 0, "", "", ""},
    {"broker:1883", false, false, "", 0, "", "", ""},
};

class BrokerAddressParse : public testing::TestWithParam<AddressCase>
{
};

TEST_P(BrokerAddressParse, ReadsOrRefuses)
{
    const AddressCase &c = GetParam();
    const Result<BrokerAddress> parsed = BrokerAddress::parse(QString::fromUtf8(c.text));
    ASSERT_EQ(parsed.ok(), c.ok) << c.text << ": " << parsed.errorText().toStdString();
    if (!c.ok) {
        EXPECT_EQ(parsed.failure().kind, Failure::Kind::BadAddress);
        return;
    }
    const BrokerAddress &a = parsed.value();
    EXPECT_EQ(a.tls(), c.tls);
    EXPECT_EQ(a.host(), QString::fromUtf8(c.host));
    EXPECT_EQ(a.port(), c.port);
    EXPECT_EQ(a.user(), QString::fromUtf8(c.user));
    EXPECT_EQ(a.password(), QString::fromUtf8(c.password));
    EXPECT_EQ(a.display(), QString::fromUtf8(c.display));
    // What is stored reads back the same.
    const Result<BrokerAddress> again = BrokerAddress::parse(a.text());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().password(), a.password());
    EXPECT_EQ(again.value().hostPort(), a.hostPort());
}

INSTANTIATE_TEST_SUITE_P(Addresses, BrokerAddressParse, testing::ValuesIn(kCases));

} // namespace
