#pragma once

#include "Project.h"

#include <QWidget>

#include <memory>

class Ui_SegmentEditor;

// Edits the current segment's target text; stores nothing itself but tells the window what
// the translator asked for and whether the text changed since it was loaded.
class SegmentEditor : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentEditor(QWidget* parent = nullptr);
    ~SegmentEditor() override;

    void clear();
    void setSegment(const Marlovex::SegmentRow& row, const QList<Marlovex::TmMatch>& matches,
                    const QList<Marlovex::GlossaryEntry>& glossary, bool editable);
    // Replaces the memory suggestions only; the texts and the changed flag stay.
    void setSuggestions(const QList<Marlovex::TmMatch>& matches);
    void setGlossaryHits(const QList<Marlovex::GlossaryEntry>& glossary);
    QString targetText() const;
    void setTargetText(const QString& text);
    void focusTarget();
    void updateTagWarning();

    bool dirty = false;

signals:
    void confirmRequested();
    void draftRequested();
    void historyRequested();

private:
    std::unique_ptr<Ui_SegmentEditor> ui;
    bool loading = false;
};
