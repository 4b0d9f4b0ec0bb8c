/*
 * Lists a document's images beside their replacements for one target language and lets the user
 * replace, restore, view and save them. setContext() chooses what is shown, and reload() rebuilds
 * images, originalSizes and the table together, so a row number is valid for all three until the
 * next reload. Changes go to the project first and are then read back by a reload, rather than
 * patched into the table. Originals are read from the project when needed, while the bytes of
 * replacements are taken from the list.
 */
#include "ImagePanel.h"

#include "FileWriting.h"
#include "LanguageUtil.h"
#include "PlainText.h"
#include "ui_ImagePanel.h"

#include <QBuffer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QSet>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <cstdlib>
#include <utility>

namespace {

const QSize kThumb(240, 160);
// Wider than the 240 pixels of a thumbnail, which leaves 24 pixels for the cell's margins.
constexpr int kThumbColumnWidth = 264;

// What a table row needs to know about one picture. A null thumbnail means that there is nothing
// to draw, and text then gives the reason along with the file size.
struct Preview
{
    QPixmap thumbnail;
    QString text;
    // The image's own size; invalid when it does not decode.
    QSize size;
};

QString sizeText(qint64 bytes)
{
    // Counts in units of 1024: 1536 bytes are shown as 1.50 KiB, with the decimal sign of the
    // user's locale.
    return QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
}

// Whether Qt's readers refuse to build an image of this size whole (their allocation limit, for
// 32-bit pixels).
bool overAllocationLimit(const QSize& size)
{
    // A limit of 0 means no limit. With a limit of 256 MiB, 8000 × 8000 needs 256,000,000 bytes
    // and passes, while 10000 × 10000 needs 400,000,000 and is over 268,435,456. The width is
    // widened first so that the product cannot overflow an int.
    const int limitMiB = QImageReader::allocationLimit();
    return limitMiB > 0 && size.isValid() && qint64(size.width()) * size.height() * 4 > qint64(limitMiB) * 1024 * 1024;
}

// The invalid size tells replaceWithFile() that there is no aspect ratio to compare with.
Preview tooLarge(qint64 bytes)
{
    return {QPixmap(), ImagePanel::tr("too large to show, %1").arg(sizeText(bytes)), QSize()};
}

// Decodes the bytes at the thumbnail's size where the reader offers it (the JPEG reader then
// decodes a fraction of the pixels; the PNG reader still builds the whole image first); other
// readers build the whole image and it is scaled down here. An image that Qt's readers would
// refuse to build whole is too large to show.
Preview preview(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks the reader for the size before any pixels are decoded. The result is invalid if the
    // format does not report one.
    const QSize size = reader.size();
    const bool scaledRead = !size.isEmpty() && reader.supportsOption(QImageIOHandler::ScaledSize);
    // The scaled size must be set before read(). An image over the limit is still tried on this
    // path, as a reader may get by without building it whole; without scaled reading it is turned
    // away before decoding.
    if (scaledRead)
        reader.setScaledSize(size.scaled(kThumb, Qt::KeepAspectRatio));
    else if (overAllocationLimit(size))
        return tooLarge(bytes.size());
    const QImage image = reader.read();
    if (image.isNull()) {
        // Reached when a scaled read failed as well, so that an image over the limit is reported
        // as too large and not as an unknown format.
        if (overAllocationLimit(size))
            return tooLarge(bytes.size());
        return {QPixmap(), ImagePanel::tr("no preview available, %1").arg(sizeText(bytes.size())), QSize()};
    }
    // After a scaled read, image has the thumbnail's size, so the size reported earlier is the one
    // to show. A 4000 × 3000 picture is read as 213 × 160 but described as 4000 × 3000.
    const QSize shown = scaledRead ? size : image.size();
    const QImage thumbnail = scaledRead ? image : image.scaled(kThumb, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return {QPixmap::fromImage(thumbnail),
            ImagePanel::tr("%1 × %2 px, %3").arg(shown.width()).arg(shown.height()).arg(sizeText(bytes.size())),
            shown};
}

// The preview of an original, made while the project hands over its bytes; one too large to
// be held is shown as such.
Preview originalPreview(const Marlovex::DocumentImage& image)
{
    // Decided from the recorded size alone, before data is used.
    if (image.size > Marlovex::DocumentImage::kMaxHeldSize)
        return tooLarge(image.size);
    return preview(image.data);
}

void setThumbnail(QTableWidgetItem* item, const QPixmap& thumbnail)
{
    // The text keeps the cell from looking empty when there is no picture.
    if (thumbnail.isNull())
        item->setText(ImagePanel::tr("(no preview)"));
    else
        item->setIcon(QIcon(thumbnail));
}

bool allowedExtension(const QString& suffix)
{
    static const QSet<QString> allowed{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                       QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("tif"),
                                       QStringLiteral("tiff")};
    // Expects the suffix without its dot, in either case: "PNG" is accepted, ".png" is not.
    return allowed.contains(suffix.toLower());
}

// Stored names come from package entries and project files: never let one lead the save
// dialog into another folder.
QString lastComponent(const QString& name)
{
    // Both separators count on every platform: "media/a.png" and "media\a.png" both give "a.png".
    // Without a separator cut is -1, and mid(0) returns the whole name.
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

// True when the ratios differ by more than 3 %, computed exactly on the integer sizes.
bool aspectDiffers(const QSize& replacement, const QSize& original)
{
    // Cross products avoid rounding. For an original of 400 × 300, a replacement of 800 × 610
    // gives 240000 and 244000; 4000 * 100 is not above 3 * 244000, so it passes. With 800 × 620
    // the products are 240000 and 248000, and 800000 is above 744000, so the ratios differ.
    const qint64 crossNew = qint64(replacement.width()) * original.height();
    const qint64 crossOld = qint64(original.width()) * replacement.height();
    return std::llabs(crossNew - crossOld) * 100 > 3 * crossOld;
}

} // namespace

ImagePanel::ImagePanel(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui_ImagePanel>())
{
    ui->setupUi(this);
    QHeaderView* header = ui->imageTable->horizontalHeader();
    // The picture columns keep their width, and the details column takes whatever room is left.
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(0, kThumbColumnWidth);
    header->resizeSection(1, kThumbColumnWidth);
    header->setSectionResizeMode(2, QHeaderView::Stretch);

    connect(ui->replaceButton, &QPushButton::clicked, this, &ImagePanel::replaceSelected);
    connect(ui->removeButton, &QPushButton::clicked, this, &ImagePanel::removeSelected);
    connect(ui->saveOriginalButton, &QPushButton::clicked, this, &ImagePanel::saveOriginal);
    connect(ui->saveReplacementButton, &QPushButton::clicked, this, &ImagePanel::saveReplacement);
    connect(ui->imageTable, &QTableWidget::cellDoubleClicked, this, &ImagePanel::showFull);
    connect(ui->imageTable, &QTableWidget::itemSelectionChanged, this, &ImagePanel::updateButtons);
    // Nothing is selected yet, so this starts with all four buttons disabled.
    updateButtons();
}

ImagePanel::~ImagePanel() = default;

// A null project, a negative document id or an empty target language gives an empty table. The
// three values are set together before the reload, so no mixed state is shown.
void ImagePanel::setContext(Marlovex::Project* newProject, qint64 newDocumentId, const QString& newTargetLanguage)
{
    project = newProject;
    documentId = newDocumentId;
    targetLanguage = newTargetLanguage;
    reload();
}

void ImagePanel::reload()
{
    // Must be read before the table is emptied. The selection is kept by row number, not by image,
    // so after a change of document the same row is selected if it exists.
    const int selected = currentRow();
    images.clear();
    originalSizes.clear();
    // One original at a time: its thumbnail is made while the project holds its bytes, and the
    // list keeps none of them.
    QList<Preview> originals;
    if (project && documentId >= 0 && !targetLanguage.isEmpty()) {
        // The visitor adds one preview per image it is given, in visiting order, and the rows
        // below pair them by position with the returned list.
        images = project->visitDocumentImages(
            documentId, targetLanguage,
            [&originals](const Marlovex::DocumentImage& image) { originals.append(originalPreview(image)); });
    }

    QTableWidget* tableWidget = ui->imageTable;
    tableWidget->setHorizontalHeaderLabels(
        {tr("Original"),
         targetLanguage.isEmpty() ? tr("Target") : tr("Target (%1)").arg(LanguageUtil::label(targetLanguage)),
         tr("Details")});
    tableWidget->clearContents();
    tableWidget->setRowCount(int(images.size()));
    int replaced = 0;
    for (int row = 0; row < images.size(); ++row) {
        // value() gives an empty preview if the visitor saw fewer images than were returned, where
        // at() would fail.
        const Preview original = originals.value(row);
        // Added for every row, also when the size is invalid, so that the indexes stay in step
        // with images.
        originalSizes.append(original.size);
        fillRow(row, images.at(row), original.thumbnail, original.text);
        if (images.at(row).replaced)
            ++replaced;
    }

    if (!images.isEmpty()) {
        ui->hintLabel->setText(tr("%n image(s) in the document, %1 replaced in this language. A replacement keeps "
                                  "the size and position of the original, so use the same aspect ratio.",
                                  nullptr, int(images.size()))
                                   .arg(replaced));
    } else {
        ui->hintLabel->setText(targetLanguage.isEmpty() ? QString() : tr("This document contains no images."));
    }

    if (rowInList(selected))
        tableWidget->selectRow(selected);
    // Called directly because the same row can remain selected while its image has gained or lost
    // a replacement, a case in which the selection signal cannot be relied on.
    updateButtons();
    // Sent last, when the table, the lists and the buttons already agree, so a receiver may query
    // the panel.
    emit countsChanged(int(images.size()), replaced);
}

// Expects the row to exist in the table already. The original's preview is passed in because its
// bytes are gone by now; the replacement's is made here from the bytes held in image.
void ImagePanel::fillRow(int row, const Marlovex::DocumentImage& image, const QPixmap& originalThumbnail,
                         const QString& originalText)
{
    QTableWidget* tableWidget = ui->imageTable;
    auto* originalItem = new QTableWidgetItem;
    setThumbnail(originalItem, originalThumbnail);
    tableWidget->setItem(row, 0, originalItem);

    auto* targetItem = new QTableWidgetItem;
    Preview replacement;
    if (image.replaced) {
        replacement = preview(image.replacementData);
        setThumbnail(targetItem, replacement.thumbnail);
        targetItem->setBackground(QColor(60, 179, 113, 60));
    } else {
        targetItem->setText(tr("The original image is used"));
        targetItem->setTextAlignment(Qt::AlignCenter);
        targetItem->setForeground(palette().color(QPalette::PlaceholderText));
    }
    tableWidget->setItem(row, 1, targetItem);

    // The label shows rich text, so every value is escaped before it goes in. The values are
    // passed in one arg() call so that a "%2" inside a file name is not taken for a placeholder.
    QString details = QStringLiteral("<b>%1</b><br>%2<br>%3")
                          .arg(lastComponent(image.path).toHtmlEscaped(),
                               tr("Used in: %1").arg(image.usedIn).toHtmlEscaped(), originalText.toHtmlEscaped());
    if (image.replaced) {
        details += tr("<br><br><b>Replacement:</b> %1<br>%2<br>%3, %4")
                       .arg(image.replacementName.toHtmlEscaped(), replacement.text.toHtmlEscaped(),
                            QLocale().toString(image.updatedAt, QLocale::ShortFormat),
                            image.author.toHtmlEscaped());
    }
    tableWidget->setItem(row, 2, new QTableWidgetItem);
    auto* label = new QLabel;
    label->setMargin(6);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::RichText);
    label->setText(details);
    tableWidget->setCellWidget(row, 2, label);
}

// Returns true only once the project has stored the replacement; every earlier exit leaves the
// project and the table as they were. With checkAspect false, a differing shape is accepted
// without a question.
bool ImagePanel::replaceWithFile(int row, const QString& filePath, bool checkAspect)
{
    if (!rowInList(row) || !project)
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        showPlainMessage(this, QMessageBox::Warning, tr("Replace image"),
                         tr("Cannot read %1: %2").arg(filePath, file.errorString()));
        return false;
    }
    // These bytes are stored as they are, not encoded again; the decoded image below serves only
    // for the checks.
    const QByteArray bytes = file.readAll();
    const QImage replacement = QImage::fromData(bytes);
    // Both the content and the name must fit. A text file renamed to .png fails to decode, and a
    // picture in another format that Qt can read is refused by its extension.
    if (replacement.isNull() || !allowedExtension(QFileInfo(filePath).suffix())) {
        QMessageBox::warning(this, tr("Replace image"),
                             tr("This is not a supported image. Use PNG, JPEG, GIF, BMP or TIFF."));
        return false;
    }

    // A reference into images, which reload() clears, so it must not be used after that call.
    const Marlovex::DocumentImage& image = images.at(row);
    const QSize original = originalSizes.value(row);
    // The question is skipped when the original did not decode, as its size is then invalid and
    // gives no ratio to compare.
    if (checkAspect && original.isValid() && aspectDiffers(replacement.size(), original)) {
        const auto answer = QMessageBox::question(
            this, tr("Replace image"),
            tr("The new image has a different aspect ratio (%1 × %2 instead of %3 × %4). It will be stretched "
               "into the frame of the original. Use it anyway?")
                .arg(replacement.width())
                .arg(replacement.height())
                .arg(original.width())
                .arg(original.height()),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }

    // The image is identified by its hash and not by its row, and only the file name is stored,
    // without its folder.
    if (!project->setImageReplacement(documentId, targetLanguage, image.origHash, QFileInfo(filePath).fileName(),
                                      bytes)) {
        showPlainMessage(this, QMessageBox::Warning, tr("Replace image"), project->lastError);
        return false;
    }
    // Reads the stored state back, which also refreshes the thumbnails, the counts and the
    // buttons.
    reload();
    return true;
}

// The table is reloaded whether or not the project removed anything; the result tells which. With
// nothing selected, removeSelected() passes -1, so the row test has to come first.
bool ImagePanel::removeReplacement(int row)
{
    if (!rowInList(row) || !project)
        return false;
    const bool removed = project->clearImageReplacement(documentId, targetLanguage, images.at(row).origHash);
    reload();
    return removed;
}

QTableWidget* ImagePanel::table() const
{
    return ui->imageTable;
}

// Returns the topmost selected row, or -1 when there is none. The selection model promises no
// order, so the smallest row number is searched for.
int ImagePanel::currentRow() const
{
    int first = -1;
    const QModelIndexList rows = ui->imageTable->selectionModel()->selectedRows();
    for (const QModelIndex& index : rows) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

void ImagePanel::replaceSelected()
{
    const int row = currentRow();
    if (!rowInList(row))
        return;
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Replace image"), QDir::currentPath(),
        tr("Images (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff);;All files (*)"));
    // An empty path means that the file dialog was cancelled.
    if (!path.isEmpty())
        replaceWithFile(row, path, true);
}

void ImagePanel::removeSelected()
{
    removeReplacement(currentRow());
}

void ImagePanel::saveOriginal()
{
    const int row = currentRow();
    if (!rowInList(row))
        return;
    // The original is not held: its bytes go from the package to the file in chunks.
    const QString path = images.at(row).path;
    // The lambda holds its own copy of the path, so it does not depend on the list while the save
    // dialog is open. It returns false if there is no project or the image cannot be streamed.
    saveImage(lastComponent(path), [this, path](const std::function<void(QByteArrayView)>& sink) {
        return project && project->streamDocumentImage(documentId, path, sink);
    });
}

void ImagePanel::saveReplacement()
{
    const int row = currentRow();
    if (!rowInList(row) || !images.at(row).replaced)
        return;
    // An own copy of the QByteArray keeps the bytes alive for the lambda even if images is rebuilt
    // meanwhile; the data is shared, not duplicated.
    const QByteArray data = images.at(row).replacementData;
    saveImage(lastComponent(images.at(row).replacementName), [data](const std::function<void(QByteArrayView)>& sink) {
        sink(data);
        return true;
    });
}

// Column 0 shows the original and column 1 the replacement, or the original again when there is
// none. The details column has no picture to open.
void ImagePanel::showFull(int row, int column)
{
    if (!rowInList(row) || column == 2)
        return;
    const Marlovex::DocumentImage& image = images.at(row);
    const bool showReplacement = column == 1 && image.replaced;
    const QString title = showReplacement ? image.replacementName : lastComponent(image.path);
    // Checked before any byte is read, so the buffer reserved below stays within the same bound.
    if (!showReplacement && image.size > Marlovex::DocumentImage::kMaxHeldSize) {
        QMessageBox::information(this, tr("Image"), tr("This image is too large to show."));
        return;
    }

    QImage picture;
    QSize size;
    {
        // The original is held only while it is decoded.
        QByteArray bytes;
        if (showReplacement) {
            bytes = image.replacementData;
        } else {
            // Reserving the full size avoids repeated growth while the chunks are appended. If
            // streaming fails part way, the chunks received so far are dropped, and the empty
            // buffer leads to the message for a null picture.
            bytes.reserve(qsizetype(image.size));
            if (!project
                || !project->streamDocumentImage(documentId, image.path,
                                                 [&bytes](QByteArrayView chunk) { bytes.append(chunk); }))
                bytes.clear();
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Taken before decoding because a failed read() leaves a null picture, and the message
        // below needs the size to tell a too large image from an unknown format.
        size = reader.size();
        picture = reader.read();
    }
    if (picture.isNull()) {
        QMessageBox::information(this, tr("Image"), overAllocationLimit(size)
                                                        ? tr("This image is too large to show.")
                                                        : tr("No preview is available for this image format."));
        return;
    }

    // The dialog lives on the stack and exec() blocks until it closes; the widgets inside belong
    // to it and go with it.
    QDialog dialog(this);
    dialog.setWindowTitle(title);
    dialog.resize(900, 650);
    auto* layout = new QVBoxLayout(&dialog);
    auto* scroll = new QScrollArea(&dialog);
    scroll->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel;
    // The full-size picture is given up here, so it need not be held beside the pixmap while the
    // dialog is open.
    label->setPixmap(QPixmap::fromImage(std::move(picture)));
    scroll->setWidget(label);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button has the reject role, so it is reported as rejected and not as accepted.
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

void ImagePanel::updateButtons()
{
    const int row = currentRow();
    const bool selected = rowInList(row);
    // The row is tested first, so images is not indexed when nothing is selected.
    const bool replaced = selected && images.at(row).replaced;
    ui->replaceButton->setEnabled(selected);
    ui->saveOriginalButton->setEnabled(selected);
    ui->removeButton->setEnabled(replaced);
    ui->saveReplacementButton->setEnabled(replaced);
}

// Used for originals and replacements alike: source writes the bytes into the sink it is given and
// returns whether it could deliver them. It is not called until a target has been chosen and has
// passed the check against the project file.
void ImagePanel::saveImage(const QString& suggestedName, const Marlovex::ChunkSource& source)
{
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save image"), QDir::current().filePath(suggestedName));
    if (path.isEmpty())
        return;
    // Replacing the project's own file would take every document and translation with it.
    if (project && Marlovex::replacesFile(path, project->path)) {
        showPlainMessage(this, QMessageBox::Warning, tr("Save failed"),
                         tr("Cannot overwrite %1: it is the open project's file.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // A failed write never leaves a truncated image behind.
    QString error;
    if (!Marlovex::writeFileAtomically(path, source, tr("The image cannot be read from the document."), &error))
        showPlainMessage(this, QMessageBox::Warning, tr("Save failed"), error);
}
