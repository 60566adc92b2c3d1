// The DZ Sensor-To-Iron calibration from the Clean && Calibrate page of the
// main window, against the machines server stand-in in process: the main
// window hands the device's notifications to the page through the
// Operations page. The simulated printer's layers answer DZ, so the run
// settles from the factory value and cancels its block; a printer that ends
// the block by itself ends the run with "Model building was aborted.". Stop
// cancels the run's own block only, and nothing is stored while its
// question is open; a lost link ends the run with its box.
#include "link/qvrClientDev.h"
#include "machine/machineParam.h"
#include "machine/packetQueue.h"
#include "platform/process.h"
#include "platform/qt/dlgItem.h"
#include "platform/qt/processEventsUntil.h"
#include "standins/wendaro/wendaroServer.h"
#include "technician/mainDlg.h"
#include "technician/pages/buildDlg.h"
#include "technician/pages/calibrateDlg.h"
#include "technician/pages/operationsDlg.h"
#include "tests/support/droppedLink.h"
#include "tests/support/scriptedMessageBox.h"
#include "tests/support/tempPrefix.h"
#include "tests/technician/mainDlgOnPrinter.h"

#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t machineId = 4;
constexpr int dzWord = 115;
constexpr int deadlineMs = 180000;

// "CANCELBUILD" for the model being built (queue index -1), without a
// password.
std::vector<std::uint8_t> cancelRequest()
{
    std::vector<std::uint8_t> bytes = {0xFF, 0xFE, 0xFF, 11};
    for (const char c : std::string("CANCELBUILD"))
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), 0});
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    return bytes;
}

// Command 3 to word 115: [3][byte offset 460, 16 bits][value]...
bool isDzWrite(const simTraceEntry_t& e)
{
    return e.kind == simTraceEntry_t::kind_e::commandIn_e && e.code == 3 && e.bytes.size() >= 3 &&
           e.bytes[1] == dzWord * 4 % 256 && e.bytes[2] == dzWord * 4 / 256;
}

class DzCalibrationServerSlow : public prefixTest {
protected:
    void serve(simPrinterConfig_t printer)
    {
        printer.machineID = machineId;
        printer.writeLogs = false;
        printer.actionMs = 0;
        printer.layerMs = 300;
        printer.layerTroublePerMille = 0;
        ASSERT_NO_FATAL_FAILURE(machine_.serve(printer, L"Calibration printer"));
        main_ = &machine_.open();
        page_ = main_->operationsPage()->calibratePage();
        ASSERT_NE(page_, nullptr);
        // The block is written into the machine's folder, known with its first
        // status; the calibration starts only on a link that is up.
        ASSERT_TRUE(processEventsUntil(
            [this] { return main_->device()->getMachineID() == machineId && main_->device()->isConnected(); },
            deadlineMs));
    }

    void TearDown() override { machine_.stop(); }

    // A run far from the factory DZ (every layer of the first ones asks for
    // a step), at layer 8 or later.
    void runToLayer8()
    {
        simPrinterConfig_t config;
        config.bestDz = -1800000;
        ASSERT_NO_FATAL_FAILURE(serve(config));
        click(calibrateDlgId::calibrateDz);
        click(calibrateDlgId::startCalibration);
        ASSERT_TRUE(processEventsUntil([this] { return page_->calibrator().layer() >= 8; }, deadlineMs));
    }

    void click(int id) { dlgItemAs<QPushButton>(page_, id)->click(); }

    std::size_t cancels(std::uint64_t from = 0) const
    {
        const std::vector<std::uint8_t> cancel = cancelRequest();
        return machine_.server().trace().count(
            [&](const wendaroTraceEntry_t& e) {
                return e.kind == wendaroTraceEntry_t::kind_e::in_e && e.bytes == cancel;
            },
            from);
    }
    std::size_t dzWrites(std::uint64_t from) { return machine_.printer().trace().count(isDzWrite, from); }
    // Until every packet the device holds now has been answered or dropped:
    // what the run stored before reached the printer.
    bool sentAllQueued()
    {
        packetQueue_t& queue = main_->device()->getQueue();
        const std::uint64_t queued = queue.frontEntry() + static_cast<std::uint64_t>(queue.count());
        return processEventsUntil([&] { return queue.frontEntry() >= queued; }, deadlineMs);
    }
    // Until the status polls of the printer have come in a few times.
    bool pollsSeen(std::uint64_t from)
    {
        simPrinter_t& printer = machine_.printer();
        return processEventsUntil(
            [&] { return printer.trace().count([](const simTraceEntry_t& e) { return e.code == 1; }, from) >= 3; },
            deadlineMs);
    }
    bool groupEnabled() const { return dlgItem(page_, calibrateDlgId::startCalibration)->isEnabled(); }

    mainDlgOnPrinter_t machine_;
    mainDlg_t* main_ = nullptr;
    calibrateDlg_t* page_ = nullptr;
};

}  // namespace

TEST_F(DzCalibrationServerSlow, SettlesFromTheFactoryValueAndCancelsTheBlock)
{
    serve(simPrinterConfig_t());
    simPrinter_t& printer = machine_.printer();
    scriptedMessageBox_t boxes;
    boxes.expectContaining(L"Calibration is completed successfully.\nNew DZ Sensor-To-Iron value is: -",
                           MB_OK | MB_ICONINFORMATION, IDOK);
    click(calibrateDlgId::calibrateDz);
    click(calibrateDlgId::startCalibration);
    ASSERT_TRUE(page_->calibrator().isRunning());

    // The layers show on the page while the run goes on.
    ASSERT_TRUE(processEventsUntil([this] { return !page_->controlText(calibrateDlgId::currentLayer).empty(); },
                                   deadlineMs));
    // The layer computed last, and its thickness in microns.
    EXPECT_EQ(page_->controlText(calibrateDlgId::currentLayer), std::to_wstring(page_->calibrator().layer()));
    EXPECT_EQ(page_->controlText(calibrateDlgId::lastThickness),
              QString::number(page_->calibrator().thickness() * 0.001, 'f', 3).toStdWString());
    EXPECT_GE(page_->calibrator().layer(), dzCalibrator_t::firstComputedLayer);

    ASSERT_TRUE(processEventsUntil([this] { return !page_->calibrator().isRunning(); }, deadlineMs));
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(dlgItem(page_, calibrateDlgId::startCalibration)->isEnabled());
    // The printer has the calibrated value, near where its layers come out right.
    const std::int32_t dz = main_->device()->getParamValue(*findParameter(dzWord, L"DZ Sensor-To-Iron"));
    EXPECT_TRUE(processEventsUntil([&] { return printer.memoryWord(dzWord) == dz; }));
    EXPECT_NEAR(dz, printer.config().bestDz, 60000);
    EXPECT_EQ(page_->controlText(calibrateDlgId::dzValue), QString::number(dz * 0.000001, 'f', 3).toStdWString());
    EXPECT_GE(dz, -2800000);
    EXPECT_LE(dz, -1500000);
    // The block: 500 layers of an 80 mm block, whose model is 60 mm shorter
    // (the feed beyond it and the model's offset), told [0 0 0 0][0][1] first.
    EXPECT_EQ(printer.modelInfo().values[0], 500);
    EXPECT_EQ(printer.modelInfo().values[2], 20000000);
    const std::vector<std::uint8_t> blockMode = {157, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(printer.trace().count([&](const simTraceEntry_t& e) {
        return e.kind == simTraceEntry_t::kind_e::commandIn_e && e.bytes == blockMode;
    }),
              1u);
    // It was cancelled once, not built to its end. The calibrator queues
    // the cancel; the device's thread sends it after the run has ended.
    EXPECT_TRUE(processEventsUntil([&] { return (printer.status().flags() & dzCalibrator_t::modelEndedFlag) != 0; }));
    EXPECT_EQ(cancels(), 1u);
    EXPECT_LT(printer.layerRecordCount(), dzCalibrator_t::blockLayers);
}

TEST_F(DzCalibrationServerSlow, APrinterThatEndsTheBlockEndsTheRun)
{
    simPrinterConfig_t printer;
    printer.abortBuildAfterLayers = 8;
    serve(printer);
    scriptedMessageBox_t boxes;
    boxes.expect(L"Model building was aborted.", MB_OK | MB_ICONSTOP, IDOK);
    click(calibrateDlgId::calibrateDz);
    click(calibrateDlgId::startCalibration);
    ASSERT_TRUE(processEventsUntil([this] { return !page_->calibrator().isRunning(); }, deadlineMs));
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(DzCalibrationServerSlow, StopWithoutARunOfItsOwnCancelsNothing)
{
    serve(simPrinterConfig_t());
    // No box at all: there is no run to ask about.
    scriptedMessageBox_t boxes;
    click(calibrateDlgId::calibrateDz);
    click(calibrateDlgId::stopCalibration);
    EXPECT_FALSE(groupEnabled());

    // The technician builds the cube from the Build page, then comes back
    // and presses Stop again.
    std::ifstream shipped(std::string(QVR_DEMO_FOLDER) + "/Cube.zs", std::ios::binary);
    const std::wstring cube = L"C:\\Models\\Cube.zs";
    ASSERT_TRUE(writeRawFile(cube, std::string(std::istreambuf_iterator<char>(shipped), {})));
    buildDlg_t* build = main_->operationsPage()->buildPage();
    build->setZsFile(cube);
    build->onBuild();
    simPrinter_t& printer = machine_.printer();
    ASSERT_TRUE(processEventsUntil(
        [&] { return main_->device()->getStatus().hasFlag(dzCalibrator_t::buildingFlag); }, deadlineMs));
    click(calibrateDlgId::calibrateDz);
    const std::uint64_t polls = printer.trace().mark();
    click(calibrateDlgId::stopCalibration);
    EXPECT_FALSE(groupEnabled());
    ASSERT_TRUE(pollsSeen(polls));
    EXPECT_EQ(cancels(), 0u);
    EXPECT_TRUE(printer.status().hasFlag(dzCalibrator_t::buildingFlag));
    EXPECT_EQ(printer.modelInfo().values[0], 298);
    EXPECT_TRUE(boxes.shown().empty());
}

// Stop at layer 8, and the question is held open while layers come in: no
// DZ reaches the printer and the page shows no new layer. On No the run
// goes on with the next layer; on Yes its block is cancelled, once.
TEST_F(DzCalibrationServerSlow, NothingIsStoredWhileTheStopQuestionIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(runToLayer8());
    simPrinter_t& printer = machine_.printer();
    qvrClientDev_t* device = main_->device();

    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        std::wstring layerAtStop;
        std::size_t writesWhileOpen = 0;
        bool layersCame = false;
        scriptedMessageBox_t boxes;
        // Runs while the question is open, as its own event loop would.
        const auto holdOpen = [&] {
            layerAtStop = page_->controlText(calibrateDlgId::currentLayer);
            ASSERT_TRUE(sentAllQueued());
            const std::uint64_t from = printer.trace().mark();
            const std::int32_t index = device->getLastReceivedLayerIndex();
            layersCame = processEventsUntil([&] { return device->getLastReceivedLayerIndex() >= index + 4; },
                                            deadlineMs);
            writesWhileOpen = dzWrites(from);
            EXPECT_EQ(page_->controlText(calibrateDlgId::currentLayer), layerAtStop);
        };
        boxes.expect(
            expectedBox_t{dzCalibrator_t::stopQuestion, false, {}, MB_YESNO | MB_ICONWARNING, answer, holdOpen});
        click(calibrateDlgId::stopCalibration);
        // Whatever the run stored before the question reached the printer
        // while it was open.
        const std::uint64_t answered = printer.trace().mark();
        EXPECT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(layersCame);
        EXPECT_FALSE(layerAtStop.empty());
        EXPECT_EQ(writesWhileOpen, 0u);
        if (answer == IDNO) {
            // The next layer is judged again, and moves DZ.
            EXPECT_TRUE(page_->calibrator().isRunning());
            EXPECT_TRUE(groupEnabled());
            EXPECT_TRUE(processEventsUntil(
                [&] {
                    return dzWrites(answered) > 0 &&
                           page_->controlText(calibrateDlgId::currentLayer) != layerAtStop;
                },
                deadlineMs));
        } else {
            EXPECT_FALSE(page_->calibrator().isRunning());
            EXPECT_FALSE(groupEnabled());
            EXPECT_EQ(page_->controlText(calibrateDlgId::currentLayer), L"");
            EXPECT_TRUE(processEventsUntil([&] { return printer.status().hasFlag(dzCalibrator_t::modelEndedFlag); },
                                           deadlineMs));
            ASSERT_TRUE(pollsSeen(printer.trace().mark()));
            EXPECT_EQ(cancels(), 1u);
            EXPECT_EQ(dzWrites(answered), 0u);
        }
    }
}

// The server drops its connections at layer 8 of a run: the run ends at once
// with its box, and nothing reaches the printer over the new link. There,
// Start says the machine still builds (the block is the technician's to
// cancel) and, once it no longer does, starts a run.
TEST_F(DzCalibrationServerSlow, ALostLinkEndsTheRunAndStartWorksOnTheNextLink)
{
    ASSERT_NO_FATAL_FAILURE(runToLayer8());
    simPrinter_t& printer = machine_.printer();
    qvrClientDev_t* device = main_->device();
    scriptedMessageBox_t boxes;
    boxes.expect(L"Connection to the machine was lost. Calibration was aborted. Please cancel the model and restart "
                 L"the calibration.",
                 MB_OK | MB_ICONSTOP, IDOK);

    const std::uint64_t from = printer.trace().mark();
    droppedLink_t dropped(machine_.server());
    ASSERT_TRUE(processEventsUntil([this] { return !page_->calibrator().isRunning(); }, deadlineMs));
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(groupEnabled());
    EXPECT_EQ(page_->controlText(calibrateDlgId::currentLayer), L"");
    EXPECT_EQ(page_->controlText(calibrateDlgId::lastThickness), L"");

    ASSERT_TRUE(dropped.waitForNewLink(*device, machineId, std::chrono::milliseconds(deadlineMs)));
    ASSERT_TRUE(processEventsUntil([&] { return device->getStatus().hasFlag(dzCalibrator_t::buildingFlag); },
                                   deadlineMs));
    const auto overNewLink = [&](const simTraceEntry_t& e) { return isDzWrite(e) && !dropped.ended(e.connection); };
    EXPECT_EQ(printer.trace().count(overNewLink, from), 0u);
    EXPECT_EQ(cancels(), 0u);

    boxes.expect(dzCalibrator_t::alreadyBuildingText, MB_OK | MB_ICONSTOP, IDOK);
    click(calibrateDlgId::calibrateDz);
    click(calibrateDlgId::startCalibration);
    EXPECT_EQ(boxes.shown().size(), 2u);
    EXPECT_FALSE(page_->calibrator().isRunning());

    // The technician cancels the block at the printer and takes it away.
    ASSERT_TRUE(printer.cancelBuild(0));
    printer.removeModel();
    ASSERT_TRUE(processEventsUntil([&] { return !device->getStatus().hasFlag(dzCalibrator_t::buildingFlag); },
                                   deadlineMs));
    const std::uint64_t started = printer.trace().mark();
    click(calibrateDlgId::startCalibration);
    EXPECT_TRUE(page_->calibrator().isRunning());
    // The run starts from the factory value, on the new link.
    const std::vector<std::uint8_t> factoryValue = {0x40, 0x6E, 0xDE, 0xFF};  // -2200000
    const auto factoryDz = [&](const simTraceEntry_t& e) {
        return overNewLink(e) && e.bytes.size() >= 7 &&
               std::equal(factoryValue.begin(), factoryValue.end(), e.bytes.begin() + 3);
    };
    EXPECT_TRUE(printer.trace().waitFor(factoryDz, std::chrono::milliseconds(deadlineMs), started).has_value());
    EXPECT_TRUE(processEventsUntil([&] { return page_->calibrator().layer() >= 4; }, deadlineMs));

    boxes.expect(dzCalibrator_t::stopQuestion, MB_YESNO | MB_ICONWARNING, IDYES);
    click(calibrateDlgId::stopCalibration);
    EXPECT_FALSE(page_->calibrator().isRunning());
}
