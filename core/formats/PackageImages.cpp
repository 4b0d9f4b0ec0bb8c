/*
 * Lists the pictures used by Word and OpenDocument packages and swaps their bytes, working on the
 * entry list of an opened package with regular expressions instead of a DOM. For Word, a reference
 * id in a content part is looked up in that part's own relationship file and resolved to an entry
 * name; for OpenDocument, the link in content.xml is almost the entry name itself. Replacing
 * writes the new bytes first, and only when the suffix changes does it pick a free name and patch
 * the parts that mention the old one. The texts are read straight from the entries' data, so the
 * entries that readsEntry() names must be inflated beforehand.
 */
#include "PackageImages.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

namespace Marlovex {

namespace PackageImages {

namespace {

// Group 1 of the pattern is the value between double quotes. The equals sign must follow the name
// directly or after blanks, so "Target" does not match inside TargetMode="External". The name goes
// into the pattern unescaped and must hold no regex characters.
QRegularExpression attributeRe(const QString& name)
{
    return QRegularExpression(QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(name));
}

// The word boundary keeps the enclosing <Relationships> element from matching as if it were an
// entry.
const QRegularExpression& relTag()
{
    static const QRegularExpression re(QStringLiteral("<Relationship\\b[^>]*>"));
    return re;
}

QString fileName(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// The dot is searched in the file name alone, so a folder such as "a.b/image" yields no suffix.
// The result is in lower case, which isImageExtension() relies on.
QString suffixOf(const QString& path)
{
    const QString name = fileName(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isImageExtension(const QString& suffix)
{
    static const QSet<QString> known{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("tif"),
                                     QStringLiteral("tiff"), QStringLiteral("emf"), QStringLiteral("wmf"),
                                     QStringLiteral("svg"), QStringLiteral("webp")};
    return known.contains(suffix);
}

// A replacement suffix is used only when it is a plain one; anything else keeps the name, so no
// path or markup can be smuggled into the package through it.
QString cleanSuffix(const QString& ext)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,10}$"));
    const QString lower = ext.toLower();
    return plain.match(lower).hasMatch() ? lower : QString();
}

// A missing attribute and an empty one both return an empty string; pass found to tell them apart.
QString firstValue(const QString& tag, const QRegularExpression& attribute, bool* found = nullptr)
{
    const QRegularExpressionMatch match = attribute.match(tag);
    if (found)
        *found = match.hasMatch();
    return match.captured(1);
}

// Where a relationship target points, seen from the folder of the part that owns it.
QString resolveTarget(const QString& folder, const QString& target)
{
    // A leading slash means the package root, while entry names carry no such slash:
    // "/word/media/a.png" becomes "word/media/a.png".
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    // cleanPath folds the parent steps: folder "word" with target "../media/a.png" gives
    // "media/a.png". With an empty folder no slash is added in front, since the result must equal
    // an entry name.
    return QDir::cleanPath(folder.isEmpty() ? target : folder + QLatin1Char('/') + target);
}

bool isExternal(const QString& tag)
{
    static const QRegularExpression targetModeAttr = attributeRe(QStringLiteral("TargetMode"));
    // A relationship without TargetMode gives an empty value here and so counts as internal.
    return firstValue(tag, targetModeAttr).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0;
}

// Relationship id to resolved target path of one relationship file.
QHash<QString, QString> relationshipTargets(const QString& rels, const QString& folder)
{
    static const QRegularExpression idAttr = attributeRe(QStringLiteral("Id"));
    static const QRegularExpression targetAttr = attributeRe(QStringLiteral("Target"));
    QHash<QString, QString> table;
    QRegularExpressionMatchIterator it = relTag().globalMatch(rels);
    while (it.hasNext()) {
        const QString tag = it.next().captured(0);
        if (isExternal(tag))
            continue;
        const QString target = firstValue(tag, targetAttr);
        if (target.isEmpty())
            continue;
        // If an id occurs twice, the later relationship wins.
        table.insert(firstValue(tag, idAttr), resolveTarget(folder, target));
    }
    return table;
}

// Text patches of one entry, stored back only when the text changed.
void patchEntry(ZipEntry& entry, const std::function<void(QString&)>& change)
{
    // Decoding replaces invalid UTF-8, so comparing the texts and leaving data alone when they
    // match keeps the exact bytes of parts the patch did not touch.
    const QString before = QString::fromUtf8(entry.data);
    QString text = before;
    change(text);
    if (text != before)
        entry.data = text.toUtf8();
}

void patchOpenDocument(QList<ZipEntry>& entries, const QString& oldName, const QString& newName, const QString& suffix)
{
    // Attribute values in the XML are escaped, so both names are escaped before they are searched
    // for or inserted.
    const QString oldText = oldName.toHtmlEscaped();
    const QString newText = newName.toHtmlEscaped();
    const QString quotedNew = QLatin1Char('"') + newText + QLatin1Char('"');
    for (ZipEntry& entry : entries) {
        if (entry.name != QLatin1String("content.xml") && entry.name != QLatin1String("styles.xml"))
            continue;
        patchEntry(entry, [&](QString& text) {
            // Including the quotes limits the match to a whole value: "Pictures/a.png" is not
            // found inside "Pictures/a.png.bak". The second replacement handles links written with
            // "./", which come out without that prefix.
            text.replace(QLatin1Char('"') + oldText + QLatin1Char('"'), quotedNew);
            text.replace(QStringLiteral("\"./") + oldText + QLatin1Char('"'), quotedNew);
        });
    }
    const int manifest = ZipArchive::indexOf(entries, QStringLiteral("META-INF/manifest.xml"));
    if (manifest < 0)
        return;
    // Both values go into one arg() call, so a "%2" that happens to be in the name is not taken
    // for a placeholder.
    const QString line = QStringLiteral("<manifest:file-entry manifest:full-path=\"%1\" manifest:media-type=\"%2\"/>")
                             .arg(newText, mimeForExtension(suffix));
    const QRegularExpression entryRe(
        QStringLiteral("<manifest:file-entry\\b[^>]*manifest:full-path\\s*=\\s*\"%1\"[^>]*/>")
            .arg(QRegularExpression::escape(oldText)));
    // The old image's manifest entry is replaced as a whole, because its media type changes along
    // with its path. If no entry matches, a new one goes before the closing tag; without a closing
    // tag the manifest stays as it is.
    patchEntry(entries[manifest], [&](QString& text) {
        const QRegularExpressionMatch match = entryRe.match(text);
        if (match.hasMatch()) {
            text.replace(match.capturedStart(), match.capturedLength(), line);
            return;
        }
        const int end = text.lastIndexOf(QLatin1String("</manifest:manifest>"));
        if (end >= 0)
            text.insert(end, line);
    });
}

// Points every relationship whose target resolves to the old image at the new name, keeping the
// way the target was written (relative, from the root, with parent steps).
void patchRelationships(ZipEntry& rels, const QString& oldName, const QString& newName)
{
    static const QRegularExpression targetAttr = attributeRe(QStringLiteral("Target"));
    // Targets are relative to the folder above "_rels": "word/_rels/document.xml.rels" gives
    // "word", and the package's own "_rels/.rels" gives an empty folder.
    const int relsFolder = rels.name.lastIndexOf(QLatin1String("_rels/"));
    QString folder = relsFolder < 0 ? folderOf(rels.name) : rels.name.left(relsFolder);
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QString oldText = oldName.toHtmlEscaped();
    const QString oldFile = fileName(oldText);
    const QString newFile = fileName(newName.toHtmlEscaped());
    // The text is rebuilt piece by piece, because the match offsets refer to the old text and a
    // new name of another length would shift them.
    patchEntry(rels, [&](QString& text) {
        QString out;
        int pos = 0;
        QRegularExpressionMatchIterator it = relTag().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch tag = it.next();
            QString tagText = tag.captured(0);
            const QRegularExpressionMatch target = targetAttr.match(tagText);
            const QString value = target.captured(1);
            // Comparing the resolved path keeps a file of the same name in another folder
            // untouched. The endsWith test guarantees that cutting off the file name below removes
            // exactly that name.
            if (!isExternal(tagText) && target.hasMatch() && value.endsWith(oldFile)
                && resolveTarget(folder, value) == oldText) {
                // Only the file name changes: "../media/image1.png" is 19 characters, less 10 for
                // "image1.png" leaves "../media/", to which the new name is added.
                tagText.replace(target.capturedStart(1), target.capturedLength(1),
                                value.left(value.size() - oldFile.size()) + newFile);
            }
            out += QStringView(text).mid(pos, tag.capturedStart() - pos);
            out += tagText;
            pos = tag.capturedEnd();
        }
        out += QStringView(text).mid(pos);
        text = out;
    });
}

void patchWord(QList<ZipEntry>& entries, const QString& oldName, const QString& newName, const QString& suffix)
{
    for (ZipEntry& entry : entries) {
        if (entry.name.endsWith(QLatin1String(".rels")))
            patchRelationships(entry, oldName, newName);
    }
    const int types = ZipArchive::indexOf(entries, QStringLiteral("[Content_Types].xml"));
    if (types < 0)
        return;
    // Extensions in the content types compare without regard to case, so an existing "JPG"
    // declaration also serves "jpg".
    const QRegularExpression defaultRe(
        QStringLiteral("Extension\\s*=\\s*\"%1\"").arg(QRegularExpression::escape(suffix)),
        QRegularExpression::CaseInsensitiveOption);
    // A part that no longer exists must not keep a declared type: Word refuses such packages.
    const QRegularExpression overrideRe(
        QStringLiteral("<Override\\b[^>]*\\bPartName\\s*=\\s*\"/%1\"[^>]*/>")
            .arg(QRegularExpression::escape(oldName.toHtmlEscaped())),
        QRegularExpression::CaseInsensitiveOption);
    // The override is removed before the early return, so it goes even when the new suffix already
    // has a default type.
    patchEntry(entries[types], [&](QString& text) {
        text.remove(overrideRe);
        if (defaultRe.match(text).hasMatch())
            return;
        const int end = text.lastIndexOf(QLatin1String("</Types>"));
        if (end >= 0)
            text.insert(end, QStringLiteral("<Default Extension=\"%1\" ContentType=\"%2\"/>").arg(suffix, mimeForExtension(suffix)));
    });
}

// Finds a free entry name with the new suffix. For "word/media/image1.png" and "jpg" the base is
// the first 21 - 10 + 6 = 17 characters, "word/media/image1"; if "image1.jpg" is taken,
// underscores are added until a name is free, as in "image1_.jpg".
QString renamed(const QList<ZipEntry>& entries, const QString& name, const QString& suffix)
{
    const QString file = fileName(name);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    QString base = dot < 0 ? name : name.left(name.size() - file.size() + dot);
    QString candidate = base + QLatin1Char('.') + suffix;
    while (ZipArchive::indexOf(entries, candidate) >= 0) {
        base += QLatin1Char('_');
        candidate = base + QLatin1Char('.') + suffix;
    }
    return candidate;
}

} // namespace

bool isDocxContentPart(const QString& name)
{
    static const QRegularExpression partRe(QStringLiteral("^word/(document|header\\d*|footer\\d*|footnotes|endnotes)\\.xml$"));
    return partRe.match(name).hasMatch();
}

QList<int> docxContentParts(const QList<ZipEntry>& entries)
{
    QList<int> parts;
    for (int i = 0; i < entries.size(); ++i) {
        if (isDocxContentPart(entries.at(i).name))
            parts << i;
    }
    const QString document = QStringLiteral("word/document.xml");
    // Names compare as plain strings, so endnotes come before footers and "header10" before
    // "header2".
    std::stable_sort(parts.begin(), parts.end(), [&](int a, int b) {
        const QString& left = entries.at(a).name;
        const QString& right = entries.at(b).name;
        if ((left == document) != (right == document))
            return left == document;
        return left < right;
    });
    return parts;
}

QList<ImageInfo> docxImages(const QList<ZipEntry>& entries)
{
    // r:id also appears on things other than pictures, such as hyperlinks and header references;
    // the suffix test below drops those.
    static const QRegularExpression usage(QStringLiteral("(?:r:embed|r:id)\\s*=\\s*\"([^\"]+)\""));
    QList<ImageInfo> images;
    QSet<QString> listed;
    for (int index : docxContentParts(entries)) {
        const QString& part = entries.at(index).name;
        const QString folder = folderOf(part);
        // Relationship ids are valid only within their part, so each part is paired with its own
        // file: "word/header1.xml" uses "word/_rels/header1.xml.rels".
        const int rels = ZipArchive::indexOf(entries, folder + QStringLiteral("/_rels/") + fileName(part)
                                                          + QStringLiteral(".rels"));
        if (rels < 0)
            continue;
        const QHash<QString, QString> targets = relationshipTargets(QString::fromUtf8(entries.at(rels).data), folder);
        QRegularExpressionMatchIterator it = usage.globalMatch(QString::fromUtf8(entries.at(index).data));
        while (it.hasNext()) {
            const auto found = targets.constFind(it.next().captured(1));
            // Duplicates are judged by resolved path, not by id, so a picture shared by several
            // parts is listed once, under the first part that uses it.
            if (found == targets.cend() || listed.contains(*found) || !isImageExtension(suffixOf(*found)))
                continue;
            const int image = ZipArchive::indexOf(entries, *found);
            if (image < 0)
                continue;
            listed.insert(*found);
            const QString usedIn = fileName(part).left(fileName(part).lastIndexOf(QLatin1Char('.')));
            // The bytes are those the entry holds now; an image entry not yet inflated is listed
            // with empty data.
            images.append({*found, usedIn, entries.at(image).data});
        }
    }
    return images;
}

QList<ImageInfo> odtImages(const QList<ZipEntry>& entries)
{
    static const QRegularExpression imageTag(QStringLiteral("<draw:image\\b[^>]*?\\bxlink:href\\s*=\\s*\"([^\"]+)\""));
    const int content = ZipArchive::indexOf(entries, QStringLiteral("content.xml"));
    if (content < 0)
        return {};
    QList<ImageInfo> images;
    QSet<QString> listed;
    QRegularExpressionMatchIterator it = imageTag.globalMatch(QString::fromUtf8(entries.at(content).data));
    while (it.hasNext()) {
        // Entry names have no "./" prefix, so it is removed before both the duplicate check and
        // the lookup. Links with "://" point outside the package.
        QString link = it.next().captured(1);
        if (link.startsWith(QLatin1String("./")))
            link.remove(0, 2);
        if (link.contains(QLatin1String("://")) || listed.contains(link))
            continue;
        const int image = ZipArchive::indexOf(entries, link);
        if (image < 0)
            continue;
        listed.insert(link);
        images.append({link, QStringLiteral("content"), entries.at(image).data});
    }
    return images;
}

void replace(QList<ZipEntry>& entries, const QHash<QString, ImageReplacement>& replacements, bool isOpenDocument)
{
    // Sorted keys make the result, and the names given on a clash, the same on every run.
    QStringList keys = replacements.keys();
    keys.sort();
    for (const QString& key : qAsConst(keys)) {
        const int index = ZipArchive::indexOf(entries, key);
        // Keys that name no entry, and folder entries, are skipped without an error.
        if (index < 0 || key.endsWith(QLatin1Char('/')))
            continue;
        const ImageReplacement& replacement = replacements[key];
        entries[index].data = replacement.data;
        // An entry that still has its stored form is measured and streamed from the old bytes, and
        // with empty data it would also be written from them, so the stored form must go.
        entries[index].stored.reset();
        const QString suffix = cleanSuffix(replacement.ext);
        // With an unusable or unchanged suffix the name stays, so no reference needs patching.
        if (suffix.isEmpty() || suffix == suffixOf(key))
            continue;
        const QString newName = renamed(entries, key, suffix);
        // The rename neither adds nor removes entries, so index stays valid. The patches below get
        // the old name from key.
        entries[index].name = newName;
        if (isOpenDocument)
            patchOpenDocument(entries, key, newName, suffix);
        else
            patchWord(entries, key, newName, suffix);
    }
}

// Keep this in step with the functions above: an entry they search or patch but that is not named
// here may still be compressed, with empty data, and would silently match nothing.
bool readsEntry(const QString& name, bool isOpenDocument)
{
    if (isOpenDocument) {
        return name == QLatin1String("content.xml") || name == QLatin1String("styles.xml")
            || name == QLatin1String("META-INF/manifest.xml");
    }
    return name.endsWith(QLatin1String(".rels")) || name == QLatin1String("[Content_Types].xml")
        || isDocxContentPart(name);
}

QString mimeForExtension(const QString& suffix)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("png"), QStringLiteral("image/png")},   {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")}, {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},   {QStringLiteral("tif"), QStringLiteral("image/tiff")},
        {QStringLiteral("tiff"), QStringLiteral("image/tiff")}, {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("emf"), QStringLiteral("image/x-emf")}, {QStringLiteral("wmf"), QStringLiteral("image/x-wmf")}};
    return types.value(suffix.toLower(), QStringLiteral("application/octet-stream"));
}

} // namespace PackageImages

} // namespace Marlovex
