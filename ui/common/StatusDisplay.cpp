/*
 * Maps the status numbers 0 to 4 to a translated label and a faint background tint; neither
 * function keeps state.
 */
#include "StatusDisplay.h"

#include <QCoreApplication>

QString statusLabel(int status)
{
    switch (status) {
    case 0: return QCoreApplication::translate("Status", "Untranslated");
    case 1: return QCoreApplication::translate("Status", "Draft");
    case 2: return QCoreApplication::translate("Status", "Needs review");
    case 3: return QCoreApplication::translate("Status", "Confirmed");
    case 4: return QCoreApplication::translate("Status", "Not translatable");
    default: return QString();
    }
}

QColor statusColor(int status)
{
    // The fourth number is the alpha out of 255: 60 is about a quarter opaque, so text stays
    // readable.
    switch (status) {
    case 1: return QColor(255, 200, 0, 60);
    case 2: return QColor(255, 120, 0, 80);
    case 3: return QColor(60, 179, 113, 60);
    case 4: return QColor(128, 128, 128, 55);
    default: return QColor();
    }
}
