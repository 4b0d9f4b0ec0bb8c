#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <memory>

class InfoUpdateChecker;
class Ui_InfoDialog;

// About dialog: logo, name, version, build information and an update button that
// downloads, verifies and starts the setup program of a newer version.
class InfoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit InfoDialog(QWidget* parent = nullptr);
    ~InfoDialog() override;

    void setDescription(const QString& text);
    void setCopyright(const QString& text);
    void setExtraText(const QString& text);
    void setApplicationIcon(const QPixmap& icon);
    void setLogo(const QPixmap& light, const QPixmap& dark);
    void setProgramName(const QString& name);
    void setVersion(const QString& version);
    void setWebsite(const QString& website);
    void setUpdateUrl(const QUrl& url);
    void setUpdateState(const QString& text, bool enabled);

    bool updateCheckEnabled() const { return checkEnabled; }
    bool isUpdateAvailable() const { return updateAvailable; }
    InfoUpdateChecker* updateChecker() const { return checker; }

signals:
    void updateCheckFinished(bool updateAvailable);
    void updateStarted();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onUpdateCheckFinished(int status);
    void onUpdateClicked();

private:
    void refreshLogo();
    void refreshTitle();
    void refreshWebsite();
    void setBuildInfo();
    // Runs the download under a progress dialog; false when it was cancelled.
    bool waitForDownload(bool* ok);

    std::unique_ptr<Ui_InfoDialog> ui;
    InfoUpdateChecker* checker = nullptr;
    QPixmap logoLight;
    QPixmap logoDark;
    QString website;
    QString programName;
    QString version;
    bool checkEnabled = false;
    bool updateAvailable = false;
    bool checkStarted = false;
};
