#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "EventsDialog.h"
#include "Settings.h"
#include "TestEnv.h"

// The Events dialog stores what --mqtt, --mqtt-id and --mqtt-thumbnails store,
// and never shows the broker's password.

namespace {

struct Fields
{
    QCheckBox *on;
    QLineEdit *broker;
    QLineEdit *password;
    QLineEdit *id;
    QCheckBox *thumbnails;
    QLabel *error;
    QPushButton *ok;
};

Fields fieldsOf(EventsDialog &dialog)
{
    return {dialog.findChild<QCheckBox *>("eventsOn"),
            dialog.findChild<QLineEdit *>("brokerEdit"),
            dialog.findChild<QLineEdit *>("passwordEdit"),
            dialog.findChild<QLineEdit *>("idEdit"),
            dialog.findChild<QCheckBox *>("thumbnailsCheck"),
            dialog.findChild<QLabel *>("errorLabel"),
            dialog.findChild<QPushButton *>("okButton")};
}

struct Entry
{
    const char *broker;
    const char *password;
    const char *id;
    const char *stored; // empty: refused, nothing stored
};

const Entry kEntries[] = {
    {"mqtt://ha@broker", "p@ss:1", "cellar", "mqtt://ha:p%40ss:1@broker:1883"},
    {"mqtts://broker:8884", "", "", "mqtts://broker:8884"},
    // A password typed into the address counts; the password field wins.
    {"mqtt://ha:typed@broker", "", "", "mqtt://ha:typed@broker:1883"},
    {"mqtt://ha:typed@broker", "field", "", "mqtt://ha:field@broker:1883"},
    {"mqtt://broker", "pw", "", ""},  // a password without a user
    {"http://broker", "", "", ""},    // not MQTT
    {"mqtt://broker", "", "a/b", ""}, // an id that is no topic level
};

class EventsDialogEntry : public testing::TestWithParam<Entry>
{
};

TEST_P(EventsDialogEntry, StoresAValidEntryAndRefusesAnInvalidOne)
{
    TestEnv::freshProgramDirectory();
    const Entry &entry = GetParam();
    auto *dialog = new EventsDialog;
    const Fields f = fieldsOf(*dialog);
    ASSERT_TRUE(f.on && f.broker && f.password && f.id && f.thumbnails && f.error && f.ok);
    EXPECT_FALSE(f.on->isChecked()); // nothing stored yet
    f.on->setChecked(true);
    f.broker->setText(QString::fromUtf8(entry.broker));
    f.password->setText(QString::fromUtf8(entry.password));
    f.id->setText(QString::fromUtf8(entry.id));
    QSignalSpy chosen(dialog, &EventsDialog::eventsChosen);
    QTest::mouseClick(f.ok, Qt::LeftButton);
    if (*entry.stored) {
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_TRUE(chosen.at(0).at(0).toBool());
        EXPECT_EQ(Settings::mqttBroker(), QString::fromUtf8(entry.stored));
        EXPECT_EQ(Settings::mqttId(), QString::fromUtf8(entry.id));
    } else {
        EXPECT_EQ(chosen.size(), 0);
        EXPECT_FALSE(f.error->text().isEmpty());
        EXPECT_TRUE(Settings::mqttBroker().isEmpty());
        delete dialog;
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, EventsDialogEntry, testing::ValuesIn(kEntries));

TEST(EventsDialog, ShowsTheStoredSettingsWithThePasswordInItsOwnHiddenField)
{
    TestEnv::freshProgramDirectory();
    ASSERT_TRUE(Settings::setMqttBroker("mqtt://ha:hunter2@broker:1884"));
    ASSERT_TRUE(Settings::setMqttId("cellar"));
    ASSERT_TRUE(Settings::setMqttThumbnails(true));
    EventsDialog dialog;
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    const Fields f = fieldsOf(dialog);
    EXPECT_TRUE(f.on->isChecked());
    EXPECT_EQ(f.broker->text(), "mqtt://ha@broker:1884");
    EXPECT_EQ(f.password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.id->text(), "cellar");
    EXPECT_TRUE(f.thumbnails->isChecked());
    // Nowhere else in the dialog.
    for (const QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
        if (edit != f.password) {
            EXPECT_FALSE(edit->text().contains("hunter2")) << edit->objectName().toStdString();
        }
    }
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains("hunter2"));
    // Kept as it was on OK, and off stores an empty address.
    QTest::mouseClick(f.ok, Qt::LeftButton);
    EXPECT_EQ(Settings::mqttBroker(), "mqtt://ha:hunter2@broker:1884");
    EventsDialog again;
    again.setAttribute(Qt::WA_DeleteOnClose, false);
    fieldsOf(again).on->setChecked(false);
    EXPECT_FALSE(fieldsOf(again).broker->isEnabled());
    QTest::mouseClick(fieldsOf(again).ok, Qt::LeftButton);
    EXPECT_TRUE(Settings::mqttBroker().isEmpty());
}

} // namespace
