// The technician program's main window (dialog 102). It owns the one client
// device and publishes it as the process's current device, connects it to
// the machines server, receives the device's notifications and hands each
// to what shows it, holds the tabs with the pages, the communication
// indicator, the temperature box and the "Open Door" mode box, starts the
// USB driver program and further instances for the server's other
// machines, and runs the close sequence that takes the machine out of Open
// Door mode before the program ends. Without Open Door mode, the close waits
// ("Waiting for the Machine...") for the machine commands still queued (a
// procedure's clean-up and its 132) while the machine answers; a second
// close request ends it at once.
#pragma once
#include "platform/qt/qtWindow.h"
#include "technician/errorReportTracker.h"
#include "technician/mainDlgTemplate.h"

#include <QBrush>
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class installationDlg_t;
class logDlg_t;
class operationsDlg_t;
class qvrClientDev_t;
class queueDrain_t;
class sharedLock_t;

class mainDlg_t : public qtWindow_t<QDialog> {
    Q_OBJECT
public:
    static constexpr int tabCount = 4;
    static constexpr int troubleshootingTab = 2;
    static constexpr int logsTab = 3;
    static constexpr int refreshTimerId = 1;
    static constexpr int refreshTimerMs = 10000;
    // Without an acknowledgement the close ends at the first timer tick
    // after this long.
    static constexpr std::uint32_t closeFallbackMs = 20000;
    // Longest wait at the end for what is queued for the machine (the
    // clean-up of a procedure closed with the window, its 132) to go out.
    static constexpr std::uint32_t closeFlushMs = 5000;
    // The close waits for the machine commands still queued while the
    // machine answers: it ends once the server has sent nothing this long
    // (the reply time-out of a machine outside the procedure state), and
    // after the procedure state's reply time-out in all.
    static constexpr std::uint32_t closeSilenceMs = 5000;
    static constexpr std::uint32_t closeWaitLimitMs = 60000;
    static constexpr int closeWaitCheckMs = 50;
    static constexpr int serverPort = 8722;

    // Builds the window's controls and the client device (published as the
    // current device); nothing connects before onInitDialog.
    explicit mainDlg_t(bool iFlag, QWidget* parent = nullptr);
    // Runs the destroy step when it has not run.
    ~mainDlg_t() override;

    // The window's initialisation: icon, indicator, tabs and pages, owner
    // window, connection, timer, the USB driver program and the title.
    bool onInitDialog();
    // onInitDialog, the modal loop, then the destroy step; the end code.
    int doModal();
    // The destroy step: the window leaves the window table (later and
    // queued notifications are dropped), the timer stops, the device thread
    // stops and the device is deleted, and the current device is cleared.
    void onDestroy();

    // --- handlers -----------------------------------------------------------
    void onDeviceNotify(WPARAM wParam, LPARAM lParam);
    void onTimer(int timerId);
    void onTabChanged(int index);
    void onOpenDoorModeClicked();
    // Esc, the close box: the close sequence.
    void onCancel();
    void refreshPages();
    void showOpenDoorMode();
    // Ends the modal loop with that code (once).
    void endDialog(int code);
    void reject() override;  // Esc: the close sequence
    void accept() override;  // Enter never closes the program

    // --- what the handlers keep (tests and the help lookup read it) -----------
    // The dialog id of the page on screen, for the help lookup.
    int currentHelpPageId() const;
    int currentTab() const { return currentTab_; }
    QWidget* page(int tabIndex) const;
    installationDlg_t* installationPage() const { return installation_; }
    int pageId(int tabIndex) const;
    operationsDlg_t* operationsPage() const { return operations_; }
    qvrClientDev_t* device() const { return device_; }
    const mainDlgControls_t& controls() const { return controls_; }
    logDlg_t* logsPage() const { return logs_; }
    // Bitmap [0] is resource 134, [1] resource 133.
    const QPixmap& indicatorBitmap(int index) const { return bitmaps_.at(static_cast<std::size_t>(index)); }
    int blinkIndex() const { return blinkIndex_; }
    const std::wstring& temperatureText() const { return temperatureText_; }
    bool isClosing() const { return closing_; }
    bool hasEnded() const { return ended_; }
    bool isTimerRunning() const { return qtTimerId_ != 0; }
    bool isDestroyed() const { return destroyed_; }

    // Where the device connects (tests use a server of their own): this
    // dialog's, or every dialog's made from now on ("" and 8722 restore the
    // machines server of this computer).
    void setServer(const std::wstring& host, int port);
    static void setDefaultServer(const std::wstring& host, int port);
    // How the dialogs made from now on make their device: a client device
    // over the given lock. Tests give one that records what it sends; an
    // empty function restores the plain client device.
    using deviceFactory_t = std::function<qvrClientDev_t*(sharedLock_t& lock)>;
    static void setDeviceFactory(deviceFactory_t factory);

protected:
    void onWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addTabPage(int index, const wchar_t* caption, int dialogId);
    void showPage(int index);

    void onConnectionStatus();        // 111
    void onCurrentMachineChanged();   // 151
    // Asks the machine for its parameters again on a link that is not the
    // one they were last asked on.
    void rereadParametersOnNewLink();
    void onParametersRead();          // 108
    void showTemperature();           // 143
    void startOtherMachineInstances();  // 131
    void onCloseAcknowledged();       // 141
    // Starts the close's wait for the machine commands still queued; false
    // when there is nothing to wait for.
    bool waitForMachineAtClose();
    void onCloseWaitCheck();
    void printErrorReport();          // 138

    bool iFlag_;
    int blinkIndex_ = 0;
    bool closing_ = false;
    std::uint32_t closeStart_ = 0;
    errorReportTracker_t errorReports_;
    bool titlePending_ = true;
    bool releasePending_ = false;
    // The parameters were asked of the machine (at its first connection),
    // on the link of this session (basicComm_t::linkSession; 0: the link was
    // down then). A later link asks again: a change still queued when the
    // old link went was dropped with its queue, and must not stay on the
    // page or in the file as if the machine held it.
    bool parametersAsked_ = false;
    std::uint64_t parametersSession_ = 0;
    bool otherInstancesPending_ = true;
    std::array<QPixmap, 2> bitmaps_;
    QBrush temperatureBrush_;
    std::array<QWidget*, tabCount> pages_{};
    installationDlg_t* installation_ = nullptr;
    std::array<int, tabCount> pageIds_{};
    logDlg_t* logs_ = nullptr;
    operationsDlg_t* operations_ = nullptr;
    int currentTab_ = 0;
    mainDlgControls_t controls_;
    std::wstring temperatureText_;
    QIcon icon_;

    qvrClientDev_t* device_ = nullptr;
    std::wstring host_;
    int port_ = serverPort;
    int qtTimerId_ = 0;
    int closeWaitTimerId_ = 0;
    std::unique_ptr<queueDrain_t> drain_;
    // The close gave up on the machine (it fell silent, or a second close
    // request came): the destroy step does not wait for it again.
    bool machineGivenUp_ = false;
    bool initialised_ = false;
    bool ended_ = false;
    bool destroyed_ = false;
};
