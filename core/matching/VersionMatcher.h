#pragma once

#include "FormatHandler.h"
#include "SegmentChange.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Marlovex {

// One segment of the latest stored version, as an import reads it.
struct StoredSegment
{
    qint64 id = -1;
    QString location;
    QString source;
    // SHA-1 of the source's UTF-8, the 20 bytes themselves: a hexadecimal QString would take more
    // than twice the memory, per segment of both versions.
    QByteArray hash;
};

// The predecessor of one new segment: an index into the old segments, -1 for none.
struct SegmentMatch
{
    int oldIndex = -1;
    int change = SegmentChange::New;
};

// Pairs every new segment with at most one old segment: same text at the same place, then same
// text anywhere, then similar text at the same place. *used gets one flag per old segment.
QList<SegmentMatch> matchSegments(const QList<StoredSegment>& oldSegments, const QList<Segment>& newSegments,
                                  const QList<QByteArray>& newHashes, QList<char>* used);

} // namespace Marlovex

// Lists of them grow by realloc, in place, not by copying every element while both copies live.
Q_DECLARE_TYPEINFO(Marlovex::StoredSegment, Q_RELOCATABLE_TYPE);
