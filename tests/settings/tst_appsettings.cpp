/*
 * Checks how AppSettings reads, writes and defaults the update, memory, language and path
 * settings. Each test starts from cleared settings, then goes through the AppSettings functions
 * and looks at the raw QSettings keys as well, so that the stored form is fixed along with the
 * value read back. The path tests cover both directions: what the setter stores, and what the
 * getter makes of a value written past the setter.
 */
#include "AppSettings.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so no test sees values
    // stored by another.
    void init() { QSettings().clear(); }

    void defaults();
    void flagsRoundTrip();
    void interfaceLanguageRoundTrip();
    void globalTmPath_data();
    void globalTmPath();
    void storedBlankPathReadsAsDefault();
};

void TestAppSettings::defaults()
{
    // An empty language means that none has been chosen.
    QCOMPARE(AppSettings::interfaceLanguage(), QString());
    QVERIFY(AppSettings::updateCheckAtStartup());
    QVERIFY(AppSettings::globalTmEnabled());

    const QString path = AppSettings::defaultGlobalTmPath();
    QCOMPARE(AppSettings::globalTmPath(), path);
    QVERIFY(QDir::isAbsolutePath(path));
    QCOMPARE(path, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                       + "/global_tm.sqlite");
}

void TestAppSettings::flagsRoundTrip()
{
    AppSettings::setUpdateCheckAtStartup(false);
    AppSettings::setGlobalTmEnabled(false);
    QVERIFY(!AppSettings::updateCheckAtStartup());
    QVERIFY(!AppSettings::globalTmEnabled());
    // Other parts of the application read these keys directly.
    QCOMPARE(QSettings().value("update/checkAtStartup").toBool(), false);
    QCOMPARE(QSettings().value("globalTm/enabled").toBool(), false);

    // Only one flag is switched back, to show that the two are stored independently of each other.
    AppSettings::setUpdateCheckAtStartup(true);
    QVERIFY(AppSettings::updateCheckAtStartup());
    QVERIFY(!AppSettings::globalTmEnabled());
    AppSettings::setGlobalTmEnabled(true);
    QVERIFY(AppSettings::globalTmEnabled());
}

void TestAppSettings::interfaceLanguageRoundTrip()
{
    AppSettings::setInterfaceLanguage("de");
    QCOMPARE(AppSettings::interfaceLanguage(), QStringLiteral("de"));
    QCOMPARE(QSettings().value("ui/language").toString(), QStringLiteral("de"));

    // Choosing no language stores an empty value instead of removing the key, so contains() stays
    // true.
    AppSettings::setInterfaceLanguage(QString());
    QCOMPARE(AppSettings::interfaceLanguage(), QString());
    QVERIFY(QSettings().contains("ui/language"));
}

void TestAppSettings::globalTmPath_data()
{
    const QString def = AppSettings::defaultGlobalTmPath();
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("readBack");

    // Blanks are cut off before the comparison with the default. The default itself is stored as
    // an empty text, so no fixed path is kept for it.
    QTest::newRow("default with blanks") << "  " + def + " " << "" << def;
    QTest::newRow("empty") << "" << "" << def;
    QTest::newRow("blanks") << "   " << "" << def;
    QTest::newRow("other path with blanks") << " /data/tm.sqlite\t" << "/data/tm.sqlite"
                                            << "/data/tm.sqlite";
    // The comparison is case-sensitive: the upper-case path counts as a path of its own and is
    // stored as given.
    QTest::newRow("default in other case") << def.toUpper() << def.toUpper() << def.toUpper();
}

void TestAppSettings::globalTmPath()
{
    QFETCH(QString, path);
    QFETCH(QString, stored);
    QFETCH(QString, readBack);

    // With an earlier path in place, an empty stored text proves that the setter replaced the
    // value and did not just leave the key unset.
    QSettings().setValue("globalTm/path", "/previous/tm.sqlite");
    AppSettings::setGlobalTmPath(path);
    QCOMPARE(QSettings().value("globalTm/path").toString(), stored);
    QCOMPARE(AppSettings::globalTmPath(), readBack);
}

void TestAppSettings::storedBlankPathReadsAsDefault()
{
    // Written directly to the key, as the setter would trim it first. The getter must therefore
    // trim by itself and treat a blank text as unset.
    QSettings().setValue("globalTm/path", "  ");
    QCOMPARE(AppSettings::globalTmPath(), AppSettings::defaultGlobalTmPath());
    QSettings().setValue("globalTm/path", " /x/tm.sqlite ");
    QCOMPARE(AppSettings::globalTmPath(), QStringLiteral("/x/tm.sqlite"));
}

MARLOVEX_TEST_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
