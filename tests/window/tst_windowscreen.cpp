/*
 * Checks that the main window fits a small laptop screen and that a long German status message can
 * be read in full. main describes that screen in a file for Qt's offscreen platform and names it
 * in the environment before QApplication is built, so this program needs a main of its own. The
 * size rule is first tested as plain arithmetic, then on a shown window. The last test opens a
 * project under the German catalogue and measures the message against the widgets beside it.
 */
#include "MainWindow.h"
#include "PlainTextChecks.h"
#include "Project.h"
#include "TestSupport.h"
#include "WindowFixtures.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

// The window on a laptop screen of 1366 × 768 (the offscreen platform's screen, see main below).
class TestWindowScreen : public QObject
{
    Q_OBJECT

private slots:
    void sizeForArea_data();
    void sizeForArea();
    void windowFitsTheScreen();
    void germanMessagesReadInFull();
};

// Width and height are limited separately, each to the smaller of the wanted and the available
// length. For 1366 × 768 the width stays 1320, as 1320 is below 1366, and the height drops from
// 820 to 768.
void TestWindowScreen::sizeForArea_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("large screen keeps the size") << QSize(1920, 1080) << QSize(1320, 820);
    QTest::newRow("exactly the size") << QSize(1320, 820) << QSize(1320, 820);
    QTest::newRow("laptop: too low") << QSize(1366, 768) << QSize(1320, 768);
    QTest::newRow("laptop with task bar and frame") << QSize(1350, 697) << QSize(1320, 697);
    QTest::newRow("small screen: both") << QSize(1024, 600) << QSize(1024, 600);
}

void TestWindowScreen::sizeForArea()
{
    QFETCH(QSize, area);
    QFETCH(QSize, expected);
    // The wanted size is passed in, so these cases need no window and do not depend on the screen
    // set up in main.
    QCOMPARE(MainWindow::sizeForArea(QSize(1320, 820), area), expected);
}

void TestWindowScreen::windowFitsTheScreen()
{
    TestSupport::resetWindowSettings();
    MainWindow window;
    const QRect available = window.screen()->availableGeometry();
    // Fails here if the screen description from main did not take effect; the checks below would
    // mean nothing on another screen.
    QCOMPARE(available.size(), QSize(1366, 768));
    window.show();
    // The frame's position and size can be relied on only once the window is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())));
    // Only the height had to give way.
    QCOMPARE(window.width(), 1320);
    // The frame is measured, not just the content, because a title bar would take its share of the
    // 768 pixels too.
    QCOMPARE(window.frameGeometry().height(), 768);
}

void TestWindowScreen::germanMessagesReadInFull()
{
    // Kept in a variable for the whole test and created before the window, whose texts are
    // translated while it is built.
    const TestSupport::InstalledCatalogues german(QStringLiteral("de"));
    TestSupport::resetWindowSettings();
    QSettings().setValue(QStringLiteral("globalTm/enabled"), true);
    QSettings().setValue(QStringLiteral("globalTm/path"), TestSupport::tempFolder() + "/global.sqlite");
    QString error;
    const QString path = TestSupport::createTextProject(QStringLiteral("status"), "One\nTwo\nThree\n", &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    {
        // This handle lives only in the inner block, so the project file is closed again before
        // the window opens it.
        auto project = Marlovex::Project::open(path, &error);
        QVERIFY(project);
        const qint64 segment = project->segments(project->documents().first().id, QStringLiteral("de")).first().id;
        // One confirmed row out of three makes the message below say 1 added and 2 skipped.
        QVERIFY(project->setTranslation(segment, QStringLiteral("de"), QStringLiteral("Eins"), Marlovex::Confirmed,
                                        QStringLiteral("manual")));
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.openProject(path));
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("documentTree"));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    window.findChild<QTableView*>(QStringLiteral("segmentTable"))->selectAll();

    // The longest message of the catalogue, beside the counters of a shown document.
    window.addSelectionToGlobalTm();
    const QString message = QStringLiteral("1 Einträge zum globalen Übersetzungsspeicher hinzugefügt. 2 übersprungen "
                                           "(nur bestätigte Segmente werden übernommen).");
    QStatusBar* bar = window.statusBar();
    QCOMPARE(bar->currentMessage(), message);
    // Lets the status bar lay out and hide its widgets for the new message before their positions
    // are read.
    QApplication::processEvents();
    // The bar draws its message from a few pixels off its left edge up to the first widget shown
    // beside it.
    const int textEnd = 6 + bar->fontMetrics().horizontalAdvance(message);
    // Tested on its own, because the loop below proves nothing about the bar's right edge when no
    // widget is visible.
    QVERIFY2(textEnd < bar->width(), qPrintable(QString::number(textEnd)));
    // Only direct children, as x() counts from the parent and could not be compared with textEnd
    // for a nested widget.
    for (QWidget* widget : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (widget->isVisible())
            QVERIFY2(widget->x() > textEnd, qPrintable(QStringLiteral("%1 at %2, text up to %3")
                                                           .arg(QString::fromLatin1(widget->metaObject()->className()))
                                                           .arg(widget->x())
                                                           .arg(textEnd)));
    }
    // The tool tip repeats the message in full, for a bar too narrow to show it.
    QCOMPARE(TestSupport::shownToolTip(bar->toolTip()), message);

    // Once the message has gone, the counters show again.
    bar->clearMessage();
    QVERIFY(bar->toolTip().isEmpty());
    bool counters = false;
    // The label is found by how its text begins: 3 segments, one for each line of the document. It
    // must be visible as well, since a hidden label may keep its text.
    for (const QLabel* label : bar->findChildren<QLabel*>())
        counters = counters || (label->isVisible() && label->text().startsWith(QStringLiteral("3 Segmente  |")));
    QVERIFY(counters);
}

int main(int argc, char* argv[])
{
    // Comes first, before the temporary folder is asked for and before a settings object is made.
    TestSupport::isolateEnvironment();
    // At 96 dpi and a pixel ratio of 1 nothing is scaled, so the sizes in the tests are the sizes
    // of this screen.
    const QJsonObject laptop{{"name", "laptop"}, {"x", 0}, {"y", 0}, {"width", 1366}, {"height", 768},
                             {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
    const QString config = QDir::tempPath() + QStringLiteral("/screens.json");
    // Without the file the tests would run on some other screen, so the program stops with an
    // error instead.
    if (!TestSupport::writeFile(config, QJsonDocument(QJsonObject{{"screens", QJsonArray{laptop}}}).toJson()))
        return 1;
    // QApplication reads this variable in its constructor, so setting it any later would have no
    // effect.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestSupport::prepareApplication();
    TestWindowScreen tc;
    // QTEST_MAIN does this by itself; a main written by hand has to do it before qExec.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_windowscreen.moc"
