// The help window: one non-modal window per program that shows topics of
// the help file, following links and pictures inside the same file. Esc
// and Ctrl+W close it.
#pragma once
#include "technician/help/helpArchive.h"

#include <QTextBrowser>
#include <string>

enum class helpShown_e {
    shown_e,
    unreadable_e,  // the file is missing or is no archive
    damaged_e,     // the archive lacks both the topic and its index
};

class helpViewer_t : public QTextBrowser {
    Q_OBJECT
public:
    explicit helpViewer_t(QWidget* parent = nullptr);

    // Reads the help file, then shows the topic (or the archive's index when
    // the topic is missing). When it is not shown, the window is not shown
    // either: an empty help window tells nothing.
    helpShown_e showTopic(const std::wstring& helpFile, const std::wstring& topic);
    const std::wstring& currentTopic() const { return topic_; }

    // The program's viewer, made on first use, owned by the parent given then.
    static helpViewer_t* instance(QWidget* parent);

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    // Esc and Ctrl+W close the window; the window it was opened from has
    // the keyboard again.
    void keyPressEvent(QKeyEvent* event) override;
    // Every way to a topic (a link, back and forward) comes here: a topic
    // the file lacks shows the index instead of an empty window, and the
    // title follows the topic shown.
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

private:
    helpArchive_t archive_;
    std::wstring topic_;
};
