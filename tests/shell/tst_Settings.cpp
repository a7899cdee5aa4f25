#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include "AppInfo.h"
#include "MachineRegistry.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "TessalyError.h"
#include "TestEnv.h"

namespace {

const QString kSection = QStringLiteral("Settings");

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestEnv::freshProgramDirectory();
        TestEnv::freshConfigDirectory();
    }

    static void storeMachine(const QString &text)
    {
        ASSERT_TRUE(SettingsStore::SaveMachineSetting(AppInfo::productName(), kSection,
                                                      QStringLiteral("autoSave"), text));
    }
    static void storeUser(const QString &text)
    {
        ASSERT_TRUE(SettingsStore::SaveSetting(AppInfo::productName(), kSection,
                                               QStringLiteral("showHelp"), text));
    }
};

} // namespace

TEST_F(SettingsTest, AutoSaveIsOnOnlyForTheWholeNumberOneAndStoresZeroOrOne)
{
    EXPECT_FALSE(Settings::autoSave()) << "never stored: off";
    struct Row
    {
        const char *stored;
        bool on;
    };
    for (const Row &row :
         {Row{"1", true}, Row{" 1 ", true}, Row{"0", false}, Row{"", false}, Row{"2", false},
          Row{"yes", false}, Row{"1.5", false}, Row{"-1", false}}) {
        storeMachine(QString::fromLatin1(row.stored));
        EXPECT_EQ(Settings::autoSave(), row.on) << row.stored;
    }

    ASSERT_TRUE(Settings::setAutoSave(true));
    EXPECT_EQ(SettingsStore::GetMachineSetting(AppInfo::productName(), kSection,
                                               QStringLiteral("autoSave"), {}),
              QStringLiteral("1"));
    EXPECT_TRUE(Settings::autoSave());
    ASSERT_TRUE(Settings::setAutoSave(false));
    EXPECT_EQ(SettingsStore::GetMachineSetting(AppInfo::productName(), kSection,
                                               QStringLiteral("autoSave"), {}),
              QStringLiteral("0"));
    EXPECT_FALSE(Settings::autoSave());
}

TEST_F(SettingsTest, AnAutoSaveOfAnotherTypeRaisesTheNumberedError)
{
    // A 32-bit number where a string belongs.
    MachineRegistry registry(MachineRegistry::defaultFilePath());
    MachineRegistry::Key key = 0;
    ASSERT_EQ(
        registry.createKey(SettingsStore::machineKeyPath(AppInfo::productName(), kSection), &key),
        MachineRegistry::Success);
    ASSERT_EQ(registry.setValue(key, QStringLiteral("autoSave"), MachineRegistry::TypeDword,
                                QByteArray(4, '\1')),
              MachineRegistry::Success);
    registry.closeKey(key);
    try {
        Settings::autoSave();
        ADD_FAILURE() << "no error raised";
    } catch (const TessalyError &e) {
        EXPECT_EQ(e.number(), SettingsStore::ErrorBase + 2000 + 4);
        EXPECT_EQ(e.description(), QStringLiteral("Settings data not a string"));
    }
}

TEST_F(SettingsTest, ShowHelpIsOnByDefaultAndSaysNothingForOtherTexts)
{
    EXPECT_EQ(Settings::showHelp(), std::optional<bool>(true)) << "never stored: on";
    struct Row
    {
        const char *stored;
        std::optional<bool> value;
    };
    for (const Row &row : {Row{"1", true}, Row{"0", false}, Row{" 0", false}, Row{"2", {}},
                           Row{"", {}}, Row{"no", {}}}) {
        storeUser(QString::fromLatin1(row.stored));
        EXPECT_EQ(Settings::showHelp(), row.value) << row.stored;
    }
    ASSERT_TRUE(Settings::setShowHelp(false));
    EXPECT_EQ(
        SettingsStore::GetSetting(AppInfo::productName(), kSection, QStringLiteral("showHelp"), {}),
        QStringLiteral("0"));
    ASSERT_TRUE(Settings::setShowHelp(true));
    EXPECT_EQ(Settings::showHelp(), std::optional<bool>(true));
}

TEST_F(SettingsTest, RetentionLimitsDefaultToUnlimitedAndAGibibyteFloorAndReadBackAsStored)
{
    EXPECT_EQ(Settings::keepDays(), 0);
    EXPECT_EQ(Settings::keepSize(), 0);
    EXPECT_EQ(Settings::minFree(), qint64(1) << 30);

    ASSERT_TRUE(Settings::setKeepDays(14));
    ASSERT_TRUE(Settings::setKeepSize(qint64(20) << 30));
    ASSERT_TRUE(Settings::setMinFree(500 << 20));
    EXPECT_EQ(Settings::keepDays(), 14);
    EXPECT_EQ(Settings::keepSize(), qint64(20) << 30);
    EXPECT_EQ(Settings::minFree(), 500 << 20);
    EXPECT_EQ(SettingsStore::GetMachineSetting(AppInfo::productName(), kSection,
                                               QStringLiteral("keepSize"), {}),
              QStringLiteral("21474836480"));

    // A text someone typed into the file that is no count means the default,
    // never a limit nobody asked for.
    for (const char *bad : {"-3", "ten", "", "1.5"}) {
        ASSERT_TRUE(SettingsStore::SaveMachineSetting(AppInfo::productName(), kSection,
                                                      QStringLiteral("keepDays"), bad));
        ASSERT_TRUE(SettingsStore::SaveMachineSetting(AppInfo::productName(), kSection,
                                                      QStringLiteral("minFree"), bad));
        EXPECT_EQ(Settings::keepDays(), 0) << bad;
        EXPECT_EQ(Settings::minFree(), qint64(1) << 30) << bad;
    }
}

TEST_F(SettingsTest, ReopenCamsIsOffByDefaultAndKeepsTheOpenNamesInPanelOrder)
{
    EXPECT_FALSE(Settings::reopenCams()) << "never stored: off";
    EXPECT_TRUE(Settings::openCams().isEmpty());

    ASSERT_TRUE(Settings::setReopenCams(true));
    EXPECT_EQ(SettingsStore::GetSetting(AppInfo::productName(), kSection,
                                        QStringLiteral("reopenCams"), {}),
              QStringLiteral("1"));
    EXPECT_TRUE(Settings::reopenCams());
    ASSERT_TRUE(SettingsStore::SaveSetting(AppInfo::productName(), kSection,
                                           QStringLiteral("reopenCams"), QStringLiteral("yes")));
    EXPECT_FALSE(Settings::reopenCams()) << "only the whole number 1 is on";

    // Names may hold anything a line of the camera list can: blanks, commas,
    // equals signs, quotes and letters beyond ASCII all come back unchanged.
    const QStringList names = {QStringLiteral("Yard, north"), QStringLiteral("  Door = 2 "),
                               QStringLiteral("\"Shop\"; back"), QStringLiteral("Gärtnerei")};
    ASSERT_TRUE(Settings::setOpenCams(names));
    EXPECT_EQ(Settings::openCams(), names);
    ASSERT_TRUE(Settings::setOpenCams({}));
    EXPECT_TRUE(Settings::openCams().isEmpty());
}

TEST_F(SettingsTest, ViewerFitIsOnByDefaultAndOffOnlyForZero)
{
    EXPECT_TRUE(Settings::viewerFit()) << "never stored: on";
    ASSERT_TRUE(Settings::setViewerFit(false));
    EXPECT_EQ(SettingsStore::GetSetting(AppInfo::productName(), kSection,
                                        QStringLiteral("viewerFit"), {}),
              QStringLiteral("0"));
    EXPECT_FALSE(Settings::viewerFit());
    ASSERT_TRUE(Settings::setViewerFit(true));
    EXPECT_TRUE(Settings::viewerFit());
    // A text that says nothing leaves the viewer as it starts.
    ASSERT_TRUE(SettingsStore::SaveSetting(AppInfo::productName(), kSection,
                                           QStringLiteral("viewerFit"), QStringLiteral("no")));
    EXPECT_TRUE(Settings::viewerFit());
}

TEST_F(SettingsTest, AutoSaveModeSharesTheAutoSaveKeyAndAnOldReadingSeesChangeAsOff)
{
    EXPECT_EQ(Settings::autoSaveMode(), Settings::AutoSaveMode::Off) << "never stored";
    struct Row
    {
        const char *stored;
        Settings::AutoSaveMode mode;
    };
    for (const Row &row :
         {Row{"1", Settings::AutoSaveMode::Every}, Row{"0", Settings::AutoSaveMode::Off},
          Row{"change", Settings::AutoSaveMode::Change},
          Row{" change ", Settings::AutoSaveMode::Change},
          Row{"Change", Settings::AutoSaveMode::Off},
          Row{"changes", Settings::AutoSaveMode::Off}}) {
        storeMachine(QString::fromLatin1(row.stored));
        EXPECT_EQ(Settings::autoSaveMode(), row.mode) << row.stored;
    }

    struct Written
    {
        Settings::AutoSaveMode mode;
        const char *text;
        bool oldReading; // what the "AutoSave New Pictures" box reads
    };
    for (const Written &w : {Written{Settings::AutoSaveMode::Change, "change", false},
                             Written{Settings::AutoSaveMode::Every, "1", true},
                             Written{Settings::AutoSaveMode::Off, "0", false}}) {
        ASSERT_TRUE(Settings::setAutoSaveMode(w.mode));
        EXPECT_EQ(SettingsStore::GetMachineSetting(AppInfo::productName(), kSection,
                                                   QStringLiteral("autoSave"), {}),
                  QString::fromLatin1(w.text));
        EXPECT_EQ(Settings::autoSaveMode(), w.mode);
        EXPECT_EQ(Settings::autoSave(), w.oldReading);
    }
}

TEST_F(SettingsTest, DetectIsOnUnlessZeroAndAlsoEveryReadsBackAsStored)
{
    EXPECT_TRUE(Settings::detect());
    EXPECT_EQ(Settings::alsoEveryMinutes(), 0);
    ASSERT_TRUE(Settings::setDetect(false));
    EXPECT_FALSE(Settings::detect());
    ASSERT_TRUE(Settings::setDetect(true));
    EXPECT_TRUE(Settings::detect());
    ASSERT_TRUE(SettingsStore::SaveMachineSetting(AppInfo::productName(), kSection,
                                                  QStringLiteral("detect"), QStringLiteral("x")));
    EXPECT_TRUE(Settings::detect()) << "an unreadable text keeps the default";

    ASSERT_TRUE(Settings::setAlsoEveryMinutes(15));
    EXPECT_EQ(Settings::alsoEveryMinutes(), 15);
    ASSERT_TRUE(Settings::setAlsoEveryMinutes(-3));
    EXPECT_EQ(Settings::alsoEveryMinutes(), 0);
}

TEST_F(SettingsTest, DetectionSettingsAreKeptPerCameraNameWhateverTheName)
{
    const QString yard = QStringLiteral("Yard");
    EXPECT_EQ(Settings::detectionSensitivity(yard), Settings::DefaultDetectionSensitivity);
    EXPECT_EQ(Settings::detectionMinArea(yard), Settings::DefaultDetectionMinArea);
    EXPECT_EQ(Settings::detectionMask(yard), QString());

    // Names that would be group separators, INI syntax or another camera's key.
    const QStringList names{
        QStringLiteral("Front Door"), QStringLiteral("a/b"),
        QStringLiteral("a\\b"),       QStringLiteral("[Settings]"),
        QStringLiteral("x=y;z"),      QStringLiteral("Cour d\u2019\u00e9t\u00e9"),
        QStringLiteral("a%2Fb")};
    for (int i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(Settings::setDetectionSensitivity(names[i], 10 + i));
        ASSERT_TRUE(Settings::setDetectionMinArea(names[i], 0.5 + i));
        ASSERT_TRUE(Settings::setDetectionMask(names[i], QStringLiteral("24x18:%1").arg(i)));
    }
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(Settings::detectionSensitivity(names[i]), 10 + i) << names[i].toStdString();
        EXPECT_DOUBLE_EQ(Settings::detectionMinArea(names[i]), 0.5 + i);
        EXPECT_EQ(Settings::detectionMask(names[i]), QStringLiteral("24x18:%1").arg(i));
    }
    EXPECT_EQ(Settings::detectionSensitivity(yard), Settings::DefaultDetectionSensitivity);

    // Out of range is held to the range when stored, and read as the default
    // when it got there some other way.
    ASSERT_TRUE(Settings::setDetectionSensitivity(yard, 400));
    EXPECT_EQ(Settings::detectionSensitivity(yard), Settings::MaxDetectionSensitivity);
    ASSERT_TRUE(Settings::setDetectionMinArea(yard, 0.0));
    EXPECT_EQ(Settings::detectionMinArea(yard), Settings::MinDetectionMinArea);
    ASSERT_TRUE(SettingsStore::SaveSetting(AppInfo::productName(), QStringLiteral("Detection"),
                                           QStringLiteral("Yard/sensitivity"),
                                           QStringLiteral("0")));
    EXPECT_EQ(Settings::detectionSensitivity(yard), Settings::DefaultDetectionSensitivity);
}

namespace {
struct WebViewCase
{
    const char *text;
    bool parses;
    bool on;
    const char *address;
    int port;
};
const WebViewCase kWebViewCases[] = {
    {"off", true, false, "127.0.0.1", 8443},
    {"8443", true, true, "127.0.0.1", 8443},
    {"9000", true, true, "127.0.0.1", 9000},
    {"0.0.0.0:8443", true, true, "0.0.0.0", 8443},
    {"192.168.1.20:443", true, true, "192.168.1.20", 443},
    {"[::1]:8443", true, true, "::1", 8443},
    {"[::]:8443", true, true, "::", 8443},
    {"::1:8443", false, false, "", 0},
    {"0", false, false, "", 0},
    {"65536", false, false, "", 0},
    {"+80", false, false, "", 0},
    {"camera.local:8443", false, false, "", 0},
    {":8443", false, false, "", 0},
    {"on", false, false, "", 0},
    {"", false, false, "", 0},
};
} // namespace

TEST_F(SettingsTest, WebViewParsesOffPortAndAddressPortAndReadsAnythingElseAsOff)
{
    for (const WebViewCase &c : kWebViewCases) {
        SCOPED_TRACE(c.text);
        const std::optional<Settings::WebView> view =
            Settings::parseWebView(QString::fromUtf8(c.text));
        ASSERT_EQ(view.has_value(), c.parses);
        if (!c.parses)
            continue;
        EXPECT_EQ(view->on, c.on);
        EXPECT_EQ(view->address, QString::fromUtf8(c.address));
        EXPECT_EQ(view->port, c.port);
        // What is stored reads back as the same.
        ASSERT_TRUE(Settings::setWebView(*view));
        EXPECT_EQ(Settings::webView(), *view);
    }
    ASSERT_TRUE(SettingsStore::SaveSetting(AppInfo::productName(), kSection,
                                           QStringLiteral("webView"), QStringLiteral("80;")));
    EXPECT_FALSE(Settings::webView().on);
}

TEST_F(SettingsTest, MqttSettingsReadBackAndAPasswordMakesTheFileTheOwnersAlone)
{
    EXPECT_TRUE(Settings::mqttBroker().isEmpty());
    EXPECT_TRUE(Settings::mqttId().isEmpty());
    EXPECT_FALSE(Settings::mqttThumbnails());
    EXPECT_TRUE(Settings::mqttPublished().isEmpty());

    ASSERT_TRUE(Settings::setMqttBroker("mqtt://broker:1883"));
    const QString file = MachineRegistry::defaultFilePath();
    ASSERT_TRUE(QFile::exists(file));
    const QFile::Permissions others = QFileDevice::ReadOther | QFileDevice::ReadGroup;
    ASSERT_TRUE(Settings::setMqttBroker(" mqtt://ha:hunter2@broker:1883 "));
    EXPECT_EQ(Settings::mqttBroker(), "mqtt://ha:hunter2@broker:1883");
    EXPECT_EQ(QFile::permissions(file) & others, QFile::Permissions());
    // A later write keeps the mode.
    ASSERT_TRUE(Settings::setMqttId("cellar"));
    EXPECT_EQ(QFile::permissions(file) & others, QFile::Permissions());
    EXPECT_EQ(Settings::mqttId(), "cellar");

    ASSERT_TRUE(Settings::setMqttThumbnails(true));
    EXPECT_TRUE(Settings::mqttThumbnails());
    ASSERT_TRUE(Settings::setMqttPublished({"pi/door", "pi/yard"}));
    EXPECT_EQ(Settings::mqttPublished(), QStringList({"pi/door", "pi/yard"}));
    ASSERT_TRUE(Settings::setMqttPublished({}));
    EXPECT_TRUE(Settings::mqttPublished().isEmpty());
}
