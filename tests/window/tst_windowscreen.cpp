#include "MainWindow.h"
#include "TestSupport.h"
#include "WindowFixtures.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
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
};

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
    QCOMPARE(MainWindow::sizeForArea(QSize(1320, 820), area), expected);
}

void TestWindowScreen::windowFitsTheScreen()
{
    TestSupport::resetWindowSettings();
    MainWindow window;
    const QRect available = window.screen()->availableGeometry();
    QCOMPARE(available.size(), QSize(1366, 768));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())));
    // Only the height had to give way.
    QCOMPARE(window.width(), 1320);
    QCOMPARE(window.frameGeometry().height(), 768);
}

int main(int argc, char* argv[])
{
    TestSupport::isolateEnvironment();
    const QJsonObject laptop{{"name", "laptop"}, {"x", 0}, {"y", 0}, {"width", 1366}, {"height", 768},
                             {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
    const QString config = QDir::tempPath() + QStringLiteral("/screens.json");
    if (!TestSupport::writeFile(config, QJsonDocument(QJsonObject{{"screens", QJsonArray{laptop}}}).toJson()))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestSupport::prepareApplication();
    TestWindowScreen tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_windowscreen.moc"
