#pragma once

#include <QString>

#include "Result.h"

// Where the events go: "mqtt://[user[:password]@]host[:port]" (port 1883 by
// default) or "mqtts://…" (TLS, port 8883 by default). The text comes from a
// person, so parse() says in a sentence what is wrong with it; the password
// it may hold never shows in display().
class BrokerAddress
{
public:
    static constexpr int PlainPort = 1883;
    static constexpr int TlsPort = 8883;

    static Result<BrokerAddress> parse(const QString &text);
    // The same address with another password (empty: none).
    static BrokerAddress withPassword(BrokerAddress address, const QString &password)
    {
        address.m_password = password;
        return address;
    }

    bool tls() const { return m_tls; }
    const QString &host() const { return m_host; }
    int port() const { return m_port; }
    const QString &user() const { return m_user; }
    const QString &password() const { return m_password; }
    // "host:port", the key a pinned certificate is stored under.
    QString hostPort() const;
    // The address as stored, password and all: for the settings only.
    QString text() const;
    // The address for people: "mqtt://user:***@host:1883".
    QString display() const;

private:
    bool m_tls = false;
    QString m_host;
    int m_port = PlainPort;
    QString m_user;
    QString m_password;
};
