#include <gtest/gtest.h>

#include "AppInfo.h"
#include "CommandLine.h"

// The command line decides before any window exists; a wrong one must end the
// program with 2 and a message naming the culprit, never open a window.

using Action = CommandLine::Action;

namespace {

// A command line that must be refused, and what its message says.
struct Refusal
{
    QStringList arguments;
    QString says;
};

// Parses a command line that must be refused: Fail, the usage exit code (2)
// and a message ending with the hint at --help. Answers the message.
QString refusedWith(const QStringList &arguments)
{
    const CommandLine::Parsed parsed = CommandLine::parse(arguments);
    EXPECT_EQ(parsed.action, Action::Fail) << arguments.join(' ').toStdString();
    EXPECT_EQ(parsed.exitCode, 2);
    EXPECT_EQ(parsed.exitCode, CommandLine::UsageExitCode);
    EXPECT_TRUE(parsed.message.endsWith("Try 'tessaly --help' for the options."));
    return parsed.message;
}

} // namespace

TEST(CommandLine, KnownOptionsChooseTheirAction)
{
    EXPECT_EQ(CommandLine::parse({}).action, Action::Window);
    EXPECT_EQ(CommandLine::parse({"--record"}).action, Action::Record);
    EXPECT_EQ(CommandLine::parse({"--record", "--record"}).action, Action::Record);

    for (const QStringList &arguments :
         {QStringList{"--help"}, QStringList{"-h"}, QStringList{"--record", "--help"},
          QStringList{"--version", "-h"}}) {
        const CommandLine::Parsed parsed = CommandLine::parse(arguments);
        EXPECT_EQ(parsed.action, Action::Help) << arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.exitCode, 0);
        EXPECT_TRUE(parsed.message.startsWith("Usage: tessaly [--record]"));
        EXPECT_TRUE(parsed.message.contains("SIGINT or SIGTERM"));
    }

    const CommandLine::Parsed version = CommandLine::parse({"--record", "--version"});
    EXPECT_EQ(version.action, Action::Version);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.message, AppInfo::productName() + " " + AppInfo::versionString() + " by " +
                                   AppInfo::companyName());
}

TEST(CommandLine, UnknownOptionsAndStrayArgumentsExitWithTwo)
{
    const Refusal cases[] = {
        {{"--recrod"}, "tessaly: unknown option '--recrod'"},
        {{"--record", "-x"}, "tessaly: unknown option '-x'"},
        {{"--record=yes"}, "tessaly: unknown option '--record=yes'"},
        // A later --help does not rescue a wrong option before it.
        {{"--bogus", "--help"}, "tessaly: unknown option '--bogus'"},
        {{"cameras.txt"}, "tessaly: unexpected argument 'cameras.txt'"},
        {{"-platform"}, "tessaly: option '-platform' needs a value"},
        {{"--autosave"}, "tessaly: option '--autosave' takes on, off or change"},
        {{"--autosave", "yes", "--record"}, "tessaly: option '--autosave' takes on, off or change"},
        {{"--record", "--autosave", "--record"},
         "tessaly: option '--autosave' takes on, off or change"},
        {{"--autosave", "changes"}, "tessaly: option '--autosave' takes on, off or change"},
        {{"--detect"}, "tessaly: option '--detect' takes on or off"},
        {{"--detect", "change"}, "tessaly: option '--detect' takes on or off"},
        {{"--also-every"}, "tessaly: option '--also-every' takes whole minutes"},
        {{"--also-every", "-5"}, "tessaly: option '--also-every' takes whole minutes"},
        {{"--also-every", "1.5"}, "tessaly: option '--also-every' takes whole minutes"},
        {{"--also-every", "10081"}, "tessaly: option '--also-every' takes whole minutes"},
    };
    for (const Refusal &c : cases) {
        const QString message = refusedWith(c.arguments);
        EXPECT_TRUE(message.startsWith(c.says)) << message.toStdString();
    }
}

using Mode = Settings::AutoSaveMode;

TEST(CommandLine, AutoSaveIsStoredAloneOrBeforeRecording)
{
    CommandLine::Parsed parsed = CommandLine::parse({"--autosave", "on"});
    EXPECT_EQ(parsed.action, Action::StoreSettings);
    EXPECT_EQ(parsed.autoSave, std::optional<Mode>(Mode::Every));

    parsed = CommandLine::parse({"--autosave", "0", "--record"});
    EXPECT_EQ(parsed.action, Action::Record);
    EXPECT_EQ(parsed.autoSave, std::optional<Mode>(Mode::Off));

    // The last word counts, as with most programs.
    parsed = CommandLine::parse({"--record", "--autosave", "off", "--autosave", "1"});
    EXPECT_EQ(parsed.action, Action::Record);
    EXPECT_EQ(parsed.autoSave, std::optional<Mode>(Mode::Every));

    parsed = CommandLine::parse({"--autosave", "change"});
    EXPECT_EQ(parsed.action, Action::StoreSettings);
    EXPECT_EQ(parsed.autoSave, std::optional<Mode>(Mode::Change));

    EXPECT_EQ(CommandLine::parse({"--record"}).autoSave, std::nullopt);
}

TEST(CommandLine, DetectAndAlsoEveryAreStoredLikeAutoSave)
{
    struct Row
    {
        QStringList arguments;
        Action action;
        std::optional<bool> detect;
        std::optional<int> alsoEvery;
    };
    const Row rows[] = {
        {{"--detect", "off"}, Action::StoreSettings, false, std::nullopt},
        {{"--detect", "on", "--record"}, Action::Record, true, std::nullopt},
        {{"--also-every", "15"}, Action::StoreSettings, std::nullopt, 15},
        {{"--also-every", "0", "--record"}, Action::Record, std::nullopt, 0},
        {{"--record", "--autosave", "change", "--also-every", "10080", "--detect", "1"},
         Action::Record,
         true,
         10080},
        {{"--record"}, Action::Record, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        const CommandLine::Parsed parsed = CommandLine::parse(row.arguments);
        const std::string line = row.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.action, row.action) << line;
        EXPECT_EQ(parsed.detect, row.detect) << line;
        EXPECT_EQ(parsed.alsoEveryMinutes, row.alsoEvery) << line;
    }
    // Settings options alone only store; they open nothing.
    EXPECT_EQ(CommandLine::parse({"--detect", "on", "--open-all"}).action, Action::Fail);

    const QString usage = CommandLine::usage();
    for (const char *option :
         {"--autosave on|off|change", "--detect on|off", "--also-every MINUTES"})
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
}

TEST(CommandLine, QtWindowOptionsPassThroughWithTheirValues)
{
    EXPECT_EQ(CommandLine::parse({"-platform", "offscreen"}).action, Action::Window);
    EXPECT_EQ(CommandLine::parse({"-style", "fusion", "-reverse"}).action, Action::Window);
    EXPECT_EQ(CommandLine::parse({"-platform", "offscreen", "--record"}).action, Action::Record);
    // The value is taken as the option's, even when it looks like an option.
    EXPECT_EQ(CommandLine::parse({"-stylesheet", "--record"}).action, Action::Window);
}

TEST(CommandLine, KeepOriginalIsStoredLikeAutoSave)
{
    CommandLine::Parsed parsed = CommandLine::parse({"--keep-original", "on"});
    EXPECT_EQ(parsed.action, Action::StoreSettings);
    EXPECT_EQ(parsed.keepOriginal, std::optional<bool>(true));
    EXPECT_EQ(parsed.autoSave, std::nullopt);

    parsed = CommandLine::parse({"--record", "--keep-original", "off", "--autosave", "on"});
    EXPECT_EQ(parsed.action, Action::Record);
    EXPECT_EQ(parsed.keepOriginal, std::optional<bool>(false));
    EXPECT_EQ(parsed.autoSave, std::optional<Mode>(Mode::Every));

    parsed = CommandLine::parse({"--keep-original", "yes"});
    EXPECT_EQ(parsed.action, Action::Fail);
    EXPECT_TRUE(parsed.message.contains("'--keep-original' takes on or off"));
    EXPECT_EQ(CommandLine::parse({"--keep-original"}).action, Action::Fail);
    EXPECT_TRUE(CommandLine::usage().contains("--keep-original on|off"));
}

TEST(CommandLine, TrustCertificateTakesHostAndPortAndAnOptionalYes)
{
    CommandLine::Parsed parsed = CommandLine::parse({"--trust-certificate", "cam.local:8443"});
    EXPECT_EQ(parsed.action, Action::TrustCertificate);
    EXPECT_EQ(parsed.trustTarget, QStringLiteral("cam.local:8443"));
    EXPECT_FALSE(parsed.yes);
    parsed = CommandLine::parse({"--yes", "--trust-certificate", "[::1]:443"});
    EXPECT_EQ(parsed.action, Action::TrustCertificate);
    EXPECT_EQ(parsed.trustTarget, QStringLiteral("[::1]:443"));
    EXPECT_TRUE(parsed.yes);

    for (const QStringList &wrong :
         {QStringList{"--trust-certificate"}, QStringList{"--trust-certificate", "--yes"},
          QStringList{"--yes"}, QStringList{"--trust-certificate", "h:1", "--record"},
          QStringList{"--trust-certificate", "h:1", "--autosave", "on"}}) {
        const CommandLine::Parsed p = CommandLine::parse(wrong);
        EXPECT_EQ(p.action, Action::Fail) << wrong.join(' ').toStdString();
        EXPECT_EQ(p.exitCode, CommandLine::UsageExitCode);
    }
    EXPECT_TRUE(CommandLine::usage().contains(QLatin1String("--trust-certificate HOST:PORT")));
}

TEST(CommandLine, PictureLimitsAreStoredAloneOrBeforeRecording)
{
    CommandLine::Parsed parsed = CommandLine::parse({"--keep-days", "14"});
    EXPECT_EQ(parsed.action, Action::StoreSettings);
    EXPECT_EQ(parsed.keepDays, std::optional<int>(14));
    EXPECT_EQ(parsed.keepSize, std::nullopt);
    EXPECT_EQ(parsed.minFree, std::nullopt);

    parsed = CommandLine::parse({"--keep-size", "20G", "--record", "--min-free", "500M"});
    EXPECT_EQ(parsed.action, Action::Record);
    EXPECT_EQ(parsed.keepSize, std::optional<qint64>(qint64(20) << 30));
    EXPECT_EQ(parsed.minFree, std::optional<qint64>(500 << 20));
    EXPECT_EQ(parsed.keepDays, std::nullopt);

    // 0 lifts a limit again; that must be sayable.
    parsed = CommandLine::parse({"--keep-days", "0", "--keep-size", "0", "--min-free", "0"});
    EXPECT_EQ(parsed.action, Action::StoreSettings);
    EXPECT_EQ(parsed.keepDays, std::optional<int>(0));
    EXPECT_EQ(parsed.keepSize, std::optional<qint64>(0));
    EXPECT_EQ(parsed.minFree, std::optional<qint64>(0));

    const QString usage = CommandLine::usage();
    for (const char *option : {"--keep-days N", "--keep-size SIZE", "--min-free SIZE"})
        EXPECT_TRUE(usage.contains(option)) << option;
}

TEST(CommandLine, BadPictureLimitsNameTheOptionAndExitWithTwo)
{
    const Refusal cases[] = {
        {{"--keep-days"}, "option '--keep-days' takes a whole number of days"},
        {{"--keep-days", "-3"}, "option '--keep-days' takes a whole number of days"},
        {{"--keep-days", "two"}, "option '--keep-days' takes a whole number of days"},
        {{"--keep-days", "1.5", "--record"}, "not '1.5'"},
        {{"--keep-days", "+3"}, "not '+3'"},
        {{"--keep-size", "20X"}, "option '--keep-size' takes a size like 500M or 20G"},
        {{"--keep-size", "-1G"}, "not '-1G'"},
        {{"--keep-size"}, "option '--keep-size' takes a size"},
        {{"--min-free", "lots"},
         "option '--min-free' takes a size like 500M or 20G (0 for none), "
         "not 'lots'"},
        // A value that would not fit in bytes is as wrong as a word.
        {{"--min-free", "99999999T"}, "option '--min-free' takes a size"},
    };
    for (const Refusal &c : cases) {
        const QString message = refusedWith(c.arguments);
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
    }
}

TEST(CommandLine, OpenNamesCamerasForTheWindowAndOpenAllTakesEveryOne)
{
    CommandLine::Parsed parsed =
        CommandLine::parse({"--open", "Yard", "--open", "Front door", "--open", "--open-all"});
    EXPECT_EQ(parsed.action, Action::Window);
    // A name is taken as given, even one that looks like an option.
    EXPECT_EQ(parsed.open.names, QStringList({"Yard", "Front door", "--open-all"}));
    EXPECT_FALSE(parsed.open.all);

    parsed = CommandLine::parse({"--open-all", "-platform", "offscreen"});
    EXPECT_EQ(parsed.action, Action::Window);
    EXPECT_TRUE(parsed.open.all);
    EXPECT_TRUE(parsed.open.names.isEmpty());

    EXPECT_FALSE(CommandLine::parse({}).open.all);
    EXPECT_TRUE(CommandLine::parse({}).open.names.isEmpty());

    for (const QStringList &arguments : {QStringList{"--open"}, QStringList{"--open", ""}}) {
        parsed = CommandLine::parse(arguments);
        EXPECT_EQ(parsed.action, Action::Fail);
        EXPECT_TRUE(parsed.message.startsWith("tessaly: option '--open' needs a camera name"));
    }
    // The recorder opens every camera by itself, and storing a setting ends
    // before any window shows: asking either to open some is a mistake, said
    // at once. Asking the recorder to open all is what it does anyway.
    EXPECT_EQ(CommandLine::parse({"--open-all", "--record"}).action, Action::Record);
    EXPECT_EQ(CommandLine::parse({"--open-all", "--record", "--autosave", "on"}).action,
              Action::Record);
    for (const QStringList &arguments : {QStringList{"--record", "--open", "Yard"},
                                         QStringList{"--open-all", "--open", "Yard", "--record"},
                                         QStringList{"--autosave", "on", "--open-all"},
                                         QStringList{"--open", "Yard", "--keep-original", "off"}}) {
        parsed = CommandLine::parse(arguments);
        EXPECT_EQ(parsed.action, Action::Fail) << arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.exitCode, 2);
        EXPECT_TRUE(parsed.message.contains("--open and --open-all are for the window"));
    }
    EXPECT_EQ(CommandLine::parse({"--open-all", "--help"}).action, Action::Help);
    EXPECT_TRUE(CommandLine::usage().contains("--open NAME"));
    EXPECT_TRUE(CommandLine::usage().contains("--open-all"));
}

TEST(CommandLine, WallIsForTheWindowOnly)
{
    CommandLine::Parsed parsed = CommandLine::parse({"--open-all", "--wall"});
    EXPECT_EQ(parsed.action, Action::Window);
    EXPECT_TRUE(parsed.open.wall);
    EXPECT_TRUE(parsed.open.all);
    EXPECT_FALSE(CommandLine::parse({"--open-all"}).open.wall);
    for (const QStringList &arguments :
         {QStringList{"--wall", "--record"}, QStringList{"--autosave", "on", "--wall"},
          QStringList{"--trust-certificate", "cam:443", "--wall"}}) {
        parsed = CommandLine::parse(arguments);
        EXPECT_EQ(parsed.action, Action::Fail) << arguments.join(' ').toStdString();
        EXPECT_TRUE(parsed.message.contains("--wall is for the window"))
            << parsed.message.toStdString();
    }
    EXPECT_TRUE(CommandLine::usage().contains("--wall"));
}

TEST(CommandLine, TimelapseTakesACameraATimeSpanAndAnOutput)
{
    const CommandLine::Parsed parsed = CommandLine::parse(
        {"--timelapse", "Front Door", "--from", "2026-07-12 08:00", "--to", "2026-07-12 17:30",
         "--length", "90", "--fps", "25", "--output", "day.mp4"});
    ASSERT_EQ(parsed.action, Action::Timelapse) << parsed.message.toStdString();
    EXPECT_EQ(parsed.timelapse.camera, QStringLiteral("Front Door"));
    EXPECT_EQ(parsed.timelapse.from, QDateTime(QDate(2026, 7, 12), QTime(8, 0)));
    EXPECT_EQ(parsed.timelapse.to, QDateTime(QDate(2026, 7, 12), QTime(17, 30)));
    EXPECT_EQ(parsed.timelapse.length, 90.0);
    EXPECT_FALSE(parsed.timelapse.speed);
    EXPECT_EQ(parsed.timelapse.fps, 25);
    EXPECT_EQ(parsed.timelapse.output, QStringLiteral("day.mp4"));

    const CommandLine::Parsed bySpeed =
        CommandLine::parse({"--timelapse", "Gate", "--from", "2026-07-12 08:00", "--to",
                            "2026-07-13 08:00", "--speed", "600", "--output", "x.mp4"});
    ASSERT_EQ(bySpeed.action, Action::Timelapse);
    EXPECT_EQ(bySpeed.timelapse.speed, 600.0);
    EXPECT_EQ(bySpeed.timelapse.fps, 30);
}

TEST(CommandLine, TimelapseWithTheWindowsOptionsOrWithoutItsOwnExitsWithTwo)
{
    const QStringList base = {"--timelapse",      "Gate",     "--from", "2026-07-12 08:00", "--to",
                              "2026-07-12 09:00", "--output", "x.mp4"};
    const Refusal cases[] = {
        {base + QStringList{"--open", "Gate"}, "goes alone"},
        {base + QStringList{"--open-all"}, "goes alone"},
        {base + QStringList{"-platform", "xcb"}, "goes alone"},
        {base + QStringList{"--record"}, "goes alone"},
        {base + QStringList{"--autosave", "on"}, "goes alone"},
        {base + QStringList{"--speed", "10", "--length", "60"}, "do not go together"},
        {{"--timelapse", "Gate", "--from", "2026-07-12 08:00", "--output", "x.mp4"}, "--to"},
        {{"--timelapse", "Gate", "--from", "2026-07-12 08:00", "--to", "2026-07-12 09:00"},
         "--output"},
        {{"--timelapse", "Gate", "--from", "2026-07-12 09:00", "--to", "2026-07-12 08:00",
          "--output", "x.mp4"},
         "after"},
        {{"--timelapse", "Gate", "--from", "12/7/2026 8:00"}, "2026-07-12 08:00"},
        {base + QStringList{"--fps", "0"}, "--fps"},
        {base + QStringList{"--speed", "-3"}, "--speed"},
        {{"--timelapse"}, "camera name"},
        {{"--output", "x.mp4"}, "belongs to '--timelapse'"},
        {{"--open-all", "--fps", "30"}, "belongs to '--timelapse'"},
    };
    for (const Refusal &c : cases)
        EXPECT_TRUE(refusedWith(c.arguments).contains(c.says))
            << c.arguments.join(' ').toStdString() << " -> "
            << refusedWith(c.arguments).toStdString();
}

TEST(CommandLine, WebViewIsStoredAloneOrBeforeRecording)
{
    CommandLine::Parsed parsed = CommandLine::parse({"--web", "8443"});
    EXPECT_EQ(parsed.action, Action::StoreSettings);
    ASSERT_TRUE(parsed.webView);
    EXPECT_TRUE(parsed.webView->on);
    EXPECT_EQ(parsed.webView->address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(parsed.webView->port, 8443);

    parsed = CommandLine::parse({"--record", "--web", "0.0.0.0:9443"});
    EXPECT_EQ(parsed.action, Action::Record);
    ASSERT_TRUE(parsed.webView);
    EXPECT_EQ(parsed.webView->address, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(parsed.webView->port, 9443);

    parsed = CommandLine::parse({"--web", "off"});
    EXPECT_EQ(parsed.action, Action::StoreSettings);
    ASSERT_TRUE(parsed.webView);
    EXPECT_FALSE(parsed.webView->on);

    parsed = CommandLine::parse({"--web-key", "k.pem", "--web-cert", "c.pem", "--record"});
    EXPECT_EQ(parsed.action, Action::Record);
    EXPECT_EQ(parsed.webCertificate, std::optional<QString>(QStringLiteral("c.pem")));
    EXPECT_EQ(parsed.webKey, std::optional<QString>(QStringLiteral("k.pem")));
    EXPECT_EQ(CommandLine::parse({"--record"}).webView, std::nullopt);

    EXPECT_EQ(CommandLine::parse({"--web-password"}).action, Action::SetWebPassword);
    for (const char *option :
         {"--web [ADDRESS:]PORT|off", "--web-cert FILE --web-key FILE", "--web-password"})
        EXPECT_TRUE(CommandLine::usage().contains(QLatin1String(option))) << option;
}

TEST(CommandLine, WrongWebOptionsNameTheOptionAndExitWithTwo)
{
    const Refusal cases[] = {
        {{"--web"}, "tessaly: option '--web' takes [ADDRESS:]PORT"},
        {{"--web", "on"}, "tessaly: option '--web' takes [ADDRESS:]PORT"},
        {{"--web", "0"}, "tessaly: option '--web' takes [ADDRESS:]PORT"},
        {{"--web", "70000", "--record"}, "tessaly: option '--web' takes [ADDRESS:]PORT"},
        {{"--web", "camera.local:8443"}, "tessaly: option '--web' takes [ADDRESS:]PORT"},
        {{"--web-cert", "c.pem"}, "tessaly: '--web-cert' and '--web-key' go together"},
        {{"--web-key", "k.pem", "--record"}, "tessaly: '--web-cert' and '--web-key' go together"},
        {{"--web-cert"}, "tessaly: option '--web-cert' needs a file"},
        {{"--web-password", "--record"}, "tessaly: '--web-password' goes alone"},
        {{"--web-password", "--web", "8443"}, "tessaly: '--web-password' goes alone"},
        {{"--web-password", "--open-all"}, "tessaly: '--web-password' goes alone"},
    };
    for (const Refusal &c : cases) {
        const QString message = refusedWith(c.arguments);
        EXPECT_TRUE(message.startsWith(c.says)) << message.toStdString();
    }
}

TEST(CommandLine, MqttOptionsAreStoredAloneOrBeforeRecording)
{
    CommandLine::Parsed parsed = CommandLine::parse({"--mqtt", "mqtt://ha:pw@broker:1884"});
    EXPECT_EQ(parsed.action, Action::StoreSettings);
    EXPECT_EQ(parsed.mqttBroker, std::optional<QString>("mqtt://ha:pw@broker:1884"));
    EXPECT_EQ(parsed.mqttId, std::nullopt);
    EXPECT_EQ(parsed.mqttThumbnails, std::nullopt);

    parsed = CommandLine::parse({"--mqtt", "off", "--record"});
    EXPECT_EQ(parsed.action, Action::Record);
    EXPECT_EQ(parsed.mqttBroker, std::optional<QString>(QString()));

    // A bare --mqtt-thumbnails is on; on or off after it decides.
    struct Thumbs
    {
        QStringList arguments;
        std::optional<bool> thumbnails;
        Action action;
    };
    const Thumbs thumbs[] = {
        {{"--mqtt-thumbnails"}, true, Action::StoreSettings},
        {{"--mqtt-thumbnails", "--record"}, true, Action::Record},
        {{"--mqtt-thumbnails", "off"}, false, Action::StoreSettings},
        {{"--record", "--mqtt-thumbnails", "on"}, true, Action::Record},
    };
    for (const Thumbs &c : thumbs) {
        parsed = CommandLine::parse(c.arguments);
        EXPECT_EQ(parsed.action, c.action) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.mqttThumbnails, c.thumbnails) << c.arguments.join(' ').toStdString();
    }

    parsed = CommandLine::parse({"--mqtt-id", "cellar-pi", "--mqtt", "mqtts://broker"});
    EXPECT_EQ(parsed.mqttId, std::optional<QString>("cellar-pi"));
    EXPECT_EQ(parsed.mqttBroker, std::optional<QString>("mqtts://broker:8883"));
    for (const char *option : {"--mqtt mqtt://", "--mqtt-id ID", "--mqtt-thumbnails [on|off]"})
        EXPECT_TRUE(CommandLine::usage().contains(option)) << option;
}

TEST(CommandLine, BadMqttOptionsExitWithTwoAndNeverEchoAPassword)
{
    const Refusal cases[] = {
        {{"--mqtt"}, "option '--mqtt' takes a broker address or off"},
        {{"--mqtt", "http://u:hunter2@broker"}, "not 'http://u:***@broker'"},
        {{"--mqtt", "mqtt://u:hunter2@broker/path"}, "not 'mqtt://u:***@broker/path'"},
        {{"--mqtt", "broker"}, "write mqtt://"},
        {{"--mqtt-id", "a/b"}, "option '--mqtt-id' takes 1 to 64 letters"},
        {{"--mqtt-id"}, "option '--mqtt-id' takes"},
        {{"--mqtt-id", "#"}, "not '#'"},
    };
    for (const Refusal &c : cases) {
        const QString message = refusedWith(c.arguments);
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        EXPECT_FALSE(message.contains("hunter2")) << message.toStdString();
    }
}
