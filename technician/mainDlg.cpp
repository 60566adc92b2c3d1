/*
 * Runs the technician's main window: it builds the tabbed pages, owns the client device from
 * construction to onDestroy, and passes the device's notifications on to the pages. Each status
 * notification blinks the indicator and drives the error-report tracker. After a machine change,
 * the first status also renames the window and sends the commands the machine's state calls for.
 * Closing goes in steps: Open Door mode is switched off and its status reply awaited, or the
 * device queue is drained while the window stays open, and then endDialog ends the dialog once.
 * onDestroy finally stops and deletes the device.
 */
#include "technician/mainDlg.h"

#include "link/currentClientDevice.h"
#include "link/qvrClientDev.h"
#include "link/queueDrain.h"
#include "machine/globalNames.h"
#include "machine/machineParam.h"
#include "machine/messageBox.h"
#include "machine/parameterChangeRefused.h"
#include "machine/programUtils.h"
#include "machine/qt/dialogFunctions.h"
#include "machine/wstr.h"
#include "platform/process.h"
#include "platform/qt/colorref.h"
#include "platform/qt/dlgItem.h"
#include "platform/ticks.h"
#include "procedures/batches/baseStaticBatch.h"
#include "technician/controls/heldCheckBox.h"
#include "technician/controls/sensorCtrl.h"
#include "technician/controls/tabCtrl.h"
#include "technician/controls/transparentBitmap.h"
#include "technician/help/helpTopics.h"
#include "technician/otherMachineInstances.h"
#include "technician/pageAccessibleNames.h"
#include "technician/pageButtons.h"
#include "technician/pageIds.h"
#include "technician/pages/buildDlg.h"
#include "technician/pages/calibrateDlg.h"
#include "technician/pages/installationDlg.h"
#include "technician/pages/logDlg.h"
#include "technician/pages/operationsDlg.h"
#include "technician/printErrorsFlag.h"
#include "technician/reports/errorReport.h"
#include "technician/resourceImages.h"
#include "technician/tovrikApp.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimerEvent>

namespace {

constexpr COLORREF temperatureColour = 0xe0ffff;  // light yellow
constexpr int machineFlagsIndex = 120;
constexpr std::int32_t openDoorBits = 0x1 | 0x4;  // bits 0 and 2 of "Machine Flags"

// Notification codes the main dialog handles.
enum notifyCode_e : int {
    newLog_e = 101,
    parameterBlock_e = 104,
    parametersRead_e = 108,
    status_e = 111,
    modelRefused_e = 116,
    linkLost_e = 119,
    layerRecord_e = 124,
    greetingAccepted_e = 131,
    errorHistory_e = 138,
    statusReply_e = 141,
    machineInfo_e = 143,
    machineChanged_e = 151,
};

// A function-local static, so setDeviceFactory can be called before the first dialog is built.
// When it is empty, the constructor makes a plain qvrClientDev_t.
mainDlg_t::deviceFactory_t& deviceFactory()
{
    static mainDlg_t::deviceFactory_t factory;
    return factory;
}

// Set by setDefaultServer. Each dialog copies it once in its constructor, so a later change
// reaches only dialogs made after it.
struct serverAddress_t {
    std::wstring host;
    int port = mainDlg_t::serverPort;
};

serverAddress_t& defaultServer()
{
    static serverAddress_t server;
    return server;
}

// Looked up by index and name on every use, and null when the parameter list lacks it. Each caller
// then skips its Open Door step.
const machineParam_t* machineFlagsParam()
{
    return findParameter(machineFlagsIndex, L"Machine Flags");
}

}  // namespace

// Host and port are copied from the default server here, so a setServer call must come before
// onInitDialog for its values to be used by connect.
mainDlg_t::mainDlg_t(bool iFlag, QWidget* parent)
    : qtWindow_t<QDialog>(parent), iFlag_(iFlag), temperatureBrush_(colorrefToColor(temperatureColour)),
      host_(defaultServer().host), port_(defaultServer().port)
{
    controls_ = buildMainDlgTemplate(this);
    connect(controls_.tabs, &tabCtrl_t::selectionChanged, this, &mainDlg_t::onTabChanged);
    connect(controls_.openDoorMode, &QCheckBox::clicked, this, &mainDlg_t::onOpenDoorModeClicked);
    // F1: the topic of the page on screen.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] { tovrikApp().winHelp(); });

    // The device takes its own copy of the lock; this one goes with the constructor.
    sharedLock_t lock;
    // A factory, when one is installed, builds the device with the lock. The device is then made
    // the current client device, which onDeviceNotify checks every notification against.
    device_ = deviceFactory() ? deviceFactory()(lock) : new qvrClientDev_t(0, lock);
    setCurrentClientDevice(device_);
}

void mainDlg_t::setDeviceFactory(deviceFactory_t factory)
{
    deviceFactory() = std::move(factory);
}

mainDlg_t::~mainDlg_t()
{
    onDestroy();
    if (tovrikApp().mainDialog() == this)
        tovrikApp().setMainDialog(nullptr);
}

void mainDlg_t::setServer(const std::wstring& host, int port)
{
    host_ = host;
    port_ = port;
}

void mainDlg_t::setDefaultServer(const std::wstring& host, int port)
{
    defaultServer() = serverAddress_t{host, port};
}

// Later calls return at once, because doModal calls this again even if a caller already did. The
// owner window is set under the device's lock before connect, so the device has a window for its
// notifications.
bool mainDlg_t::onInitDialog()
{
    if (initialised_)
        return true;
    initialised_ = true;
    tovrikApp().makeBoldFont(controls_.communicationLabel);

    icon_ = loadIconResource(128);
    setWindowIcon(icon_);
    // The indicator alternates between these two bitmaps, as blinkIndex_ flips 0, 1, 0 with each
    // status.
    bitmaps_[0] = loadBitmapResource(134);
    bitmaps_[1] = loadBitmapResource(133);
    controls_.indicator->setBitmap(bitmaps_[0]);
    ctlColorBrush(controls_.temperature, temperatureBrush_);

    addTabPage(0, L"Software && Parameters", pageId::softwareAndParameters);
    addTabPage(1, L"Operations", pageId::operations);
    // Troubleshooting gets a tab but no page (its id is 0). Selecting it opens a help topic and
    // returns to the previous tab; see onTabChanged.
    addTabPage(2, L"Troubleshooting", 0);
    addTabPage(3, L"Printer Logs", pageId::printerLogs);
    controls_.tabs->setCurrentIndexQuietly(0);
    showPage(0);

    if (device_ != nullptr) {
        {
            lockGuard_t guard(device_->getLock());
            device_->setOwnerWindow(hwnd());
        }
        device_->connect(host_, tovrikApp().machineNumber(), true, port_);
    }
    qtTimerId_ = startTimer(refreshTimerMs);
    // The USB driver program; that it did not start is not reported.
    runProgram(getSlicerFolder() + L"/Wendaro.EXE", L"", true);
    setWindowTitle(QString::fromStdWString(tovrikApp().edition()));
    return true;
}

// exec is skipped when the dialog already ended during onInitDialog. onDestroy runs in either case
// before the result is returned.
int mainDlg_t::doModal()
{
    onInitDialog();
    if (!ended_)
        exec();
    onDestroy();
    return result();
}

// Runs once, whether reached from doModal or from the destructor. The order is the window table,
// then the timers, the drain, and last the device.
void mainDlg_t::onDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    // First out of the window table: nothing posted from now on, nor what
    // still waits in the event queue, reaches a handler.
    destroyWindow();
    if (qtTimerId_ != 0) {
        killTimer(qtTimerId_);
        qtTimerId_ = 0;
    }
    if (closeWaitTimerId_ != 0) {
        killTimer(closeWaitTimerId_);
        closeWaitTimerId_ = 0;
    }
    drain_.reset();
    if (device_ != nullptr) {
        // Stopping empties the queue unsent: a procedure closed with the
        // window would leave the machine in state 5, a tool taken. A
        // machine the close already gave up on is not waited for again.
        if (!machineGivenUp_)
            device_->flushQueue(closeFlushMs);
        device_->stop();
        // Cleared before the deletion, so that no thread finds a pointer to
        // a device being deleted.
        if (getCurrentClientDevice() == device_)
            setCurrentClientDevice(nullptr);
        // The dialog owns the device: it is deleted here and nowhere else in this file.
        delete device_;
        device_ = nullptr;
    }
}

// The caption is inserted for any index, but pages_ and pageIds_ are written only for 0 to
// tabCount-1, so an out-of-range index gives a tab with no page.
void mainDlg_t::addTabPage(int index, const wchar_t* caption, int dialogId)
{
    controls_.tabs->insertItem(index, QString::fromWCharArray(caption));
    if (index < 0 || index >= tabCount)
        return;
    if (dialogId == 0) {
        pages_[index] = nullptr;
        pageIds_[index] = 0;
        return;
    }
    QWidget* page = nullptr;
    // Each known id fills its typed pointer (installation_, operations_ or logs_), which the
    // notification handlers test for null. Any other id gets a blank widget.
    if (dialogId == pageId::softwareAndParameters) {
        page = installation_ = new installationDlg_t(controls_.tabs);
    } else if (dialogId == pageId::operations) {
        operations_ = new operationsDlg_t(controls_.tabs);
        operations_->onInitDialog();
        page = operations_;
    } else if (dialogId == pageId::printerLogs) {
        page = logs_ = new logDlg_t(controls_.tabs);
    } else {
        page = new QWidget(controls_.tabs);
    }
    // The layer-length edit climbs its parents to the first widget with a non-zero dialog id, so
    // this id is what makes the widget its page.
    setDialogId(page, dialogId);
    makePageButtonsPlain(page);
    nameValuesAfterCaptions(page);
    page->setFixedSize(mainDlgLayout::pageWidth, mainDlgLayout::pageHeight);
    page->move(mainDlgLayout::pageLeft, mainDlgLayout::pageTop);
    page->hide();
    pages_[index] = page;
    pageIds_[index] = dialogId;
}

void mainDlg_t::showPage(int index)
{
    for (int i = 0; i < tabCount; ++i) {
        if (pages_[i] != nullptr)
            pages_[i]->setVisible(i == index);
    }
}

QWidget* mainDlg_t::page(int tabIndex) const
{
    return tabIndex >= 0 && tabIndex < tabCount ? pages_[tabIndex] : nullptr;
}

int mainDlg_t::pageId(int tabIndex) const
{
    return tabIndex >= 0 && tabIndex < tabCount ? pageIds_[tabIndex] : 0;
}

// On every other tab this gives the tab's own id, or 0 when currentTab_ is out of range.
int mainDlg_t::currentHelpPageId() const
{
    // On the Operations page, the inner page on screen.
    if (operations_ != nullptr && page(currentTab_) == operations_)
        return operations_->currentPageId();
    return pageId(currentTab_);
}

// --- notifications ------------------------------------------------------------

void mainDlg_t::onWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (message == basicComm_t::notifyMessageNumber)
        onDeviceNotify(wParam, lParam);
}

void mainDlg_t::onDeviceNotify(WPARAM wParam, LPARAM lParam)
{
    // Only notifications of this dialog's own device, while it is the
    // current one; a stale one (its device gone) is dropped.
    if (device_ == nullptr || getCurrentClientDevice() != device_ ||
        reinterpret_cast<basicComm_t*>(lParam) != static_cast<basicComm_t*>(device_))
        return;
    // Only the low 16 bits carry the code. A code not listed here falls to default and is ignored.
    switch (static_cast<int>(wParam & 0xFFFF)) {
    case newLog_e:
        if (logs_ != nullptr)
            logs_->onNewLog();
        break;
    case parameterBlock_e:
        if (installation_ != nullptr)
            installation_->fillParameterList();
        tovrikApp().refreshMainWindow();
        break;
    case parametersRead_e:
        onParametersRead();
        break;
    case status_e:
        onConnectionStatus();
        break;
    case modelRefused_e:
        buildDlg_t::onModelRefused();
        break;
    case linkLost_e:
        // No status comes after a lost link: the lamps go back to their
        // default colours now rather than keep the last machine state.
        sensorCtrl_t::invalidateAll();
        break;
    case layerRecord_e:
        if (operations_ != nullptr)
            operations_->onNewLayerRecord();
        if (logs_ != nullptr)
            logs_->onNewLayerRecord();
        break;
    case greetingAccepted_e:
        startOtherMachineInstances();
        break;
    case errorHistory_e:
        printErrorReport();
        break;
    case statusReply_e:
        onCloseAcknowledged();
        break;
    case machineInfo_e:
        showTemperature();
        break;
    case machineChanged_e:
        onCurrentMachineChanged();
        break;
    case qvrCommDev_t::settingsWriteFailedCode:
        device_->sayReportedSettingsWriteFailure();
        break;
    default:
        break;
    }
}

// Called for every status notification. The tracker sees each status, but the error history is
// requested only when the tracker has an owed report and no request in flight.
void mainDlg_t::onConnectionStatus()
{
    blinkIndex_ = 1 - blinkIndex_;
    controls_.indicator->setBitmap(bitmaps_[static_cast<std::size_t>(blinkIndex_)]);
    if (installation_ != nullptr)
        installation_->showMachineID();

    if (operations_ != nullptr)
        operations_->onStatus();
    device_->requestLayerRecords(10);
    rereadParametersOnNewLink();

    const machineStatus_t status = device_->getStatus();
    const bool building = status.hasFlag(machineStatus_t::flagBuilding);
    if (errorReports_.onStatus(status.machineID(), status.errorNumber(), building))
        device_->requestErrorHistory();

    const std::int32_t state = device_->getMachineState();
    // After a machine change, the first status renames the window and acts on the machine's state.
    // States 5 and 7 get command 4 at once. State 6 gets 132, and releasePending_ then waits: a
    // later 7 sends 4, a 6 keeps waiting, and any other state gives up.
    if (titlePending_) {
        titlePending_ = false;
        setWindowTitle(QString::fromStdWString(device_->getMachineName() + L" - " + tovrikApp().edition()));
        if (state == 5 || state == 7) {
            device_->sendCommand(4);
        } else if (state == 6) {
            device_->sendCommand(132);
            releasePending_ = true;
        }
    } else if (releasePending_) {
        if (state == 7) {
            device_->sendCommand(4);
            releasePending_ = false;
        } else if (state != 6) {
            releasePending_ = false;
        }
    }
}

void mainDlg_t::onCurrentMachineChanged()
{
    // The error reports go by what the statuses show: a new name alone
    // does not make the error that stands a new one.
    titlePending_ = true;
    releasePending_ = false;
    if (installation_ != nullptr)
        installation_->fillParameterList();
    if (logs_ != nullptr)
        logs_->reloadView();
    if (operations_ != nullptr && operations_->buildPage() != nullptr)
        operations_->buildPage()->resetStatistics();
    refreshPages();
    // parametersAsked_ lets rereadParametersOnNewLink ask again from chunk 0 when a later status
    // shows a new link session.
    parametersAsked_ = true;
    parametersSession_ = device_->linkSession();
    device_->requestParameterChunk(0);
}

// A session of 0, or the session already read, asks for nothing. Before the first machine change,
// nothing is asked at all.
void mainDlg_t::rereadParametersOnNewLink()
{
    const std::uint64_t session = device_->linkSession();
    if (!parametersAsked_ || session == 0 || session == parametersSession_)
        return;
    parametersSession_ = session;
    device_->requestParameterChunk(0);
}

void mainDlg_t::printErrorReport()
{
    // A reply without a record leaves nothing to take, rather than the
    // record of an earlier error.
    const std::optional<errorHistory_t> record = device_->takeErrorHistory();
    const std::optional<errorReportTracker_t::occurrence_t> occurrence = errorReports_.onReply(record);
    // Only an error met while building is worth paper, and only when the
    // technician asked for it on the logs page.
    if (!occurrence || !occurrence->building || !printErrorsAutomatically())
        return;
    errorReportTexts_t texts;
    // record is set here, because onReply returns an occurrence only when a record came with the
    // reply.
    texts.errorText = device_->getMessageText(record->messageCode);
    // An error number the device has no text for prints nothing, yet its report still counts as
    // filled.
    if (texts.errorText == L"Unknown")
        return;
    texts.machineNumber = occurrence->machineID;
    texts.description = record->description;
    texts.modelName = record->modelName();
    texts.layerNumber = record->layerNumber;
    printErrorDetails(texts);
}

void mainDlg_t::onParametersRead()
{
    device_->storeMachineParameters(nullptr);
    // The opened-parameters file has just been rewritten from the machine.
    if (installation_ != nullptr)
        installation_->fillParameterList();
    tovrikApp().refreshMainWindow();
}

void mainDlg_t::showTemperature()
{
    const machineInfo_t info = device_->getMachineInfo();
    const int temperature = info.temperature();
    if (temperature == 255)
        temperatureText_ = L"N/A";
    else
        temperatureText_ = wstr_t() << temperature << L"\u00b0";
    controls_.temperature->setText(QString::fromStdWString(temperatureText_));
    if (installation_ != nullptr)
        installation_->showVersions();
    if (operations_ != nullptr)
        operations_->onMachineInfo();
}

// Acts only on the first accepted greeting, and only in the instance whose machine number is 0. It
// starts one copy of this program per planned machine, with the machine ID as argument, preceded
// by /I when this instance has iFlag_.
void mainDlg_t::startOtherMachineInstances()
{
    if (!otherInstancesPending_)
        return;
    otherInstancesPending_ = false;
    if (tovrikApp().machineNumber() != 0)
        return;
    const otherInstancesPlan_t plan = planOtherInstances(device_->getServerMachines());
    std::wstring program;
    splitCommandLine(processCommandLine(), &program);
    for (const std::int32_t machineID : plan.machineIDs) {
        wstr_t arguments;
        if (iFlag_)
            arguments << L"/I ";
        arguments << machineID;
        runProgram(program, arguments, true);
    }
    if (plan.leftOut > 0)
        messageBox(machinesLeftOutText(plan.leftOut), MB_OK | MB_ICONEXCLAMATION);
}

// The same reply serves two waiters. A close in progress, after command 19 from onCancel, ends the
// dialog; otherwise the reply signals the running procedure.
void mainDlg_t::onCloseAcknowledged()
{
    if (closing_) {
        endDialog(IDCANCEL);
        return;
    }
    // The running procedure's second event: the trim calibration waits for
    // this reply to its command 19.
    if (baseStaticBatch_t* procedure = baseStaticBatch_t::current())
        procedure->secondEvent().set();
}

// --- Open Door mode -----------------------------------------------------------

void mainDlg_t::refreshPages()
{
    showOpenDoorMode();
    if (installation_ != nullptr)
        installation_->buildComparisonText();
    if (operations_ != nullptr && operations_->calibratePage() != nullptr)
        operations_->calibratePage()->showDz();
}

// Both bits set shows the box checked and neither shows it unchecked. One bit alone shows it
// partly checked: a value of 0x4 gives PartiallyChecked.
void mainDlg_t::showOpenDoorMode()
{
    const machineParam_t* flags = machineFlagsParam();
    if (device_ == nullptr || flags == nullptr)
        return;
    const std::int32_t value = device_->getParamValue(*flags) & openDoorBits;
    Qt::CheckState state = Qt::PartiallyChecked;
    if (value == openDoorBits)
        state = Qt::Checked;
    else if (value == 0)
        state = Qt::Unchecked;
    controls_.openDoorMode->setCheckState(state);
}

void mainDlg_t::onOpenDoorModeClicked()
{
    const machineParam_t* flags = machineFlagsParam();
    if (device_ == nullptr || flags == nullptr)
        return;
    std::int32_t value = device_->getParamValue(*flags);
    if (controls_.openDoorMode->checkState() != Qt::Unchecked)
        value &= ~openDoorBits;
    else
        value |= openDoorBits;
    if (!device_->setParameter(*flags, value, false))
        sayParameterChangeRefused();
    // The box is redrawn from the parameter afterwards, so a refused change leaves it showing the
    // machine's value.
    showOpenDoorMode();
}

// --- tabs -------------------------------------------------------------------------

void mainDlg_t::onTabChanged(int index)
{
    // The Troubleshooting tab is never kept. It opens its help topic, and the previous tab is
    // selected again quietly.
    if (index == troubleshootingTab) {
        tovrikApp().showHelpTopic(troubleshootingTopic);
        controls_.tabs->setCurrentIndexQuietly(currentTab_);
        return;
    }
    if (index < 0 || index >= tabCount)
        return;
    currentTab_ = index;
    if (device_ != nullptr) {
        device_->sendCommand(1);
        device_->sendCommand(12);
    }
    showPage(index);
    if (index == logsTab && logs_ != nullptr)
        logs_->onShown();
}

// --- timer and closing ----------------------------------------------------------

void mainDlg_t::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == qtTimerId_ && qtTimerId_ != 0)
        onTimer(refreshTimerId);
    else if (event->timerId() == closeWaitTimerId_ && closeWaitTimerId_ != 0)
        onCloseWaitCheck();
    else
        QDialog::timerEvent(event);
}

void mainDlg_t::onTimer(int timerId)
{
    if (timerId != refreshTimerId)
        return;
    // Also catches a link lost without its notification.
    sensorCtrl_t::invalidateAll();
    if (logs_ != nullptr)
        logs_->refresh();
    // Wraps harmlessly: the difference is taken unsigned.
    if (closing_ && tickCount() - closeStart_ > closeFallbackMs)
        endDialog(IDCANCEL);
}

// Every close request comes here, from reject and from closeEvent. Unless iFlag_ is set, a first
// request with Open Door bits set clears them, sends 19, and waits for the reply or the fallback
// timer. Otherwise, the queue is drained if anything is waiting. A request made while draining
// gives up on the machine.
void mainDlg_t::onCancel()
{
    if (ended_)
        return;
    // A second close request does not wait for the machine.
    if (drain_ != nullptr) {
        machineGivenUp_ = true;
        endDialog(IDCANCEL);
        return;
    }
    // While the 19 reply is awaited, further requests are ignored; the refresh timer's fallback
    // still ends the dialog.
    if (closing_)
        return;
    const machineParam_t* flags = machineFlagsParam();
    if (!iFlag_ && device_ != nullptr && flags != nullptr) {
        const std::int32_t value = device_->getParamValue(*flags);
        if ((value & openDoorBits) != 0) {
            device_->setParameter(*flags, value & ~openDoorBits, false);
            device_->sendCommand(19);
            closing_ = true;
            closeStart_ = tickCount();
            setWindowTitle(QStringLiteral("Closing, Please Wait..."));
            return;
        }
    }
    if (waitForMachineAtClose())
        return;
    endDialog(IDCANCEL);
}

bool mainDlg_t::waitForMachineAtClose()
{
    if (device_ == nullptr)
        return false;
    // What a procedure closed with the program queued (its clean-up, the
    // 132 that takes the machine out of the procedure state) goes out
    // while the window stays open and answers a second close request.
    auto drain = std::make_unique<queueDrain_t>(*device_, closeSilenceMs, closeWaitLimitMs);
    // When nothing is queued, the dialog ends at once and no timer starts.
    if (!drain->waiting())
        return false;
    drain_ = std::move(drain);
    setWindowTitle(QStringLiteral("Waiting for the Machine..."));
    closeWaitTimerId_ = startTimer(closeWaitCheckMs);
    return true;
}

void mainDlg_t::onCloseWaitCheck()
{
    if (drain_ == nullptr || drain_->waiting())
        return;
    // Any end other than drained counts as giving up, so onDestroy does not flush the queue again.
    machineGivenUp_ = drain_->end() != queueDrain_t::end_e::drained_e;
    endDialog(IDCANCEL);
}

// Later calls, from the fallback timer, the close reply or a second close, return at once, so done
// runs only once.
void mainDlg_t::endDialog(int code)
{
    if (ended_)
        return;
    ended_ = true;
    if (closeWaitTimerId_ != 0) {
        killTimer(closeWaitTimerId_);
        closeWaitTimerId_ = 0;
    }
    drain_.reset();
    done(code);
}

// Escape and any other reject go through the stepped close.
void mainDlg_t::reject()
{
    onCancel();
}

// Does nothing, so neither Enter nor a default button ends the dialog; only reject leads to
// closing.
void mainDlg_t::accept()
{
}

void mainDlg_t::keyPressEvent(QKeyEvent* event)
{
    // Enter presses no button here, not even one drawn as the default in a
    // window this dialog holds: a focused button takes its own Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        accept();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A close before endDialog is ignored and turned into onCancel's stepped close. Only after the
// dialog has ended does the window really close.
void mainDlg_t::closeEvent(QCloseEvent* event)
{
    if (ended_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    onCancel();
}
