// NOTEPAD.EXE: the platform's text editor, as the technician program uses
// it. "NOTEPAD.EXE path" shows the file in an editor window that can save
// it; "NOTEPAD.EXE /p path" prints the file on the printer of platform.conf
// (a PDF file in the prefix until a printer is named) and exits at once;
// when nothing was printed it says why in a box and exits with 1.
// The path may hold blanks, runs of them too, and come unquoted: it is the
// rest of the command line as the starting program wrote it.
//
// For documentation pictures, QVR_SCREENSHOT="<file.png>" saves a picture
// of the window once it is drawn and closes it. Tests answer the boxes
// with QVR_MESSAGE_BOX_ANSWERS (see platform/qt/messageBoxAnswers.h).
#include "platform/process.h"
#include "platform/qt/messageBoxAnswers.h"
#include "platform/qt/qtMessageBox.h"
#include "platform/qt/screenshot.h"
#include "standins/notepad/notepadArgs.h"
#include "standins/notepad/notepadBox.h"
#include "standins/notepad/notepadWindow.h"
#include "standins/notepad/textPrint.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    initProcessCommandLine(argc, argv);
    const notepadArgs_t options = parseNotepadCommandLine(processCommandLine());
    if (options.print) {
        // Printing shows no window, only the box of a print that failed:
        // without a display it needs none, and a display that cannot be
        // reached must not keep the document from being printed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
            const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
            qputenv("QT_QPA_PLATFORM", wayland ? "wayland;xcb;offscreen" : x11 ? "xcb;offscreen" : "offscreen");
        }
        // A file-size limit fails the write as a full disk does, rather
        // than end the program with half a file left behind.
        std::signal(SIGXFSZ, SIG_IGN);
        QApplication application(argc, argv);
        std::setlocale(LC_ALL, "C");
        // A box nobody can see would keep the program waiting for ever:
        // off screen, the platform's box is one line on standard error.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            installQtMessageBoxHook();
        if (!installMessageBoxAnswersFromEnvironment())
            return 2;
        std::wstring failure;
        if (printTextFile(options.path, failure))
            return 0;
        showNotepadBox(failure, MB_ICONERROR);
        return 1;
    }
    QApplication application(argc, argv);
    std::setlocale(LC_ALL, "C");
    installQtMessageBoxHook();
    if (!installMessageBoxAnswersFromEnvironment())
        return 2;
    notepadWindow_t window(options.path);
    window.show();
    if (const char* picture = std::getenv("QVR_SCREENSHOT"); picture != nullptr && *picture != '\0')
        QTimer::singleShot(500, &window, [&window, path = std::string(picture)] {
            saveScreenshot(&window, path);
            window.close();
        });
    return application.exec();
}
