#pragma once

#include <QColor>
#include <QString>

// Display label of a translation status (context "Status"); empty outside 0..4.
QString statusLabel(int status);

// Translucent background of a status; an invalid colour for untranslated and unknown values.
QColor statusColor(int status);
