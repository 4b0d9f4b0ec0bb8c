#include "ZipArchive.h"

#include <QSet>

#include <zip.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Marlovex {

// An opened package that entries which were not inflated still point into. libzip reads the
// bytes in place, so they are kept here as long as any such entry lives.
struct ZipStoredEntry
{
    struct Package
    {
        QByteArray bytes;
        zip_t* archive = nullptr;
        ~Package()
        {
            if (archive)
                zip_discard(archive);
        }
    };
    std::shared_ptr<Package> package;
    zip_uint64_t index = 0;
    qint64 size = 0;
    zip_int32_t method = ZIP_CM_STORE;
};

namespace {

const QString kInvalidZip = QStringLiteral("The file is not a valid ZIP container.");
constexpr qint64 kReadChunk = 64 * 1024;
constexpr zip_uint32_t kDeflateLevel = 6;

struct ArchiveCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using FilePtr = std::unique_ptr<zip_file_t, FileCloser>;

bool fail(QString* error)
{
    if (error)
        *error = kInvalidZip;
    return false;
}

ArchivePtr openArchive(const QByteArray& data)
{
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* source = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &zerror);
    zip_error_fini(&zerror);
    if (!source)
        return nullptr;
    zip_error_init(&zerror);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerror);
    zip_error_fini(&zerror);
    if (!archive) {
        zip_source_free(source);
        return nullptr;
    }
    return ArchivePtr(archive);
}

struct EntryInfo
{
    zip_uint64_t index = 0;
    QString name;
    qint64 size = 0;
    zip_int32_t method = ZIP_CM_STORE;
};

// Everything that can be judged from the directory alone, before any data is inflated.
bool collectEntries(zip_t* archive, QList<EntryInfo>* infos)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || count > ZipArchive::kMaxEntries)
        return false;
    QSet<QString> names;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            return false;
        const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        if ((st.valid & needed) != needed)
            return false;
        if (st.encryption_method != ZIP_EM_NONE)
            return false;
        if (!zip_compression_method_supported(st.comp_method, 0))
            return false;
        if (st.size > zip_uint64_t(ZipArchive::kMaxEntrySize))
            return false;
        total += qint64(st.size);
        if (total > ZipArchive::kMaxTotalSize)
            return false;
        const QString name = QString::fromUtf8(st.name);
        if (name.isEmpty() || names.contains(name))
            return false;
        names.insert(name);
        infos->append({zip_uint64_t(i), name, qint64(st.size), st.comp_method});
    }
    return true;
}

// Inflates a stored entry in chunks; `target` (when given, room for the declared size) receives
// the bytes in place, otherwise one chunk buffer is reused. An entry whose directory record
// understates its size fails after the declared size instead of growing without bound.
bool inflateEntry(const ZipStoredEntry& stored, char* target, const std::function<void(QByteArrayView)>& sink)
{
    FilePtr file(zip_fopen_index(stored.package->archive, stored.index, 0));
    if (!file)
        return false;
    QByteArray chunk;
    if (!target)
        chunk.resize(qMin(kReadChunk, qMax<qint64>(stored.size, 1)));
    qint64 done = 0;
    while (done < stored.size) {
        char* at = target ? target + done : chunk.data();
        const zip_int64_t n = zip_fread(file.get(), at, zip_uint64_t(qMin(kReadChunk, stored.size - done)));
        if (n <= 0)
            return false;
        if (sink)
            sink(QByteArrayView(at, qsizetype(n)));
        done += n;
    }
    // Reading past the end checks the CRC and that no data follows the declared size.
    char probe[1];
    return zip_fread(file.get(), probe, 1) == 0;
}

// Adds one entry; the data must stay alive until the archive is closed.
bool addEntry(zip_t* archive, const ZipEntry& entry)
{
    const QByteArray name = entry.name.toUtf8();
    if (name.isEmpty())
        return false;
    const bool directory = name.endsWith('/');
    const bool copied = !directory && entry.stored && entry.data.isEmpty();
    zip_int64_t index = -1;
    if (directory) {
        index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
    } else {
        // A stored entry goes over with its compressed bytes: it is never inflated here.
        zip_source_t* source = copied ? zip_source_zip(archive, entry.stored->package->archive, entry.stored->index,
                                                       ZIP_FL_COMPRESSED, 0, -1)
                                      : zip_source_buffer(archive, entry.data.constData(),
                                                          zip_uint64_t(entry.data.size()), 0);
        if (!source)
            return false;
        index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            zip_source_free(source);
    }
    if (index < 0)
        return false;
    // Left at the default, libzip keeps a copied entry's method; only stored ones need saying.
    if (copied)
        return entry.stored->method != ZIP_CM_STORE || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0;
    // OpenDocument wants its "mimetype" entry stored, so that it can be read at a fixed offset.
    // Everything else at zlib's default level: libzip's own (9) takes three times as long on a
    // document's XML for 5 % fewer bytes.
    const bool store = directory || entry.name == QLatin1String("mimetype");
    return zip_set_file_compression(archive, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                    store ? 0 : kDeflateLevel) == 0;
}

QByteArray sourceBytes(zip_source_t* source)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(source) != 0)
        return {};
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_source_read(source, bytes.data(), st.size);
    zip_source_close(source);
    return n == zip_int64_t(st.size) ? bytes : QByteArray();
}

} // namespace

bool ZipArchive::read(const QByteArray& data, QList<ZipEntry>* entries, QString* error)
{
    if (!entries)
        return fail(error);
    QList<ZipEntry> read;
    if (!open(data, &read, error) || !inflate(read, [](const QString&) { return true; }, error))
        return false;
    entries->append(read);
    return true;
}

bool ZipArchive::open(const QByteArray& data, QList<ZipEntry>* entries, QString* error)
{
    if (!entries || data.isEmpty())
        return fail(error);
    const auto package = std::make_shared<ZipStoredEntry::Package>();
    package->bytes = data;
    ArchivePtr archive = openArchive(package->bytes);
    if (!archive)
        return fail(error);
    QList<EntryInfo> infos;
    if (!collectEntries(archive.get(), &infos))
        return fail(error);
    package->archive = archive.release();
    QList<ZipEntry> opened;
    opened.reserve(infos.size());
    for (const EntryInfo& info : qAsConst(infos)) {
        ZipEntry entry(info.name, {});
        if (info.name.endsWith(QLatin1Char('/'))) {
            if (info.size != 0)
                return fail(error);
        } else {
            entry.stored = std::make_shared<const ZipStoredEntry>(ZipStoredEntry{package, info.index, info.size, info.method});
        }
        opened.append(entry);
    }
    entries->append(opened);
    return true;
}

namespace {

// Inflates the selected entries (and "mimetype", whose bytes the writer needs to store it
// uncompressed) and, when `checkOthers` holds, checks all the others.
bool inflateEntries(QList<ZipEntry>& entries, const std::function<bool(const QString&)>& keep, bool checkOthers)
{
    for (ZipEntry& entry : entries) {
        if (!entry.stored)
            continue;
        if (entry.name == QLatin1String("mimetype") || (keep && keep(entry.name))) {
            QByteArray bytes(qsizetype(entry.stored->size), Qt::Uninitialized);
            if (!inflateEntry(*entry.stored, bytes.data(), {}))
                return false;
            entry.data = bytes;
            entry.stored.reset();
        } else if (checkOthers && !inflateEntry(*entry.stored, nullptr, {})) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ZipArchive::inflate(QList<ZipEntry>& entries, const std::function<bool(const QString&)>& keep, QString* error)
{
    return inflateEntries(entries, keep, true) || fail(error);
}

bool ZipArchive::inflateSelected(QList<ZipEntry>& entries, const std::function<bool(const QString&)>& keep,
                                 QString* error)
{
    return inflateEntries(entries, keep, false) || fail(error);
}

qint64 ZipArchive::size(const ZipEntry& entry)
{
    return entry.stored ? entry.stored->size : qint64(entry.data.size());
}

bool ZipArchive::stream(const ZipEntry& entry, const std::function<void(QByteArrayView)>& sink)
{
    if (entry.stored)
        return inflateEntry(*entry.stored, nullptr, sink);
    if (sink && !entry.data.isEmpty())
        sink(QByteArrayView(entry.data));
    return true;
}

QByteArray ZipArchive::write(const QList<ZipEntry>& entries)
{
    // libzip writes nothing at all for an archive without entries; an empty archive is just the
    // end-of-directory record.
    if (entries.isEmpty())
        return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    zip_error_fini(&zerror);
    if (!target)
        return {};
    // The archive frees its source on close; keep it to read the bytes back.
    zip_source_keep(target);
    zip_error_init(&zerror);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &zerror);
    zip_error_fini(&zerror);
    if (!archive) {
        zip_source_free(target);
        zip_source_free(target);
        return {};
    }
    const bool added = std::all_of(entries.cbegin(), entries.cend(),
                                   [archive](const ZipEntry& entry) { return addEntry(archive, entry); });
    if (!added || zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(target);
        return {};
    }
    const QByteArray bytes = sourceBytes(target);
    zip_source_free(target);
    return bytes;
}

int ZipArchive::indexOf(const QList<ZipEntry>& entries, const QString& name)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).name == name)
            return i;
    }
    return -1;
}

} // namespace Marlovex
