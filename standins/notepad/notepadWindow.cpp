/*
 * Builds the editor window, loads the file into it and writes it back. load keeps the file's
 * encoding and trailing bytes, and stores each line's break as the user state of the block that
 * break ends. editedFile reads these back, so a save writes the breaks the file came with. The
 * title shows a star while the document is modified. Saving clears that flag, and closing with
 * unsaved changes asks whether to save.
 */
#include "standins/notepad/notepadWindow.h"

#include "machine/fileUtils.h"
#include "platform/files.h"
#include "platform/lastError.h"
#include "platform/qt/fileDialogHook.h"
#include "standins/notepad/notepadBox.h"
#include "standins/notepad/textFile.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace {

// A block's user state is the line break that ends it in the file; a block
// the user made has none (-1).
int blockState(lineEnd_e end)
{
    // crLf_e, cr_e and lf_e become 0, 1 and 2, a range that editedFile tests.
    return static_cast<int>(end);
}

}  // namespace

notepadWindow_t::notepadWindow_t(const std::wstring& path, QWidget* parent)
    : QMainWindow(parent), editor_(new QPlainTextEdit(this)), path_(path)
{
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    setCentralWidget(editor_);
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Save"), QKeySequence::Save, this, [this] { save(); });
    file->addAction(tr("Save &As..."), QKeySequence::SaveAs, this, [this] { saveAs(); });
    file->addSeparator();
    file->addAction(tr("E&xit"), this, &QWidget::close);

    load();
    // setPlainText marks the document modified; clearing the flag here keeps a freshly opened file
    // from asking to be saved.
    editor_->document()->setModified(false);
    connect(editor_->document(), &QTextDocument::modificationChanged, this, [this] { showTitle(); });
    showTitle();
    resize(760, 520);
}

void notepadWindow_t::load()
{
    // No path: an empty, untitled editor.
    if (path_.empty())
        return;
    const std::optional<decodedText_t> loaded = readTextFile(path_);
    if (!loaded) {
        const DWORD error = getLastError();
        // A missing file keeps its path, so the first save creates it.
        if (isMissingFileError(error))
            return;
        showNotepadBox(withErrorText(L"Cannot open " + path_ + L".", error), MB_ICONEXCLAMATION);
        // With the path cleared, Save asks for a name rather than replacing the file that could
        // not be read.
        path_.clear();
        return;
    }
    encoding_ = loaded->encoding;
    trailingBytes_ = loaded->trailingBytes;
    // Lines the user adds take the file's first break; a file with no break keeps CR LF.
    if (!loaded->lineEnds.empty())
        newLineEnd_ = loaded->lineEnds.front();
    editor_->setPlainText(QString::fromStdWString(loaded->text));
    QTextBlock block = editor_->document()->firstBlock();
    // setPlainText makes one block per '\n' plus one, so each break marks the block it ends. For
    // example, "a\nb" gives two blocks and one entry in lineEnds.
    for (const lineEnd_e end : loaded->lineEnds) {
        block.setUserState(blockState(end));
        block = block.next();
    }
}

decodedText_t notepadWindow_t::editedFile() const
{
    decodedText_t file;
    file.encoding = encoding_;
    file.trailingBytes = trailingBytes_;
    // The blocks' own text: the document's plain text turns no-break spaces
    // into spaces.
    for (QTextBlock block = editor_->document()->firstBlock(); block.isValid(); block = block.next()) {
        file.text += block.text().toStdWString();
        // The last block ends the file, so it gets neither a '\n' nor an entry in lineEnds.
        if (!block.next().isValid())
            break;
        file.text += L'\n';
        const int state = block.userState();
        // A state outside 0 to 2, such as -1 for a block with none, takes newLineEnd_.
        file.lineEnds.push_back(state >= blockState(lineEnd_e::crLf_e) && state <= blockState(lineEnd_e::lf_e)
                                    ? static_cast<lineEnd_e>(state)
                                    : newLineEnd_);
    }
    return file;
}

void notepadWindow_t::showTitle()
{
    const std::wstring name = path_.empty() ? L"Untitled" : getFileName(path_);
    setWindowTitle(QString::fromStdWString((editor_->document()->isModified() ? L"*" : L"") + name + L" - Notepad"));
}

bool notepadWindow_t::save()
{
    // With no path yet, Save behaves as Save As.
    return path_.empty() ? saveAs() : saveTo(path_);
}

bool notepadWindow_t::saveAs()
{
    fileDialogRequest_t request;
    request.kind = fileDialogRequest_t::save_e;
    request.parent = this;
    request.filter = L"Text Documents (*.txt)|*.txt|All Files (*.*)|*.*||";
    request.defaultSuffix = L"txt";
    request.overwritePrompt = true;
    const std::optional<std::wstring> chosen = runFileDialog(request);
    // A cancelled dialog returns false and writes nothing.
    return chosen && saveTo(*chosen);
}

bool notepadWindow_t::saveTo(const std::wstring& path)
{
    // The replacement refuses a read-only file too; asked first, the box
    // can say why.
    const DWORD attributes = getFileAttributes(path);
    // A file that is not there gives INVALID_FILE_ATTRIBUTES and goes on to be created.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        showNotepadBox(withErrorText(L"Cannot save " + path + L".", ERROR_ACCESS_DENIED), MB_ICONEXCLAMATION);
        return false;
    }
    if (!writeTextFile(path, editedFile())) {
        showNotepadBox(L"Cannot save " + path + L".", MB_ICONEXCLAMATION);
        return false;
    }
    // The path changes only after a successful write, so a Save As that failed leaves the window
    // on its old file.
    path_ = path;
    editor_->document()->setModified(false);
    // If the document was not modified, clearing the flag emits no signal, yet the title must
    // still show a new name after Save As.
    showTitle();
    return true;
}

void notepadWindow_t::closeEvent(QCloseEvent* event)
{
    if (!editor_->document()->isModified()) {
        event->accept();
        return;
    }
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Notepad"),
        QString::fromStdWString(L"Do you want to save changes to " +
                                (path_.empty() ? std::wstring(L"Untitled") : path_) + L"?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // Cancel, a dismissed question or a failed save keep the window open, so the changes are not
    // lost.
    if (answer == QMessageBox::Discard || (answer == QMessageBox::Save && save()))
        event->accept();
    else
        event->ignore();
}
