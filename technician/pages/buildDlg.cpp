/*
 * Runs the Build page: computeStatistics reads layer records 1 to the last received from the
 * current client device and hands them, with the machine's last layer, embedded version and the
 * model's layer thickness, to buildStatistics_t::compute, whose texts and lamp states the page
 * then shows. Nothing is computed or painted before onInitDialog sets initialised_; lamps_ keeps
 * each lamp's state, which showLamp turns into the value's text colour. onBuild checks the status
 * flags, takes a paused machine out of its held state with command 132, then sends the ZS file
 * named in the edit box.
 */
#include "technician/pages/buildDlg.h"

#include "link/currentClientDevice.h"
#include "link/qvrClientDev.h"
#include "machine/currentDevice.h"
#include "machine/fileUtils.h"
#include "machine/messageBox.h"
#include "machine/qvrCommDev.h"
#include "platform/qt/colorref.h"
#include "platform/qt/dlgItem.h"
#include "platform/qt/fileDialogHook.h"
#include "platform/winConstants.h"
#include "technician/tovrikApp.h"
#include "ui_buildDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {

// The values in template order, with the text of the statistics each shows.
struct valueControl_t {
    int id;
    std::wstring buildStatistics_t::*text;
};

// updateTexts writes each member through its pointer into the control with that id; a control
// missing from the template is skipped.
constexpr valueControl_t valueControls[] = {
    {1081, &buildStatistics_t::layersInCalculation}, {1091, &buildStatistics_t::modelHeight},
    {1082, &buildStatistics_t::averageThickness},    {1083, &buildStatistics_t::xyHomeDifferences},
    {1084, &buildStatistics_t::rollerTeeth},         {1085, &buildStatistics_t::feedingRetries},
    {1086, &buildStatistics_t::trimmingRetries},     {1092, &buildStatistics_t::toolRetries},
    {1093, &buildStatistics_t::pumpMistake},         {1087, &buildStatistics_t::searchFailures},
    {1088, &buildStatistics_t::thicknessErrors},     {1089, &buildStatistics_t::bouncing},
    {1090, &buildStatistics_t::stuckAtStart},
};

// Status flags: a model is being built, and the last one is still on the table.
constexpr std::uint32_t buildingFlag = 0x200;
constexpr std::uint32_t modelOnTableFlag = 0x4000;
constexpr int pausedState = 2;
constexpr std::uint8_t leaveHeldStateCommand = 132;

}  // namespace

buildDlg_t::buildDlg_t(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::buildDlgTemplate>())
{
    // A page inside the Operations page's tab, not a window of its own.
    setWindowFlags(Qt::Widget);
    ui_->setupUi(this);
    // Fixed at the template's size as laid out by setupUi.
    setFixedSize(size());
    // Every lamp starts neutral; onInitDialog paints these stored states once the controls are set
    // up.
    lamps_.fill(buildStatistics_t::neutral_e);
    connect(ui_->buildButton, &QPushButton::clicked, this, &buildDlg_t::onBuild);
    connect(ui_->browseButton, &QPushButton::clicked, this, &buildDlg_t::onBrowse);
}

buildDlg_t::~buildDlg_t() = default;

bool buildDlg_t::onInitDialog()
{
    initialised_ = true;
    for (const valueControl_t& value : valueControls)
        tovrikApp().setBoldFont(this, value.id);
    for (int lamp = 0; lamp < buildStatistics_t::lampCount; ++lamp)
        showLamp(lamp, lamps_[static_cast<std::size_t>(lamp)]);
    computeStatistics();
    return true;
}

void buildDlg_t::computeStatistics()
{
    qvrClientDev_t* device = getCurrentClientDevice();
    if (!initialised_ || device == nullptr)
        return;
    // Layer records 1 to the last one received all exist; record 0 is the
    // table before the first layer. The device never stores one past its
    // table, and the bound is kept here too so that no read goes past it.
    const std::int32_t last =
        std::min(device->getLastReceivedLayerIndex(), qvrClientDev_t::layerRecordCapacity - 1);
    // No layer received yet (0 or below) leaves the texts and lamps as they were.
    if (last < 1)
        return;
    std::vector<layerRecord_t> layers;
    // Element 0 holds record 1, so the vector has last entries; for example, last 5 reads records
    // 1 to 5.
    layers.reserve(static_cast<std::size_t>(last));
    for (std::int32_t index = 1; index <= last; ++index)
        layers.push_back(device->getLayerRecord(index));
    const int machineLayers = device->getStatus().lastLayer();
    const int version = device->getMachineInfo().embeddedVersion();
    const std::int32_t thickness = device->getModelInfo().layerThickness();

    texts_ = buildStatistics_t::compute(layers, machineLayers, version, thickness);
    for (int lamp = 0; lamp < buildStatistics_t::lampCount; ++lamp)
        showLamp(lamp, texts_.lamps[static_cast<std::size_t>(lamp)]);
    updateTexts();
}

void buildDlg_t::resetStatistics()
{
    if (!initialised_)
        return;
    for (int lamp = 0; lamp < buildStatistics_t::lampCount; ++lamp)
        showLamp(lamp, buildStatistics_t::neutral_e);
    // The count of layers has no lamp and keeps its text.
    const std::wstring layersText = texts_.layersInCalculation;
    texts_ = buildStatistics_t();
    texts_.layersInCalculation = layersText;
    updateTexts();
    // Recomputing right away means the neutral lamps and empty texts stay only while the new
    // machine has no layer record or there is no client device.
    computeStatistics();
}

void buildDlg_t::showLamp(int lamp, buildStatistics_t::lampState_e state)
{
    auto* control = dlgItemAs<QLabel>(this, lampControls[static_cast<std::size_t>(lamp)]);
    // Stored before the null check, so lampState reports the state even when the template lacks
    // the control.
    lamps_[static_cast<std::size_t>(lamp)] = state;
    if (control == nullptr)
        return;
    QPalette colours = control->palette();
    // The state's value indexes lampColours, and the COLORREF is turned into a QColor for the
    // text.
    colours.setColor(QPalette::WindowText, colorrefToColor(lampColours[static_cast<std::size_t>(state)]));
    control->setPalette(colours);
    control->update();
}

void buildDlg_t::updateTexts()
{
    for (const valueControl_t& value : valueControls) {
        if (QWidget* control = dlgItem(this, value.id))
            setWindowText(control, texts_.*value.text);
    }
}

void buildDlg_t::onBuild()
{
    qvrCommDev_t* device = getCurrentDevice();
    if (device == nullptr)
        return;
    const machineStatus_t status = device->getStatus();
    // A building machine gets no new model; with 0x4200 set the box asks to remove the model, with
    // only 0x200 it says one is being built.
    if ((status.flags() & buildingFlag) != 0) {
        messageBox((status.flags() & modelOnTableFlag) != 0 ? L"Please remove previous model first."
                                                            : L"The machine is already building a model.",
                   MB_ICONSTOP);
        return;
    }
    // A paused machine leaves its held state before it takes a new model.
    if (status.machineState() == pausedState)
        device->sendCommand(leaveHeldStateCommand);
    // The path is read from the edit box as typed; only an existing file is handed over.
    const std::wstring path = zsFile();
    if (fileExists(path))
        device->sendModelFile(path, 2, 0, L"", 1, 1999, 0, 0, L"");
    else
        messageBox(L"Cannot find the specified ZS file.", MB_ICONSTOP);
}

void buildDlg_t::onModelRefused()
{
    messageBox(L"The machines server could not add the model file. Nothing will be built.", MB_ICONSTOP);
}

void buildDlg_t::onBrowse()
{
    fileDialogRequest_t request;
    request.kind = fileDialogRequest_t::open_e;
    request.parent = this;
    request.filter = L"ZS Files (*.ZS)|*.ZS||";
    request.defaultSuffix = L"ZS";
    // No path chosen leaves the edit box unchanged.
    if (const std::optional<std::wstring> chosen = runFileDialog(request))
        setZsFile(*chosen);
}

std::wstring buildDlg_t::valueText(int controlId) const
{
    const QWidget* control = dlgItem(this, controlId);
    // A control missing from the template reads as an empty text.
    return control != nullptr ? windowText(control) : std::wstring();
}

buildStatistics_t::lampState_e buildDlg_t::lampState(int lamp) const
{
    // at() throws std::out_of_range for a lamp outside 0 to lampCount - 1 instead of reading past
    // the array.
    return lamps_.at(static_cast<std::size_t>(lamp));
}

std::uint32_t buildDlg_t::shownColour(int lamp) const
{
    const QWidget* control = dlgItem(this, lampControls.at(static_cast<std::size_t>(lamp)));
    // CLR_INVALID when the template has no control for that lamp.
    return control != nullptr ? colorToColorref(control->palette().color(QPalette::WindowText)) : CLR_INVALID;
}

std::wstring buildDlg_t::zsFile() const
{
    return windowText(ui_->zsFileEdit);
}

void buildDlg_t::setZsFile(const std::wstring& path)
{
    setWindowText(ui_->zsFileEdit, path);
}
