#include "TextHandler.h"

#include <QStringDecoder>

namespace Marlovex {

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// The file as lines of original bytes, each with the line end it had, so that a line nobody
// translated is written back exactly, even when it is not valid UTF-8 or the file mixes line ends.
struct TextModel
{
    bool byteOrderMark = false;
    QList<QByteArray> lines;
    // One per line: LF, CR LF, a lone CR (old Mac files), or nothing for the last line.
    QList<QByteArray> endings;
};

// Calls visit(line, ending) for every line of the text: LF, CR LF and a lone CR end a line, and
// the last line has no ending. Stops early when visit returns false.
template <typename Visit>
void forEachLine(QByteArrayView text, Visit visit)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\n' && c != '\r')
            continue;
        const qsizetype endLength = c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n' ? 2 : 1;
        if (!visit(text.sliced(start, i - start), text.sliced(i, endLength)))
            return;
        i += endLength - 1;
        start = i + 1;
    }
    visit(text.sliced(start), QByteArrayView());
}

TextModel readModel(const QByteArray& data)
{
    TextModel model;
    QByteArrayView body(data);
    if (body.startsWith(kByteOrderMark)) {
        model.byteOrderMark = true;
        body = body.sliced(kByteOrderMark.size());
    }
    forEachLine(body, [&model](QByteArrayView line, QByteArrayView ending) {
        model.lines.append(line.toByteArray());
        model.endings.append(ending.toByteArray());
        return true;
    });
    return model;
}

// Decodes one line as if the whole text had been decoded at once: only the start of the text loses
// a byte-order mark, later lines keep one as a character.
QString decodeLine(const QByteArray& line, bool firstLine)
{
    if (firstLine)
        return QString::fromUtf8(line);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(line);
}

// A translation never adds lines.
QString singleLine(QString translation)
{
    translation.replace(QLatin1Char('\n'), QLatin1Char(' '));
    translation.remove(QLatin1Char('\r'));
    return translation;
}

QByteArray translatedLine(const QString& line, const QString& trimmed, const QString& translation)
{
    const qsizetype start = line.indexOf(trimmed);
    const QString leading = line.left(start);
    const QString trailing = line.mid(start + trimmed.size());
    return (leading + singleLine(translation) + trailing).toUtf8();
}

} // namespace

QString TextHandler::id() const
{
    return QStringLiteral("txt");
}

QString TextHandler::displayName() const
{
    return QStringLiteral("Plain text");
}

QStringList TextHandler::extensions() const
{
    return {QStringLiteral("txt")};
}

bool TextHandler::process(const QByteArray& data, QList<Segment>* segments, const QStringList* translations,
                          QByteArray* out, QString*) const
{
    TextModel model = readModel(data);
    qsizetype segmentIndex = 0;
    for (qsizetype i = 0; i < model.lines.size(); ++i) {
        const QString line = decodeLine(model.lines.at(i), i == 0);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (segments)
            segments->append({QStringLiteral("line %1").arg(i + 1), trimmed});
        if (translations && segmentIndex < translations->size() && !translations->at(segmentIndex).isEmpty())
            model.lines[i] = translatedLine(line, trimmed, translations->at(segmentIndex));
        ++segmentIndex;
    }
    if (!out)
        return true;
    out->clear();
    out->reserve(data.size());
    if (model.byteOrderMark)
        out->append(kByteOrderMark);
    for (qsizetype i = 0; i < model.lines.size(); ++i)
        out->append(model.lines.at(i) + model.endings.at(i));
    return true;
}

qsizetype TextHandler::firstNonUtf8Line(const QByteArray& data)
{
    // No line end byte can sit inside a UTF-8 sequence, so checking line by line is checking the
    // whole text. A byte-order mark is itself valid UTF-8.
    qsizetype number = 0;
    qsizetype found = 0;
    forEachLine(data, [&number, &found](QByteArrayView line, QByteArrayView) {
        ++number;
        if (line.isValidUtf8())
            return true;
        found = number;
        return false;
    });
    return found;
}

} // namespace Marlovex
