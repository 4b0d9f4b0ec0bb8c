#pragma once

#include <QString>

namespace TestSupport {

// Points HOME, the XDG folders and TMPDIR at a private temporary folder and drops desktop
// variables, so that no test reads or writes the real home or opens a native dialog.
// Must run before the application object exists.
void isolateEnvironment();

// Application identity and settings every test starts from (no update check at start).
void prepareApplication();

// A fresh path for a project file in a folder that lives as long as the process.
QString tempProjectPath(const QString& baseName = QStringLiteral("test"));

// A fresh empty folder that lives as long as the process.
QString tempFolder();

// Writes bytes to a file (folders made as needed); returns success.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace TestSupport

// Like QTEST_MAIN, with an isolated environment: a QApplication on the offscreen platform for a test
// that links the widgets, a QCoreApplication for one that does not.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#define MARLOVEX_TEST_APPLICATION QApplication
#else
#include <QCoreApplication>
#define MARLOVEX_TEST_APPLICATION QCoreApplication
#endif

#define MARLOVEX_TEST_MAIN(TestObject)                  \
    int main(int argc, char* argv[])                    \
    {                                                   \
        TestSupport::isolateEnvironment();              \
        MARLOVEX_TEST_APPLICATION app(argc, argv);      \
        TestSupport::prepareApplication();              \
        TestObject tc;                                  \
        QTEST_SET_MAIN_SOURCE_PATH                      \
        return QTest::qExec(&tc, argc, argv);           \
    }
