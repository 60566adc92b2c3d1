// Notepad's window: one plain-text file in an editor that can save it. A
// file that is not there shows an empty editor under its name; saving then
// creates it. A file that is there but cannot be read is refused with a
// box, and the window starts untitled, so that no save replaces it. What
// the editor does not show of the file (each line's own line break, a
// no-break space, the odd last byte of a UTF-16 file) is written back as
// it came.
#pragma once
#include "standins/notepad/textFileCodec.h"

#include <QMainWindow>
#include <string>

class QPlainTextEdit;

class notepadWindow_t : public QMainWindow {
    Q_OBJECT
public:
    explicit notepadWindow_t(const std::wstring& path, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return editor_; }
    const std::wstring& path() const { return path_; }
    // Writes the editor's text to the path (asks for one when there is
    // none); false, after telling the user, when it cannot be written. A
    // read-only file is not written: "Save As" saves under another name.
    bool save();
    // Asks for a path, then writes there as save does.
    bool saveAs();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    bool saveTo(const std::wstring& path);
    // The file as the editor holds it now, with the line breaks it came with.
    decodedText_t editedFile() const;
    void showTitle();

    QPlainTextEdit* editor_;
    std::wstring path_;
    textEncoding_e encoding_ = textEncoding_e::ansi_e;
    lineEnd_e newLineEnd_ = lineEnd_e::crLf_e;
    std::string trailingBytes_;
};
