/*
 * Fills the about dialog and drives its update button from the results of an InfoUpdateChecker.
 * The setters store or show a value, and the refresh methods turn the stored ones into label
 * contents, hiding a label that has nothing to show. Once setUpdateUrl() has accepted an address,
 * the next show starts the check. Its result enables the button, and a click leads through a
 * question, the download and the start of the setup to the end of the program.
 */
#include "infodialog.h"

#include "infoupdatechecker.h"
#include "ui_infodialog.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QShowEvent>
#include <QSysInfo>
#include <QTextDocument>

namespace {

const char kLightLogo[] = ":/infodialog/images/benthorne-logo-3d.png";
const char kDarkLogo[] = ":/infodialog/images/benthorne-logo-3d-dunkel.png";
constexpr int kLogoWidth = 300;
constexpr int kIconHeight = 32;
// Highest lightness, on Qt's scale of 0 to 255, at which a window background counts as dark.
constexpr int kDarkLightness = 127;

void showText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// The error text may come from the network layer: shown as typed, never as markup.
void showFailure(QWidget* parent, const QString& text)
{
    // A free function has no tr() of its own; naming InfoDialog keeps the title in the translation
    // context of the dialog's other texts.
    QMessageBox box(QMessageBox::Critical, InfoDialog::tr("Update"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A tool tip that shows the text as typed: Qt renders a tool tip that looks like markup as rich text.
QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping makes the text's own tags visible characters, and the paragraph around it makes Qt
    // read the whole as rich text and so undo the escaping. Without pre-wrap, line breaks and runs
    // of blanks would collapse into single blanks.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

// The checker is a child of the dialog, so QObject deletes it. The logos, website, program name
// and version start from built-in resources and the application's properties, which therefore have
// to be set before the dialog is created.
InfoDialog::InfoDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_InfoDialog>())
    , checker(new InfoUpdateChecker(this))
    , logoLight(QString::fromLatin1(kLightLogo))
    , logoDark(QString::fromLatin1(kDarkLogo))
    , website(QCoreApplication::organizationDomain().trimmed())
    , programName(QCoreApplication::applicationName())
    , version(QCoreApplication::applicationVersion())
{
    ui->setupUi(this);
    setWindowTitle(tr("Info"));
    connect(checker, &InfoUpdateChecker::checkFinished, this, &InfoDialog::onUpdateCheckFinished);
    connect(ui->btUpdate, &QPushButton::clicked, this, &InfoDialog::onUpdateClicked);

    // Empty values hide these labels until a caller supplies something to show.
    setApplicationIcon(QPixmap());
    setDescription(QString());
    setCopyright(QString());
    setExtraText(QString());
    ui->btUpdate->setVisible(false);
    refreshLogo();
    refreshTitle();
    refreshWebsite();
    setBuildInfo();
}

// Defined here because the header only forward-declares Ui_InfoDialog, and unique_ptr needs the
// complete type to delete it.
InfoDialog::~InfoDialog() = default;

void InfoDialog::setDescription(const QString& text)
{
    showText(ui->lblDescription, text);
}

void InfoDialog::setCopyright(const QString& text)
{
    showText(ui->lblCopyright, text);
}

void InfoDialog::setExtraText(const QString& text)
{
    showText(ui->lblExtra, text);
}

void InfoDialog::setApplicationIcon(const QPixmap& icon)
{
    if (icon.isNull()) {
        ui->lblIcon->clear();
        ui->lblIcon->setVisible(false);
        return;
    }
    // The width follows the aspect ratio: an icon of 128 x 64 pixels becomes 64 x 32.
    ui->lblIcon->setPixmap(icon.scaledToHeight(kIconHeight, Qt::SmoothTransformation));
    ui->lblIcon->setVisible(true);
}

void InfoDialog::setLogo(const QPixmap& light, const QPixmap& dark)
{
    logoLight = light;
    logoDark = dark;
    refreshLogo();
}

void InfoDialog::setProgramName(const QString& name)
{
    programName = name;
    refreshTitle();
}

void InfoDialog::setVersion(const QString& text)
{
    version = text;
    refreshTitle();
}

void InfoDialog::setWebsite(const QString& text)
{
    website = text.trimmed();
    refreshWebsite();
}

// Only stores the address and resets the state; the check itself waits for the next show event. An
// invalid or empty address hides the button and switches the check off.
void InfoDialog::setUpdateUrl(const QUrl& url)
{
    checker->setManifestUrl(url);
    checkEnabled = url.isValid() && !url.isEmpty();
    updateAvailable = false;
    checkStarted = false;
    ui->btUpdate->setVisible(checkEnabled);
    if (checkEnabled)
        setUpdateState(tr("Keine Updates verfügbar"), false);
}

void InfoDialog::setUpdateState(const QString& text, bool enabled)
{
    ui->btUpdate->setText(text);
    ui->btUpdate->setEnabled(enabled);
}

void InfoDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events come more than once, for instance when the dialog is reopened, so checkStarted
    // limits the check to one until setUpdateUrl() is called again.
    if (!checkEnabled || checkStarted)
        return;
    checkStarted = true;
    setUpdateState(tr("Suche nach Updates …"), false);
    checker->check();
}

void InfoDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ThemeChange:
        refreshLogo();
        break;
    default:
        break;
    }
}

void InfoDialog::refreshLogo()
{
    // The palette decides, not a setting, which is why changeEvent() calls this again. Without a
    // dark logo the light one serves both cases.
    const bool dark = palette().color(QPalette::Window).lightness() <= kDarkLightness && !logoDark.isNull();
    const QPixmap& logo = dark ? logoDark : logoLight;
    if (logo.isNull()) {
        ui->lblLogo->clear();
        ui->lblLogo->setVisible(false);
        return;
    }
    // Scaled in device pixels to stay sharp: at a ratio of 1.5 the pixmap is 450 pixels wide and,
    // marked with that ratio, still takes up 300 in the layout.
    const qreal ratio = devicePixelRatioF();
    QPixmap scaled = logo.scaledToWidth(qRound(kLogoWidth * ratio), Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    ui->lblLogo->setPixmap(scaled);
    ui->lblLogo->setVisible(true);
}

void InfoDialog::refreshTitle()
{
    // Trimming removes the blank left over when the name or the version is empty; with both empty
    // the label is hidden.
    showText(ui->lblName, QStringLiteral("%1 %2").arg(programName, version).trimmed());
}

void InfoDialog::refreshWebsite()
{
    if (website.isEmpty()) {
        ui->lblWebsite->clear();
        ui->lblWebsite->setVisible(false);
        return;
    }
    const QUrl url = QUrl::fromUserInput(website);
    const QString host = url.host(QUrl::FullyDecoded);
    // The visible text leaves out the scheme. Input from which no host can be read is shown as it
    // was entered.
    const QString shown = host.isEmpty() ? website : host + url.path(QUrl::FullyDecoded);
    // Both values go into one arg() call, so percent sequences in the encoded address are not
    // taken for place markers.
    ui->lblWebsite->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), shown.toHtmlEscaped()));
    ui->lblWebsite->setVisible(true);
}

void InfoDialog::setBuildInfo()
{
    // Date and time are those of compiling this source file, and the Qt version below is the one
    // compiled against, not the one loaded at run time.
    showText(ui->lblBuild, tr("Built on %1 %2").arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__)));
    showText(ui->lblQt, tr("Based on Qt %1 (%2 bit)").arg(QStringLiteral(QT_VERSION_STR)).arg(QSysInfo::WordSize));
}

// Receivers of updateCheckFinished() get false both for a failed check and for no newer version;
// only the button tells the two apart.
void InfoDialog::onUpdateCheckFinished(int status)
{
    updateAvailable = status == InfoUpdateChecker::UpdatesAvailable;
    switch (status) {
    case InfoUpdateChecker::UpdatesAvailable:
        setUpdateState(tr("Update %1 verfügbar").arg(checker->latestVersion()), true);
        break;
    case InfoUpdateChecker::Failed:
        setUpdateState(tr("Update-Prüfung fehlgeschlagen"), false);
        ui->btUpdate->setToolTip(plainToolTip(checker->errorString()));
        break;
    default:
        setUpdateState(tr("Keine Updates verfügbar"), false);
        break;
    }
    emit updateCheckFinished(updateAvailable);
}

// Blocks in a local event loop until the download finishes or is cancelled. *ok is written only
// when downloadFinished() arrives, so the caller has to initialise it.
bool InfoDialog::waitForDownload(bool* ok)
{
    QProgressDialog progress(QString(), tr("Abbrechen"), 0, 100, this);
    auto* label = new QLabel(&progress);
    // The label text contains the version from the manifest, which must not be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    progress.setLabel(label);
    progress.setLabelText(tr("Lade Update %1 …").arg(checker->latestVersion()));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Otherwise the dialog would reset and close itself on reaching the maximum, before
    // downloadFinished() has arrived.
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    QEventLoop loop;
    bool finished = false;
    bool cancelled = false;
    const QMetaObject::Connection onProgress =
        connect(checker, &InfoUpdateChecker::downloadProgress, &progress, [&progress](qint64 received, qint64 total) {
            if (total < 0)
                return;
            // Counted in KiB because the dialog takes int: 3 GiB are 3221225472 bytes, too many
            // for an int, but only 3145728 KiB.
            progress.setMaximum(int(total / 1024));
            progress.setValue(int(received / 1024));
        });
    const QMetaObject::Connection onFinished =
        connect(checker, &InfoUpdateChecker::downloadFinished, &loop, [&](bool success) {
            finished = true;
            *ok = success;
            loop.quit();
        });
    const auto cancel = [&]() {
        if (finished)
            return;
        // Set before the checker is told, so that the result is "cancelled" whatever signals
        // cancel() sends.
        cancelled = true;
        checker->cancel();
        loop.quit();
    };
    const QMetaObject::Connection onCancel = connect(&progress, &QProgressDialog::canceled, &loop, cancel);
    // Escape pressed before the dialog is the active window only rejects (hides) it.
    const QMetaObject::Connection onReject = connect(&progress, &QDialog::rejected, &loop, cancel);

    // Shown only once connected, so that no cancel goes unseen; a download cancelled that early
    // is never started.
    progress.setValue(0);
    progress.show();
    if (!cancelled)
        checker->download();
    // Nothing was started (no verified setup address): treat it like a cancel.
    if (!finished && !checker->isBusy())
        cancelled = true;
    // A quit() that comes before exec() has no effect, so the loop must not be entered once either
    // flag is set; nothing would end it.
    if (!finished && !cancelled)
        loop.exec();

    // The lambdas write to locals of this call, so no signal may reach them from here on.
    disconnect(onProgress);
    disconnect(onFinished);
    disconnect(onCancel);
    disconnect(onReject);
    progress.hide();
    return !cancelled;
}

void InfoDialog::onUpdateClicked()
{
    QMessageBox question(QMessageBox::Question, tr("Update"),
                         tr("Version %1 ist verfügbar (installiert: %2).\n\nDas Update wird heruntergeladen. "
                            "Danach wird dieses Programm beendet und das Setup gestartet.\n\nJetzt aktualisieren?")
                             .arg(checker->latestVersion(), checker->currentVersion()),
                         QMessageBox::Yes | QMessageBox::No, this);
    // The version and the notes come from the server: shown as typed, never as markup.
    question.setTextFormat(Qt::PlainText);
    // Return pressed by accident must not start a download that ends the program.
    question.setDefaultButton(QMessageBox::No);
    if (!checker->notes().isEmpty())
        question.setDetailedText(checker->notes());
    if (question.exec() != QMessageBox::Yes)
        return;

    bool ok = false;
    if (!waitForDownload(&ok))
        return;
    if (!ok) {
        showFailure(this, tr("Das Update konnte nicht geladen werden:\n%1").arg(checker->errorString()));
        return;
    }
    // If the setup does not start, the program keeps running, and the button stays enabled for
    // another try.
    if (!checker->startSetup()) {
        showFailure(this, tr("Das Setup konnte nicht gestartet werden."));
        return;
    }
    // Sent while the windows are still open, so that receivers can react before they close.
    emit updateStarted();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}
