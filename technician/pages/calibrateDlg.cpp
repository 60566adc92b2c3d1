/*
 * Wires the Clean && Calibrate page. Most buttons start a batch procedure through startProcedure,
 * forward to the Software && Parameters page, or send a command. The Calibrate DZ, Start and Stop
 * buttons drive the DZ calibrator. The Operations page's status and layer notifications, and the
 * link-check timer, all reach the calibrator through passToCalibrator. When a run ends there,
 * passToCalibrator stops the timer and disables and empties the Start/Stop group. onInitDialog
 * must run first, since showDz and setGroup do nothing useful before it.
 */
#include "technician/pages/calibrateDlg.h"

#include "link/currentClientDevice.h"
#include "link/qvrClientDev.h"
#include "machine/machineParam.h"
#include "machine/messageBox.h"
#include "platform/qt/dlgItem.h"
#include "platform/winConstants.h"
#include "procedures/batches/calibrateToolsBatch.h"
#include "procedures/batches/calibrateTrimBatch.h"
#include "procedures/batches/calibrateZabsZero.h"
#include "procedures/batches/cleanBubblesBatch.h"
#include "procedures/batches/fillEmptyGlueSystemBatch.h"
#include "technician/mainDlg.h"
#include "technician/pages/calibrateFeederEncoders.h"
#include "technician/pages/installationDlg.h"
#include "technician/procedureStarter.h"
#include "technician/tovrikApp.h"
#include "ui_calibrateDlg.h"

#include <QPushButton>

namespace {

std::wstring fixed3(double value)
{
    // Three decimals, e.g. a DZ of -1850000 nm times 0.000001 shows as "-1.850".
    return QString::number(value, 'f', 3).toStdWString();
}

}  // namespace

calibrateDlg_t::calibrateDlg_t(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::calibrateDlgTemplate>())
{
    // A page inside the Operations page's tab, not a window of its own.
    setWindowFlags(Qt::Widget);
    ui_->setupUi(this);
    setFixedSize(size());
    // Member-function pointers let one loop connect every plain button; the three cleaning buttons
    // are connected below with their control id instead.
    const std::pair<QPushButton*, void (calibrateDlg_t::*)()> buttons[] = {
        {ui_->initializeMachine, &calibrateDlg_t::onInitializeMachine},
        {ui_->calibratePens, &calibrateDlg_t::onCalibratePens},
        {ui_->calibrateTrim, &calibrateDlg_t::onCalibrateTrim},
        {ui_->calibrateZabsZero, &calibrateDlg_t::onCalibrateZabsZero},
        {ui_->calibrateDz, &calibrateDlg_t::onCalibrateDz},
        {ui_->startCalibration, &calibrateDlg_t::onStartCalibration},
        {ui_->stopCalibration, &calibrateDlg_t::onStopCalibration},
        {ui_->calibrateFeederEncoders, &calibrateDlg_t::onCalibrateFeederEncoders},
        {ui_->initGlueSystem, &calibrateDlg_t::onInitGlueSystem},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, handler);
    linkCheck_.setInterval(linkCheckMs);
    // Runs only while a calibration runs: started by onStartCalibration, and stopped by
    // passToCalibrator once the run is over, so a lost link also disables the group.
    connect(&linkCheck_, &QTimer::timeout, this, [this] { passToCalibrator([this] { calibrator_.checkLink(); }); });
    for (QPushButton* button : {ui_->cleanBubbles, ui_->fastCleanBubbles, ui_->longCleanBubbles}) {
        // The id is captured by value, and onCleanBubbles chooses the procedure by it.
        const int id = ctrlId(button);
        connect(button, &QPushButton::clicked, this, [this, id] { onCleanBubbles(id); });
    }
}

calibrateDlg_t::~calibrateDlg_t() = default;

bool calibrateDlg_t::onInitDialog()
{
    for (int id : {calibrateDlgId::activationGroup, calibrateDlgId::dzGroup, calibrateDlgId::currentLayer,
                   calibrateDlgId::dzValue, calibrateDlgId::lastThickness})
        tovrikApp().setBoldFont(this, id);
    // Filled here, not in the constructor, so setGroup before onInitDialog touches no control.
    group_ = {calibrateDlgId::startCalibration, calibrateDlgId::stopCalibration};
    initialised_ = true;
    // Needs initialised_ set just above, or it returns without showing anything.
    showDz();
    setGroup(false);
    return true;
}

std::wstring calibrateDlg_t::controlText(int id) const
{
    return windowText(dlgItem(this, id));
}

void calibrateDlg_t::showDz()
{
    qvrClientDev_t* device = getCurrentClientDevice();
    // When the page is not initialised, there is no device or the parameter is not found, the
    // label keeps its old text.
    const machineParam_t* dz = findParameter(115, L"DZ Sensor-To-Iron");
    if (!initialised_ || device == nullptr || dz == nullptr)
        return;
    setWindowText(dlgItem(this, calibrateDlgId::dzValue), fixed3(device->getParamValue(*dz) * 0.000001));
}

void calibrateDlg_t::setGroup(bool enabled)
{
    for (int id : group_) {
        if (QWidget* control = dlgItem(this, id))
            control->setEnabled(enabled);
    }
    // Enabling or disabling both empty the layer and thickness labels, so a new run starts blank.
    setWindowText(dlgItem(this, calibrateDlgId::currentLayer), L"");
    setWindowText(dlgItem(this, calibrateDlgId::lastThickness), L"");
    update();
}

template <class event_t>
bool calibrateDlg_t::passToCalibrator(event_t event)
{
    // Read before the event, so only a run that ends in this event disables the group; with no run
    // going, the group that Calibrate DZ enabled stays enabled.
    const bool wasRunning = calibrator_.isRunning();
    event();
    if (calibrator_.isRunning())
        return true;
    linkCheck_.stop();
    if (wasRunning)
        setGroup(false);
    return false;
}

void calibrateDlg_t::onStatus()
{
    passToCalibrator([this] { calibrator_.checkAborted(); });
}

void calibrateDlg_t::onNewLayer()
{
    bool computed = false;
    const bool running = passToCalibrator([this, &computed] { computed = calibrator_.onLayer(); });
    // Nothing was computed (ignored event, repeated layer, early layer or an end before
    // computing): the labels stay as they are.
    if (!computed)
        return;
    // A run that ended on this layer shows no layer of its own any more.
    if (running) {
        // Thickness is in nm, shown in micrometres: 50000 nm shows as "50.000".
        setWindowText(dlgItem(this, calibrateDlgId::lastThickness), fixed3(calibrator_.thickness() * 0.001));
        setWindowText(dlgItem(this, calibrateDlgId::currentLayer), std::to_wstring(calibrator_.layer()));
    }
    // After the layer, because onLayer may have stored a corrected DZ.
    showDz();
}

// --- buttons ------------------------------------------------------------------------

void calibrateDlg_t::onInitializeMachine()
{
    // The same handler as the Software && Parameters page's, reached through
    // the main window that holds that page.
    if (mainDlg_t* main = tovrikApp().mainDialog()) {
        if (installationDlg_t* installation = main->installationPage())
            installation->onInitializeMachine();
    }
}

void calibrateDlg_t::onCalibratePens()
{
    startProcedure(this, [] { return new calibrateToolsBatch_t(); });
}

void calibrateDlg_t::onCleanBubbles(int form)
{
    // The form is the button's control id: fast and long cleaning share one procedure, whose flag
    // is true only for the long one.
    if (form == calibrateDlgId::cleanBubbles)
        startProcedure(this, [] { return new cleanBubblesBatch_t(); });
    else
        startProcedure(this, [form] { return new fillEmptyGlueSystemBatch_t(form == calibrateDlgId::longCleanBubbles); });
}

void calibrateDlg_t::onCalibrateTrim()
{
    startProcedure(this, [] { return new calibrateTrimBatch_t(); });
}

void calibrateDlg_t::onCalibrateZabsZero()
{
    startProcedure(this, [] { return new calibrateZabsZero_t(); });
}

void calibrateDlg_t::onCalibrateDz()
{
    // Only enables Start and Stop; nothing runs until Start.
    setGroup(true);
}

void calibrateDlg_t::onStartCalibration()
{
    // start may refuse with its own message box (already building, no link, block not written);
    // the timer starts only for a run that began.
    calibrator_.start();
    if (calibrator_.isRunning())
        linkCheck_.start();
}

void calibrateDlg_t::onStopCalibration()
{
    // If the technician answers No to the stop question, the run goes on and the group stays
    // enabled.
    passToCalibrator([this] { calibrator_.stop(); });
    // Also true when no run was going, because stop sets finished_ then, so Stop while idle
    // disables the group.
    if (calibrator_.isFinished())
        setGroup(false);
}

void calibrateDlg_t::onCalibrateFeederEncoders()
{
    qvrClientDev_t* device = getCurrentClientDevice();
    // With no device the embedded version cannot be read, so that case gets the same refusal.
    if (device == nullptr || device->getMachineInfo().embeddedVersion() < feederEncoderVersion) {
        messageBox(feederEncoderVersionText, MB_OK | MB_ICONSTOP);
        return;
    }
    calibrateFeederEncoders_t dialog(this);
    dialog.exec();
}

void calibrateDlg_t::onInitGlueSystem()
{
    tovrikApp().sendCommandIfReady(initGlueSystemCommand);
}
