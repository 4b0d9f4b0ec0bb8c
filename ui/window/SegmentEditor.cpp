/*
 * Shows one segment for translation and turns the user's actions into signals and a changed flag.
 * setSegment or clear fills the fields with the loading flag raised, so that their text signals
 * don't count as edits. Typing, copying the source, taking a suggestion or calling setTargetText
 * sets dirty, and the owner reads the result through targetText. Nothing here resets dirty except
 * loading another segment or clearing.
 */
#include "SegmentEditor.h"
#include "ui_SegmentEditor.h"

#include "InlineTags.h"
#include "PlainText.h"

#include <QKeySequence>
#include <QListWidgetItem>
#include <QShortcut>
#include <QTextDocument>

namespace {

// The field's text exactly as typed or pasted. toPlainText() would turn no-break spaces into plain
// ones; only the document's own line separators (Return, Shift+Return) become line feeds.
QString textOf(const QPlainTextEdit* edit)
{
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

SegmentEditor::SegmentEditor(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui_SegmentEditor>())
{
    ui->setupUi(this);
    // setPlainText emits this signal too, so loading tells a programmatic fill from an edit. The
    // tag check runs in both cases.
    connect(ui->targetEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading)
            dirty = true;
        updateTagWarning();
    });
    connect(ui->confirmButton, &QPushButton::clicked, this, &SegmentEditor::confirmRequested);
    connect(ui->draftButton, &QPushButton::clicked, this, &SegmentEditor::draftRequested);
    connect(ui->historyButton, &QPushButton::clicked, this, &SegmentEditor::historyRequested);
    connect(ui->copyButton, &QPushButton::clicked, this, [this] {
        // Copies through textOf so that no-break spaces in the source survive.
        ui->targetEdit->setPlainText(textOf(ui->sourceEdit));
        dirty = true;
        focusTarget();
    });
    connect(ui->tmList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // The visible item text is shortened and has its whitespace collapsed; the full target is
        // kept under UserRole.
        ui->targetEdit->setPlainText(item->data(Qt::UserRole).toString());
        // The translator goes on typing after the suggestion, not in front of it.
        ui->targetEdit->moveCursor(QTextCursor::End);
        dirty = true;
        focusTarget();
    });
    // Return is the main key and Enter the one on the keypad; Qt treats them as different keys.
    for (const char* keys : {"Ctrl+Return", "Ctrl+Enter"}) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        // Fires while the focus is in this editor or one of its children, not elsewhere in the
        // window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &SegmentEditor::confirmRequested);
    }
    clear();
}

// Defined here because the unique_ptr needs the complete Ui_SegmentEditor to delete it, and the
// header only declares that type.
SegmentEditor::~SegmentEditor() = default;

void SegmentEditor::clear()
{
    loading = true;
    ui->sourceEdit->clear();
    ui->targetEdit->clear();
    loading = false;
    dirty = false;
    ui->tagWarningLabel->hide();
    ui->previousLabel->hide();
    ui->glossaryLabel->hide();
    ui->tmList->clear();
    // With no segment loaded the whole editor is disabled; setSegment enables it again if the
    // segment is editable.
    setEnabled(false);
}

void SegmentEditor::setSegment(const Marlovex::SegmentRow& row, const QList<Marlovex::TmMatch>& matches,
                               const QList<Marlovex::GlossaryEntry>& glossary, bool editable)
{
    loading = true;
    // The source goes in first, because filling the target triggers a tag check against it.
    ui->sourceEdit->setPlainText(row.source);
    ui->targetEdit->setPlainText(row.text);
    loading = false;
    dirty = false;
    // Source changes trigger no check of their own, so the warning is brought up to date
    // explicitly.
    updateTagWarning();

    if (!row.previousSource.isEmpty()) {
        // The label shows rich text, so the segment's own < and & must be escaped or they would be
        // read as markup.
        ui->previousLabel->setText(tr("<i>Source changed. Previous text:</i> %1").arg(row.previousSource.toHtmlEscaped()));
        ui->previousLabel->show();
    } else {
        ui->previousLabel->hide();
    }

    setGlossaryHits(glossary);
    setSuggestions(matches);
    setEnabled(editable);
}

void SegmentEditor::setGlossaryHits(const QList<Marlovex::GlossaryEntry>& glossary)
{
    if (glossary.isEmpty()) {
        ui->glossaryLabel->hide();
        return;
    }
    QStringList parts;
    // The two-argument arg() fills both places in one pass, so a term that contains "%2" is not
    // expanded again.
    for (const Marlovex::GlossaryEntry& entry : glossary)
        parts << QStringLiteral("<b>%1</b> → %2").arg(entry.term.toHtmlEscaped(), entry.translation.toHtmlEscaped());
    ui->glossaryLabel->setText(tr("Glossary: ") + parts.join(QStringLiteral(" &nbsp;|&nbsp; ")));
    ui->glossaryLabel->show();
}

void SegmentEditor::setSuggestions(const QList<Marlovex::TmMatch>& matches)
{
    ui->tmList->clear();
    for (const Marlovex::TmMatch& match : matches) {
        const QString text = QStringLiteral("%1%%2  %3  →  %4")
                                 .arg(int(match.score * 100))
                                 .arg(match.fromGlobal ? tr(" [global]") : QString())
                                 .arg(match.source.simplified().left(60), match.target.simplified());
        auto* item = new QListWidgetItem(text, ui->tmList);
        item->setData(Qt::UserRole, match.target);
        item->setToolTip(plainToolTip(tr("Source: %1\nTarget: %2").arg(match.source, match.target)));
    }
}

QString SegmentEditor::targetText() const
{
    return textOf(ui->targetEdit);
}

void SegmentEditor::setTargetText(const QString& text)
{
    ui->targetEdit->setPlainText(text);
    // Unlike setSegment, this counts as a change that still has to be stored.
    dirty = true;
}

void SegmentEditor::focusTarget()
{
    ui->targetEdit->setFocus();
}

void SegmentEditor::updateTagWarning()
{
    const QString target = textOf(ui->targetEdit);
    // An empty target gives no warning: it is not translated yet, so its missing tags say nothing.
    ui->tagWarningLabel->setVisible(!target.isEmpty()
                                    && !Marlovex::InlineTags::consistent(textOf(ui->sourceEdit), target));
}
