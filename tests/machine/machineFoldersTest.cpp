/*
 * Checks, through a scriptedDevice_t fed hand-built packets, what a machine gets under the data
 * root once a status names its id: the folder tree and path getters, change logs, saved parameter
 * files and the opened list, behaviour when writes fail or appends hit a size limit, the empty
 * model file, history file names, and the command lines of the slicer and the status program. Each
 * packet goes in through receive, and the results are read back as raw file text. Cases inside one
 * test each open their own tempPrefix_t. File-fault and launcher hooks are cleared before the test
 * that set them ends.
 */
#include "machine/fileSendParams.h"
#include "machine/globalNames.h"
#include "machine/machineParam.h"
#include "machine/messageBox.h"
#include "machine/registryUtils.h"
#include "machine/toolInfo.h"
#include "platform/prefix.h"
#include "platform/process.h"
#include "platform/fileFaultHook.h"
#include "tests/machine/scriptedDevice.h"
#include "tests/support/scriptedMessageBox.h"
#include "tests/support/tempPrefix.h"
#include "tests/support/writeLimit.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <regex>

namespace {

// Builds a 61-byte packet whose first byte is 1, with the machine id little-endian in bytes 1 to 4
// and the state at byte 51; every other byte is zero. Receiving it is what gives the device its id
// in these tests.
packetBuffer_t statusWith(std::uint32_t id, std::uint8_t state)
{
    std::vector<std::uint8_t> bytes(61, 0);
    bytes[0] = 1;
    le::putU32(&bytes[1], id);
    bytes[1 + 50] = state;
    return packetFrom(bytes);
}

// Builds a 53-byte packet whose first byte is 11, with the version little-endian in bytes 7 and 8.
// The parameter tests deliver it, with 1120, after the status and before storing parameters.
packetBuffer_t infoWithVersion(std::uint16_t version)
{
    std::vector<std::uint8_t> bytes(53, 0);
    bytes[0] = 11;
    le::putU16(&bytes[1 + 6], version);
    return packetFrom(bytes);
}

// Pairs deliver with step so that the reply has been handled by the time the test looks at files
// or memory.
void receive(scriptedDevice_t& device, const packetBuffer_t& reply)
{
    device.deliver(reply);
    device.step();
}

// A missing file reads as "<missing>", which no expectation matches, so a file that was never
// written fails visibly and shows in the failure message.
std::string fileText(const std::wstring& path) { return readRawFile(path).value_or("<missing>"); }

class machineFoldersTest : public prefixTest {};

TEST_F(machineFoldersTest, FolderTreeOfANewMachine)
{
    struct case_t {
        const char* name;
        const wchar_t* registryRoot;  // null: no value
        std::wstring root;
    };
    const case_t cases[] = {
        {"default data root", nullptr, L"C:/QVR_Printers"},
        {"data root from the registry", L"D:/Data", L"D:/Data"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        tempPrefix_t prefix;
        // Maps drive D to the drive_d folder inside the prefix, so the registry case's D:/Data
        // lands in the temporary tree.
        std::filesystem::create_directories(prefix.root() + "/drive_d");
        ASSERT_TRUE(setConfigValue(L"drives", L"D", L"drive_d"));
        if (c.registryRoot != nullptr) {
            ASSERT_TRUE(regWriteString(qvrCommRegistryKey, baseDirectoryValueName, c.registryRoot, HKEY_CURRENT_USER));
        }
        scriptedDevice_t device;
        // The data root exists as soon as the device is constructed, before any id is known.
        EXPECT_TRUE(std::filesystem::is_directory(linuxPathOf(c.root)));
        device.createFoldersIfIdKnown();  // machine 0: nothing
        EXPECT_FALSE(std::filesystem::exists(linuxPathOf(c.root + L"/0")));

        // The status naming id 12 creates the machine folder and its four subfolders under the
        // chosen root.
        receive(device, statusWith(12, 7));
        for (const wchar_t* folder : {L"", L"/Daily_Logs", L"/Models_Logs", L"/History", L"/Settings"})
            EXPECT_TRUE(std::filesystem::is_directory(linuxPathOf(c.root + L"/12" + folder))) << folder;
        EXPECT_EQ(device.getMachineFolder(), c.root + L"/12");
        EXPECT_EQ(device.getParametersFilePath(), c.root + L"/12/Settings/MachineParameters.txt");
        EXPECT_EQ(device.getFactoryParametersPath(), c.root + L"/12/Settings/Factory_Parameters.txt");
        EXPECT_EQ(device.getOpenedParamsPath(), c.root + L"/12/Settings/OpenedParams.txt");
        EXPECT_EQ(device.getUpdatesPath(), c.root + L"/12/Settings/Updates.txt");
        EXPECT_EQ(device.getEmbeddedVersionPath(), c.root + L"/12/Settings/EmbeddedVersion.txt");
        EXPECT_EQ(device.getModelsHistoryPath(), c.root + L"/12/Settings/ModelsHistory.txt");
        EXPECT_EQ(device.getLastFilenamePath(), c.root + L"/12/Settings/LastFilename.txt");
        EXPECT_EQ(device.getMachineReportPath(), c.root + L"/12/MachineReport.log");
    }
}

TEST_F(machineFoldersTest, ParameterChangesAreLoggedAndSentAndSaved)
{
    scriptedDevice_t device;
    receive(device, statusWith(12, 7));
    const machineParam_t* wait = parameterAt(15);  // "Wait Before Feeding", 600 ms
    ASSERT_NE(wait, nullptr);
    // Three changes: 600 to 700 and 700 to 650 each add a line to both logs, and the repeated 650
    // adds none.
    device.setParameter(*wait, 700, true);
    device.setParameter(*wait, 650, true);
    device.setParameter(*wait, 650, true);  // unchanged: sent and saved, not logged

    // Matches the logs' timestamp: one- or two-digit day, month and hour, a four-digit year, and
    // two-digit minutes and seconds.
    const std::string date = R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d\d:\d\d)";
    EXPECT_TRUE(std::regex_match(fileText(L"C:/QVR_Printers/12/MachineReport.log"),
                                 std::regex(date + " -> Value of parameter: Wait Before Feeding, has changed from 600 to 700\r\n" +
                                            date + " -> Value of parameter: Wait Before Feeding, has changed from 700 to 650\r\n")))
        << fileText(L"C:/QVR_Printers/12/MachineReport.log");
    EXPECT_TRUE(std::regex_match(fileText(L"C:/QVR_Printers/Parameters Log/Wait Before Feeding.LOG"),
                                 std::regex("Parameter Log: Wait Before Feeding\r\n\r\n\r\n"
                                            "ID #12, " + date + " -> Value has changed from 600 to 700\r\n"
                                            "ID #12, " + date + " -> Value has changed from 700 to 650\r\n")))
        << fileText(L"C:/QVR_Printers/Parameters Log/Wait Before Feeding.LOG");

    // Command 3 each time; the opened mark is set, the first time with the
    // opened list saved.
    const std::vector<packetBuffer_t> queued = device.queuedPackets();
    ASSERT_EQ(queued.size(), 2u);  // the third equals the second, waiting behind the front
    // Bytes 4 and 5 carry the new value little-endian: 0x02BC is 700 and 0x028A is 650.
    EXPECT_EQ(bytesOf(queued[0]), (std::vector<std::uint8_t>{9, 3, 60, 0, 0xBC, 0x02, 0, 0, 1, 1}));
    EXPECT_EQ(bytesOf(queued[1]), (std::vector<std::uint8_t>{9, 3, 60, 0, 0x8A, 0x02, 0, 0, 1, 1}));
    EXPECT_EQ(fileText(L"C:/QVR_Printers/12/Settings/OpenedParams.txt"), "15 Wait Before Feeding\r\n\r\n");
    const std::string saved = fileText(L"C:/QVR_Printers/12/Settings/MachineParameters.txt");
    // rfind at position 0 is a starts-with check: the saved file must open with the version header
    // and then the machine id.
    EXPECT_EQ(saved.rfind("QVR Parameters File Version\r\n2.0\r\n\r\nQVR Machine ID\r\n12\r\n\r\n", 0), 0u);
    EXPECT_NE(saved.find(std::string("\r\n") + "Wait Before Feeding;Miliseconds to wait before feeding media when "
                                               "media-lower sensor turns on;ms\r\n650\r\n"),
              std::string::npos);
}

TEST_F(machineFoldersTest, StoredMachineParametersAreReadBackAndReloaded)
{
    const machineParam_t* wait = parameterAt(15);
    ASSERT_NE(wait, nullptr);
    // The image is the full parameter memory, starting from the default table. Index 15 is read
    // back as the current value, 384 + 15 as the factory value, and word 764 as a bitmask whose
    // bit 15 marks parameter 15 as opened.
    std::vector<std::int32_t> image(::getDefaultParameterTable().begin(), ::getDefaultParameterTable().end());
    image[15] = 650;
    image[384 + 15] = 620;
    image[764] = 1 << 15;
    {
        scriptedDevice_t device;
        receive(device, statusWith(12, 7));
        receive(device, infoWithVersion(1120));
        device.storeMachineParameters(image.data());
        EXPECT_EQ(device.getParamValue(*wait), 650);
        EXPECT_EQ(device.getFactoryValue(*wait), 620);
        EXPECT_EQ(fileText(L"C:/QVR_Printers/12/Settings/OpenedParams.txt"), "15 Wait Before Feeding\r\n\r\n");
        EXPECT_NE(fileText(L"C:/QVR_Printers/12/Settings/Factory_Parameters.txt").find("\r\n620\r\n"), std::string::npos);
    }
    // A later session loads them when the machine first reports itself.
    ASSERT_TRUE(writeRawFile(L"C:/QVR_Printers/12/Settings/OpenedParams.txt",
                             "15 Wait Before Feeding\r\n40 First Tool X\r\n999 Feed upto trim\r\nx\r\n16 Z Move Speed\r\n"));
    // The opened list above names entries 15 and 40, a 999 entry and a stray "x"; the 16 entry
    // after the "x" is never read.
    scriptedDevice_t later;
    receive(later, statusWith(12, 7));
    receive(later, infoWithVersion(1120));
    EXPECT_EQ(later.getParamValue(*wait), 650);
    EXPECT_EQ(later.getFactoryValue(*wait), 620);
    std::int32_t memory[1024];
    later.getParameterMemory(memory);
    // Bits by the parameter's own index (6 found by name); reading stops at "x".
    EXPECT_EQ(memory[764], (1 << 15) | (1 << 6));
    // Parameter 40 falls in the second word: 40 - 32 = 8, so memory[765] has bit 8 set.
    EXPECT_EQ(memory[765], 1 << (40 - 32));
}

// The data root's disk is full. After a restart the stale file is loaded
// first, then the machine's own values come: they stay in the memory, the
// failure is said once with the system's reason, the old files are left
// whole, and a parameter log that could not be started leaves no empty
// file behind (which would never get its heading).
TEST_F(machineFoldersTest, SettingsWritesThatFailAreSaidOnceAndNeverReadBack)
{
    const machineParam_t* wait = parameterAt(15);  // "Wait Before Feeding"
    ASSERT_NE(wait, nullptr);
    std::vector<std::int32_t> image(::getDefaultParameterTable().begin(), ::getDefaultParameterTable().end());
    image[15] = 650;
    {
        scriptedDevice_t earlier;
        receive(earlier, statusWith(12, 7));
        receive(earlier, infoWithVersion(1120));
        earlier.storeMachineParameters(image.data());
    }
    const std::wstring parametersPath = L"C:/QVR_Printers/12/Settings/MachineParameters.txt";
    const std::wstring logPath = L"C:/QVR_Printers/Parameters Log/Wait Before Feeding.LOG";
    // Snapshots of the files as they stand, compared byte for byte once the failing writes are
    // over.
    const std::string staleFile = fileText(parametersPath);
    const std::string staleFactory = fileText(L"C:/QVR_Printers/12/Settings/Factory_Parameters.txt");
    ASSERT_NE(staleFile.find("\r\n650\r\n"), std::string::npos);

    const std::string dataRoot = linuxPathOf(L"C:/QVR_Printers");
    // Clears the fault hook when the test leaves scope, even through a failed ASSERT, so later
    // tests write normally.
    struct noFaultsAtEnd_t {
        ~noFaultsAtEnd_t() { setFileFaultHook({}); }
    } noFaultsAtEnd;
    // Every write under the data root fails with ENOSPC; the size argument is ignored.
    setFileFaultHook([&](fileAccess_e access, const std::string& path, std::uint64_t) {
        return access == fileAccess_e::write_e && path.rfind(dataRoot, 0) == 0 ? ENOSPC : 0;
    });
    scriptedDevice_t device;
    receive(device, statusWith(12, 7));
    receive(device, infoWithVersion(1120));
    ASSERT_EQ(device.getParamValue(*wait), 650);  // the file, until the machine answers
    {
        // Only one disk-full box is expected, and the count is checked as 1 after both the store
        // and the later setParameter.
        scriptedMessageBox_t boxes;
        boxes.expect(L"There is not enough space on the disk.\r\n", MB_OK | MB_ICONERROR, IDOK);
        image[15] = 700;
        device.storeMachineParameters(image.data());
        EXPECT_EQ(device.getParamValue(*wait), 700);
        // Sent and kept; said already, so no second box for the save or the log.
        EXPECT_TRUE(device.setParameter(*wait, 710, true));
        EXPECT_EQ(device.getParamValue(*wait), 710);
        EXPECT_EQ(boxes.shown().size(), 1u);
    }
    // After the failures the parameters and factory files are unchanged, and the parameter log
    // that could not be started does not exist.
    EXPECT_EQ(fileText(parametersPath), staleFile);
    EXPECT_EQ(fileText(L"C:/QVR_Printers/12/Settings/Factory_Parameters.txt"), staleFactory);
    EXPECT_FALSE(std::filesystem::exists(linuxPathOf(logPath)));

    // Room again: the next change starts the log with its heading.
    setFileFaultHook({});
    EXPECT_TRUE(device.setParameter(*wait, 720, true));
    const std::string date = R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d\d:\d\d)";
    EXPECT_TRUE(std::regex_match(fileText(logPath), std::regex("Parameter Log: Wait Before Feeding\r\n\r\n\r\n"
                                                               "ID #12, " + date + " -> Value has changed from 710 to 720\r\n")))
        << fileText(logPath);
    EXPECT_NE(fileText(parametersPath).find("\r\n720\r\n"), std::string::npos);

    // A new failure after a save that went through is said again.
    setFileFaultHook([&](fileAccess_e access, const std::string& path, std::uint64_t) {
        return access == fileAccess_e::write_e && path.rfind(dataRoot, 0) == 0 ? ENOSPC : 0;
    });
    {
        scriptedMessageBox_t boxes;
        boxes.expect(L"There is not enough space on the disk.\r\n", MB_OK | MB_ICONERROR, IDOK);
        // The single expected box shows that an earlier report does not hide a failure that comes
        // after a successful save.
        EXPECT_TRUE(device.setParameter(*wait, 730, true));
    }

    // Only the parameters files fail as the machine's values arrive (the
    // opened list that follows them is written): said all the same, and
    // the memory holds the machine's values, not the older file's.
    setFileFaultHook({});
    EXPECT_TRUE(device.setParameter(*wait, 740, true));
    const std::string kept = fileText(parametersPath);
    ASSERT_NE(kept.find("\r\n740\r\n"), std::string::npos);
    // Fails only writes whose file name starts with MachineParameters.txt or
    // Factory_Parameters.txt, so a name that merely extends one of them also fails, while
    // OpenedParams.txt is written.
    setFileFaultHook([&](fileAccess_e access, const std::string& path, std::uint64_t) {
        const std::string name = std::filesystem::path(path).filename().string();
        const bool parametersFile =
            name.rfind("MachineParameters.txt", 0) == 0 || name.rfind("Factory_Parameters.txt", 0) == 0;
        return access == fileAccess_e::write_e && parametersFile ? ENOSPC : 0;
    });
    {
        scriptedMessageBox_t boxes;
        boxes.expect(L"There is not enough space on the disk.\r\n", MB_OK | MB_ICONERROR, IDOK);
        image[15] = 750;
        device.storeMachineParameters(image.data());
        EXPECT_EQ(device.getParamValue(*wait), 750);
    }
    // The file saved with 740 is unchanged, while memory holds the machine's 750.
    EXPECT_EQ(fileText(parametersPath), kept);
}

// The technician's logs with a disk that fills up part-way through a line:
// the line is not kept in part (the next one would be glued to it for
// ever), the failure is said once as a Settings write's is, and a box that
// could not be shown (another one was open) has said nothing yet. Each log
// is made the largest file, so that the limit stops its append alone.
TEST_F(machineFoldersTest, AppendedLogLinesLandWholeOrNotAtAll)
{
    const std::string date = R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d\d:\d\d)";
    // Each case names a log, how to make its k-th change, and the regex that change's line must
    // match.
    struct case_t {
        const char* name;
        std::wstring path;
        std::function<void(scriptedDevice_t&, int)> change;  // makes the k-th change
        std::function<std::string(int)> line;                // the k-th change's line, as a pattern
    };
    const machineParam_t* wait = parameterAt(15);  // "Wait Before Feeding", 600 ms
    ASSERT_NE(wait, nullptr);
    // The k-th change sets the wait to 600 + 10k, so change 1 goes from 600 to 610 and change 4
    // from 630 to 640; changes 2 and 3 are made even though their lines are not written.
    const auto setWait = [wait](scriptedDevice_t& device, int k) { device.setParameter(*wait, 600 + 10 * k, true); };
    // A change whose line was not written is still made.
    const auto waitChange = [](int k) {
        return "from " + std::to_string(600 + 10 * (k - 1)) + " to " + std::to_string(600 + 10 * k) + "\r\n";
    };
    // tool is captured by reference in the tool-change lambdas and reset for each case, so its
    // speed starts at 0: change k goes from 100(k - 1) to 100k.
    toolInfo_t tool;
    const case_t cases[] = {
        {"machine report", L"C:/QVR_Printers/12/MachineReport.log", setWait,
         [&](int k) { return date + " -> Value of parameter: Wait Before Feeding, has changed " + waitChange(k); }},
        {"parameter log", L"C:/QVR_Printers/Parameters Log/Wait Before Feeding.LOG", setWait,
         [&](int k) { return "ID #12, " + date + " -> Value has changed " + waitChange(k); }},
        {"tool changes", L"C:/QVR_Printers/12/Settings/Updates.txt",
         [&](scriptedDevice_t& device, int k) { tool.setField(&device, 4, toolInfo_t::speed_e, 100 * k); },
         [&](int k) {
             // Updates lines use a 12-hour time with AM or PM and no seconds.
             return R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d\d [AP]M -> Tool #4, speed has changed from )" +
                    std::to_string(100 * (k - 1)) + " to " + std::to_string(100 * k) + "\r\n";
         }},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        tempPrefix_t prefix;
        tool = toolInfo_t();
        scriptedDevice_t device;
        receive(device, statusWith(12, 7));
        c.change(device, 1);
        // Change 1 must be the file's last line before the padding is added.
        std::string before = fileText(c.path);
        ASSERT_TRUE(std::regex_search(before, std::regex(c.line(1) + "$"))) << before;
        // Larger than every other file the change writes.
        while (before.size() < 300000)
            before += std::string(78, '-') + "\r\n";
        // The padding lines are 80 bytes each (78 dashes and CRLF), added until the file reaches
        // at least 300000 bytes.
        ASSERT_TRUE(writeRawFile(c.path, before));
        {
            // The limit leaves 20 bytes of room, less than any of these log lines, so the next
            // append would be cut part-way.
            const writeLimit_t limit(static_cast<long>(before.size()) + 20);
            ASSERT_TRUE(limit.active());
            scriptedMessageBox_t boxes;
            // The test shows the first box itself. Its callback makes change 2 while that box is
            // open, so change 2's failure cannot be shown then. The second expectation is that
            // failure being said once, during change 3, which hits the limit as well.
            boxes.expect({L"Go on?", false, std::nullopt, MB_YESNO, IDYES, [&] { c.change(device, 2); }});
            boxes.expect(L"The file size exceeds the limit allowed and cannot be saved.\r\n", MB_OK | MB_ICONERROR,
                         IDOK);
            messageBox(L"Go on?", MB_YESNO);
            const std::string cut = fileText(c.path);
            // Change 2 left the file exactly as it was, with no partial line.
            EXPECT_TRUE(cut == before) << cut.substr(before.size() - 8);
            c.change(device, 3);
            EXPECT_EQ(boxes.shown().size(), 2u);
            // Change 3 also failed and added no bytes.
            EXPECT_EQ(fileText(c.path).size(), before.size());
        }
        // With the limit gone, change 4 must append exactly one whole line after the padding.
        c.change(device, 4);
        const std::string after = fileText(c.path);
        ASSERT_TRUE(after.compare(0, before.size(), before) == 0);
        const std::string added = after.substr(before.size());
        EXPECT_TRUE(std::regex_match(added, std::regex(c.line(4)))) << added;
    }
}

TEST_F(machineFoldersTest, EmptyModelIsWrittenWholeBeforeItIsHandedOver)
{
    scriptedDevice_t device;
    receive(device, statusWith(12, 7));
    // Built in state 7, the model file is written and handed over through one model-file call, and
    // no packets are queued.
    ASSERT_TRUE(device.buildEmptyModel(1, 50, 0, 0));
    EXPECT_EQ(fileText(L"C:/QVR_Printers/12/EmptyModel.ZS"),
              "$ 0 0 0 0 0 0 -1000 168000 Empty_Model\r\n@ -1000\r\n#\r\n\r\n$\r\n");
    EXPECT_TRUE(device.queuedPackets().empty());
    ASSERT_EQ(device.modelFileCalls().size(), 1u);
    const scriptedDevice_t::modelFile_t call = device.modelFileCalls()[0];
    EXPECT_EQ(call.path, L"C:/QVR_Printers/12/EmptyModel.ZS");
    EXPECT_EQ(std::vector<std::int32_t>({call.kind, call.flag, call.copies, call.lastLayer, call.a, call.b}),
              std::vector<std::int32_t>({2, 1, 1, 1999, 0, 0}));
    EXPECT_TRUE(call.name.empty());
    EXPECT_TRUE(call.displayName.empty());

    // In the paused state the build also queues two packets next to the handover.
    receive(device, statusWith(12, 2));  // paused
    ASSERT_TRUE(device.buildEmptyModel(3, 300, 1, 2));
    EXPECT_EQ(fileText(L"C:/QVR_Printers/12/EmptyModel.ZS"),
              "$ 0 0 0 0 0 34 24000 168000 Empty_Model\r\n@ 24000\r\n#\r\n@ 24000\r\n#\r\n@ 24000\r\n#\r\n\r\n$\r\n");
    std::vector<std::vector<std::uint8_t>> queued;
    for (const packetBuffer_t& p : device.queuedPackets())
        queued.push_back(bytesOf(p));
    EXPECT_EQ(queued, (std::vector<std::vector<std::uint8_t>>{{1, 132}, {7, 157, 0, 0, 0, 0, 1, 2}}));
    EXPECT_EQ(device.modelFileCalls().size(), 2u);

    // A model that cannot be written is not built, old or new.
    std::filesystem::remove(linuxPathOf(L"C:/QVR_Printers/12/EmptyModel.ZS"));
    // A directory in the file's place makes the write fail: the build returns false, queues
    // nothing, makes no call and leaves no .tmp file.
    std::filesystem::create_directory(linuxPathOf(L"C:/QVR_Printers/12/EmptyModel.ZS"));
    scriptedDevice_t failing;
    receive(failing, statusWith(12, 7));
    EXPECT_FALSE(failing.buildEmptyModel(6, 50, 1, 1));
    EXPECT_TRUE(failing.queuedPackets().empty());
    EXPECT_TRUE(failing.modelFileCalls().empty());
    EXPECT_FALSE(std::filesystem::exists(linuxPathOf(L"C:/QVR_Printers/12/EmptyModel.ZS.tmp")));
}

TEST_F(machineFoldersTest, HistoryFileNamesAreDatedAndFree)
{
    scriptedDevice_t device;
    receive(device, statusWith(12, 7));
    const std::wregex pattern(LR"(C:/QVR_Printers/12/History/\d\d[A-Z][a-z]{2}\d\d_\d{4}(_2)?\.TXT)");
    // Retried when the minute changes between the two names.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::wstring first = device.getNewHistoryFilePath();
        ASSERT_TRUE(std::regex_match(first, pattern));
        // Writing the first name makes that name taken, so the second call must return the _2
        // variant of the same base.
        ASSERT_TRUE(writeRawFile(first, "x"));
        const std::wstring second = device.getNewHistoryFilePath();
        const std::wstring base = first.substr(0, first.size() - 4);
        // A different base means the minute changed between the two calls, so the attempt is
        // retried, up to three times.
        if (second.compare(0, base.size(), base) != 0)
            continue;
        EXPECT_EQ(second, base + L"_2.TXT");
        return;
    }
    FAIL() << "the minute kept changing";
}

TEST_F(machineFoldersTest, SlicerAndStatusProgramCommandLines)
{
    std::vector<std::wstring> started;
    // The hook records each command line instead of starting a program, and reports success.
    setLauncherHook([&](const std::wstring& line) {
        started.push_back(line);
        return true;
    });
    scriptedDevice_t device;
    fileSendParams_t request;
    request.name = L"C:/m/part.zs";
    request.displayName = L"tech";
    request.setInteger(1, 2);
    request.setInteger(12, 1);
    // The expected lines show 3 as -m, 7 as -h, integer 1 as -l and integer 12 as -t, and the call
    // with true adds a trailing -q.
    EXPECT_TRUE(device.runSlicer(request, 3, true, 7));
    EXPECT_TRUE(device.runSlicer(request, 3, false, 7));
    // A _tempQVRfile.zs name is cut to a quoted base path, an empty name adds nothing after the
    // id, and id 0 gives the program path alone.
    EXPECT_TRUE(device.runStatusProgram(machineHostIDname_t(L"srv", 12, L"M", 0, 0), L"C:/x/part_tempQVRfile.zs"));
    EXPECT_TRUE(device.runStatusProgram(machineHostIDname_t(L"srv", 12, L"M", 0, 0), L""));
    EXPECT_TRUE(device.runStatusProgram(machineHostIDname_t(L"srv", 0, L"M", 0, 0), L"C:/x/y.zs"));
    setLauncherHook({});
    const std::wstring slicer = L"\"C:\\Program Files\\Corvanta\\Ondrel\\Ondrel.exe\"";
    const std::wstring status = L"\"C:\\Program Files\\Corvanta\\Ondrel\\Pirmelon.exe\"";
    EXPECT_EQ(started, (std::vector<std::wstring>{
                           slicer + L" -s \"C:/m/part.zs\" -m 3 -l 2 -o \"tech\" -t 1 -h 7 -q",
                           slicer + L" -s \"C:/m/part.zs\" -m 3 -l 2 -o \"tech\" -t 1 -h 7",
                           status + L" srv 12 \"C:/x/part\"",
                           status + L" srv 12",
                           status,
                       }));
}

}  // namespace
