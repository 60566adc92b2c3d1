// The client device's requests to the server, its machine commands and unit
// conversions, and the records the server tells it about.
#include "link/inputStream.h"
#include "link/qvrClientDev.h"
#include "link/socketRequestStream.h"
#include "machine/fileUtils.h"
#include "machine/globalNames.h"
#include "machine/littleEndian.h"
#include "machine/longnameStream.h"
#include "machine/machineParam.h"
#include "machine/registryUtils.h"
#include "machine/systemInfo.h"
#include "machine/units.h"
#include "machine/wstr.h"
#include "platform/files.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Turns user actions into request packets for the server, sends machine commands chosen by the
// machine's state, fetches per-layer records in bounded batches, converts lengths between
// millimetres, nanometres and motor steps, and keeps the records the server reports. Requests are
// built either by socketRequestStream_t and finished by qvrClientSocket_t::finishRequest, or by
// the qvrClientSocket_t builders, and every one reaches the queue through queueRequestBuffer.
// Shared state is read and written under `lock`, and the setters that call notify do so only after
// the lock is released. Axis numbers 0 to 4 index the step-size parameter names below.
constexpr const wchar_t* stepSizeNames[] = {L"X Step Size", L"Y Step Size", L"Z Step Size", L"Pump Step Size",
                                            L"Feeder Step Size"};

// Lengths far beyond any machine, kept so that no product or sum overflows.
constexpr std::int64_t lengthLimit = std::int64_t{1} << 52;

// Clamps into plus or minus 2^52, so 2^60 becomes 2^52. 2^52 is exactly representable as a double,
// so the double clamp in mmToSteps maps back to the same integer.
std::int64_t clampLength(std::int64_t value)
{
    return std::clamp(value, -lengthLimit, lengthLimit);
}

}  // namespace

// --- queue requests ------------------------------------------------------------------

bool qvrClientDev_t::queueRequestBuffer(const packetBuffer_t& request)
{
    // Packets that are not request messages, or that are empty, are refused before the lock is
    // taken.
    if (request.kind() != packetBuffer_t::requestMessage || request.length() <= 0)
        return false;
    lockGuard_t guard(lock);
    // The refusal check and the push share one lock hold, so no other thread holding the lock can
    // change the outcome between them.
    if (refusesSendsLocked())
        return false;
    queue.push(request);
    return true;
}

bool qvrClientDev_t::queueRequest(outputStream_t& stream)
{
    // When finishRequest fails, nothing is queued and false is returned. The void wrappers below
    // drop that result.
    packetBuffer_t request(qvrClientSocket_t::messageCapacity);
    if (!qvrClientSocket_t::finishRequest(request, stream))
        return false;
    return queueRequestBuffer(request);
}

void qvrClientDev_t::queueWord(const wchar_t* word)
{
    socketRequestStream_t request(word);
    queueRequest(request);
}

void qvrClientDev_t::pauseQueue(std::int32_t n)
{
    socketRequestStream_t request(L"PAUSEQUEUE");
    request << n;
    queueRequest(request);
}

void qvrClientDev_t::resumeQueue(std::int32_t n)
{
    socketRequestStream_t request(L"RESUMEQUEUE");
    request << n;
    queueRequest(request);
}

void qvrClientDev_t::buildPartialModel(std::int32_t n)
{
    socketRequestStream_t request(L"BUILDPARTIALMODEL");
    request << n;
    queueRequest(request);
}

void qvrClientDev_t::removeFromQueue(std::int32_t index, const std::wstring& password)
{
    // The password is given to the stream's constructor for the requests that need one; the other
    // requests are built with the word alone.
    socketRequestStream_t request(L"REMOVEFROMQUEUE", password);
    request << index;
    queueRequest(request);
}

void qvrClientDev_t::moveFileInQueue(std::int32_t from, std::int32_t to, const std::wstring& password)
{
    socketRequestStream_t request(L"MOVEFILEINQUEUE", password);
    // The source position is written before the target, so the order of the arguments is the order
    // on the wire.
    request << from << to;
    queueRequest(request);
}

void qvrClientDev_t::clearQueue(const std::wstring& password)
{
    socketRequestStream_t request(L"CLEARQUEUE", password);
    queueRequest(request);
}

void qvrClientDev_t::cancelBuild(std::int32_t index, const std::wstring& password)
{
    socketRequestStream_t request(L"CANCELBUILD", password);
    request << index;
    queueRequest(request);
}

void qvrClientDev_t::sendMachineName(const std::wstring& name)
{
    socketRequestStream_t request(L"SENDMACHINENAME");
    request.writeString(name);
    queueRequest(request);
}

void qvrClientDev_t::requestMachineLog(std::int32_t n)
{
    socketRequestStream_t request(L"MACHINELOGDATA");
    request << n;
    queueRequest(request);
}

void qvrClientDev_t::createDumpFile(const std::wstring& a, const std::wstring& b)
{
    socketRequestStream_t request(L"CREATEDUMPFILE");
    request.writeString(a);
    request.writeString(b);
    queueRequest(request);
}

void qvrClientDev_t::requestQueueInfo() { queueWord(L"QUEUEINFO"); }

void qvrClientDev_t::requestFileSenderInfo() { queueWord(L"FILESENDERINFO"); }

void qvrClientDev_t::requestErrorHistory() { queueWord(L"ERRORLOGINFO"); }

void qvrClientDev_t::closeMasterProgram() { queueWord(L"CLOSEMASTERPROGRAM"); }

void qvrClientDev_t::requestTimeEstimate(std::int32_t a, std::int32_t b)
{
    packetBuffer_t request(qvrClientSocket_t::messageCapacity);
    // When the builder fails, the request is dropped without a sign to the caller. The same holds
    // for stopSlicing and sendFileToMachine.
    if (qvrClientSocket_t::buildTimeEstimate(request, a, b))
        queueRequestBuffer(request);
}

void qvrClientDev_t::stopSlicing()
{
    packetBuffer_t request(qvrClientSocket_t::messageCapacity);
    if (qvrClientSocket_t::buildStopSlicing(request))
        queueRequestBuffer(request);
}

void qvrClientDev_t::sendFileToMachine(std::int32_t index, const fileSendParams_t& record, bool move)
{
    packetBuffer_t request(qvrClientSocket_t::messageCapacity);
    if (qvrClientSocket_t::buildFileToMachine(request, index, record, move))
        queueRequestBuffer(request);
}

// --- model files (the hand-over itself is in qvrClientDevUpload.cpp) ----------------------

fileSendParams_t qvrClientDev_t::getPendingModelFile()
{
    lockGuard_t guard(lock);
    return pendingFile_;
}

int qvrClientDev_t::getUploadProgress()
{
    lockGuard_t guard(lock);
    // -1 means there is no socket, which keeps it apart from an upload that stands at 0.
    return socket_ != nullptr ? socket_->uploadProgress() : -1;
}

// --- machine commands ---------------------------------------------------------------------

void qvrClientDev_t::moveZtoSafePos()
{
    // Both parameters are looked up before the lock is taken. A missing parameter counts as 0 in
    // the sum.
    const machineParam_t* safe = findParameter(-1, L"Z Safe Pos");
    const machineParam_t* delta = findParameter(-1, L"Z Base Delta");
    std::int64_t target;
    {
        lockGuard_t guard(lock);
        // The sum is formed in 64 bits. For example, 50,000,000 + 2,000,000,000 + 200,000,000 =
        // 2,250,000,000 is above INT32_MAX, so the check below returns without sending.
        target = static_cast<std::int64_t>(safe != nullptr ? parameters[safe->index()] : 0) +
                 status.measuredHeight() + (delta != nullptr ? parameters[delta->index()] : 0);
    }
    // A sum the machine cannot take is not sent wrapped.
    if (target < std::numeric_limits<std::int32_t>::min() || target > std::numeric_limits<std::int32_t>::max())
        return;
    sendCommandArgs(129, 1, 2, 4, static_cast<std::int32_t>(target));
}

void qvrClientDev_t::prepareForBatch()
{
    // The cases differ only in the commands sent ahead of command 1: states 1 and 7 send 4 and 146
    // first, state 2 sends 146 first, and state 5 sends nothing at all.
    switch (getMachineState()) {
    case 5:
        break;
    case 1:
    case 7:
        sendCommand(4);
        sendCommand(146);
        sendCommand(1);
        break;
    case 2:
        sendCommand(146);
        sendCommand(1);
        break;
    default:
        sendCommand(1);
        break;
    }
}

void qvrClientDev_t::releaseFromBatch()
{
    // Command 4 goes first only in state 7. Command 158 is always sent.
    if (getMachineState() == 7)
        sendCommand(4);
    sendCommand(158);
}

bool qvrClientDev_t::hasLayerRequestWaiting()
{
    lockGuard_t guard(lock);
    // Looks for device packets whose byte 1 is 10, the same number requestLayerRecords passes to
    // sendCommandArgs, so that an unsent layer request counts as waiting.
    for (const packetBuffer_t& packet : queue.packets()) {
        if (packet.kind() == packetBuffer_t::devicePacket && packet.length() >= 2 && packet.u8(1) == 10)
            return true;
    }
    return false;
}

void qvrClientDev_t::requestLayerRecords(std::int32_t maxRequests)
{
    std::int32_t layers;
    {
        lockGuard_t guard(lock);
        // Only the count is read under this short lock. A count of zero or less asks for nothing
        // and leaves the counters as they are.
        layers = status.layerRecordCount();
    }
    if (layers <= 0)
        return;
    // Layers past the table are never stored, so they are not asked for
    // either: asking would leave the fetch stale and restart it for ever.
    const std::int32_t last = std::min(layers, layerRecordCapacity - 1);
    lockGuard_t guard(lock);
    // Stale means that an answer is missing (the received index lags the requested one) and no
    // request is still waiting in the queue to produce it.
    const bool stale = lastReceivedLayer_ < lastRequestedLayer_ && !hasLayerRequestWaiting();
    if (!stale) {
        std::int32_t made = 0;
        // One command per layer, at most maxRequests per call. For example, with 10 requested, a
        // last layer of 100 and a maximum of 5, layers 11 to 15 are asked for and the method
        // returns.
        while (lastRequestedLayer_ < last && made < maxRequests) {
            ++lastRequestedLayer_;
            sendCommandArgs(10, 2, lastRequestedLayer_);
            ++made;
        }
        // The method falls through to the restart only when the requested index has passed the
        // last layer. For example, 40 layers were requested and a new build has 3.
        if (last >= lastRequestedLayer_)
            return;
    }
    // Stale, or the build has fewer layers than were asked for: start again.
    lastRequestedLayer_ = 0;
    // -1 marks that nothing is received yet, so the new request for layer 0 counts as outstanding.
    lastReceivedLayer_ = -1;
    sendCommandArgs(10, 2, 0);
}

layerRecord_t qvrClientDev_t::getLayerRecord(std::int32_t index)
{
    // An index outside the table returns a default record without taking the lock.
    if (index < 0 || index >= layerRecordCapacity)
        return layerRecord_t();
    lockGuard_t guard(lock);
    return layerRecords_[static_cast<std::size_t>(index)];
}

std::int32_t qvrClientDev_t::getLastReceivedLayerIndex()
{
    lockGuard_t guard(lock);
    return lastReceivedLayer_;
}

std::int32_t qvrClientDev_t::getLastRequestedLayerIndex()
{
    lockGuard_t guard(lock);
    return lastRequestedLayer_;
}

// --- units -----------------------------------------------------------------------------

std::int32_t qvrClientDev_t::stepSizeOf(std::int32_t axis)
{
    // An axis outside 0 to 4, or a step-size parameter that is missing, gives 0.
    if (axis < 0 || axis >= static_cast<std::int32_t>(std::size(stepSizeNames)))
        return 0;
    const machineParam_t* param = findParameter(-1, stepSizeNames[axis]);
    return param != nullptr ? getParamValue(*param) : 0;
}

std::int64_t qvrClientDev_t::nanoToSteps(std::int32_t axis, std::int64_t nanometres)
{
    return nanoToStepsWith(stepSizeOf(axis), clampLength(nanometres));
}

std::int64_t qvrClientDev_t::stepsToNano(std::int32_t axis, std::int64_t steps)
{
    // Step sizes fit 31 bits, so a clamped step count cannot overflow.
    return stepsToNanoWith(stepSizeOf(axis), std::clamp<std::int64_t>(steps, -(std::int64_t{1} << 31),
                                                                      std::int64_t{1} << 31));
}

std::int64_t qvrClientDev_t::mmToSteps(std::int32_t axis, double mm)
{
    // Truncates toward zero. For example, 1.2345678 mm gives 1234567 nm.
    const double nanometres = std::trunc(mm * 1000000.0);
    // NaN gives 0 steps. Infinities pass this check and are clamped to plus or minus 2^52 below,
    // so the cast to int64 stays defined.
    if (std::isnan(nanometres))
        return 0;
    const double limit = static_cast<double>(lengthLimit);
    return nanoToSteps(axis, static_cast<std::int64_t>(std::clamp(nanometres, -limit, limit)));
}

double qvrClientDev_t::stepsToMm(std::int32_t axis, std::int64_t steps)
{
    return static_cast<double>(stepsToNano(axis, steps)) / 1000000.0;
}

std::wstring qvrClientDev_t::motorName(std::int32_t axis)
{
    // The global qualifier calls the free function, not this member again.
    return ::motorName(axis);
}

std::wstring qvrClientDev_t::toolTypeName(std::int32_t type)
{
    // Types 1, 2, 3, 8, 10 and 11 are "Unused Tool". Any number not listed, negative ones
    // included, is "---Error---".
    switch (type) {
    case 0: return L"Cutting Knife";
    case 4: return L"AG mini (1mm)";
    case 5: return L"AG midi (3mm)";
    case 6: return L"AG maxi (6mm)";
    case 7: return L"AG maxi 2 (6mm)";
    case 9: return L"Trim Knife";
    case 1:
    case 2:
    case 3:
    case 8:
    case 10:
    case 11: return L"Unused Tool";
    default: return L"---Error---";
    }
}

void qvrClientDev_t::getBaseDirectory(std::wstring& out)
{
    // Read from the current user's hive with an empty default. The result of creating the folder
    // is ignored, and `out` is set either way.
    out = regReadString(qvrCommRegistryKey, baseDirectoryValueName, L"", HKEY_CURRENT_USER);
    createFolder(out);
}

bool qvrClientDev_t::setBaseDirectory(const std::wstring& folder)
{
    // Every device builds its paths below the data root, so the setting
    // never names a folder that is not there.
    if (!createFolder(folder))
        return false;
    return regWriteString(qvrCommRegistryKey, baseDirectoryValueName, folder, HKEY_CURRENT_USER);
}

// --- the machine's identity ----------------------------------------------------------------

void qvrClientDev_t::setMachineID(std::int32_t id)
{
    // Ids below 1 are ignored, with no write and no report.
    if (id < 1)
        return;
    const machineParam_t* idParam = findParameter(0, L"Machine ID");
    bool saved = true;
    {
        lockGuard_t guard(lock);
        parameters[idParam != nullptr ? idParam->index() : 0] = id;
        // The status id is switched to the new one so that the folder and file paths below resolve
        // for it, then it is restored at the end of the block.
        const std::uint32_t previous = status.machineID();
        status.setMachineID(static_cast<std::uint32_t>(id));
        bool existed = false;
        createFolder(getMachineFolder(), &existed);
        createMachineFolders();
        // Only a freshly created machine folder gets a parameters file written from memory. An
        // existing folder keeps its file.
        if (!existed)
            saved = writeParametersFile(getParametersFilePath(), nullptr, L"");
        // Either way the memory now holds what the machine's files say.
        loadMachineParameters();
        // Puts the device's own id back, so that only the files and the parameters in memory
        // reflect the new id.
        status.setMachineID(previous);
    }
    // Said outside the lock, which the box's own thread may need.
    settingsWriteChecked(saved);
}

bool qvrClientDev_t::openOffline(std::int32_t id)
{
    std::wstring folder;
    {
        lockGuard_t guard(lock);
        // Works only while linkState is 0. Otherwise it returns false and changes nothing.
        if (linkState != 0)
            return false;
        status.setMachineID(static_cast<std::uint32_t>(id));
    }
    if (!isFolder(getMachineFolder()))
        return false;
    // Used when the version file is missing or does not read as a number.
    std::int32_t version = 2050;
    {
        longname_ifstream in(getEmbeddedVersionPath());
        std::int32_t read = 0;
        if (in.is_open() && (in >> read))
            version = read;
    }
    {
        lockGuard_t guard(lock);
        info.setEmbeddedVersion(static_cast<std::uint16_t>(version));
    }
    loadMachineParameters();
    lockGuard_t guard(lock);
    // The offline name is "#" followed by the id, for example "#12".
    machineName = L"#" + toStr(id);
    return true;
}

void qvrClientDev_t::setServerMachineID(std::uint32_t id)
{
    lockGuard_t guard(lock);
    const std::uint32_t previous = status.machineID();
    status.setMachineID(id);
    // The change hook runs only on a real change, under the lock, and is given the previous id.
    if (previous != id)
        onMachineIdChanged(previous);
}

void qvrClientDev_t::takeParameterBlock(const std::uint8_t* bytes4096, bool localHost)
{
    // No bytes are read in this case, so the block is ignored.
    if (localHost) {
        // The server shares this computer's files: they are the newer copy.
        loadMachineParameters();
        return;
    }
    std::int32_t words[memoryWords];
    // Each word is read little-endian from 4 bytes, so the buffer must hold 4 * memoryWords bytes.
    // For example, bytes 01 00 00 00 give 1.
    for (std::int32_t i = 0; i < memoryWords; ++i)
        words[i] = le::getI32(bytes4096 + 4 * i);
    storeMachineParameters(words);
}

// --- what the server tells ------------------------------------------------------------------

void qvrClientDev_t::setMachineName(const std::wstring& name)
{
    lockGuard_t guard(lock);
    machineName = name;
}

void qvrClientDev_t::setEmbeddedVersionText(const std::wstring& text)
{
    lockGuard_t guard(lock);
    embeddedVersionText = text;
}

void qvrClientDev_t::setExtraVersionText(const std::wstring& text)
{
    lockGuard_t guard(lock);
    extraVersionText_ = text;
}

void qvrClientDev_t::setLogFileNames(const std::wstring& first, const std::wstring& second)
{
    {
        lockGuard_t guard(lock);
        logFileNames_[0] = first;
        logFileNames_[1] = second;
    }
    notify(117);
}

void qvrClientDev_t::setTimeEstimate(std::int32_t estimate, std::int32_t threshold)
{
    {
        lockGuard_t guard(lock);
        timeEstimate[0] = estimate;
        timeEstimate[1] = threshold;
    }
    notify(113);
}

void qvrClientDev_t::setMachineLogText(const std::wstring& text)
{
    {
        lockGuard_t guard(lock);
        machineLogText_ = text;
    }
    notify(147);
}

void qvrClientDev_t::setFileInfo(const fileInfo_t& record)
{
    bool changed;
    {
        lockGuard_t guard(lock);
        // A change is reported unless both the old and the new record are absent, so repeated
        // empty reports send no notification.
        changed = record.isPresent() || fileInfo.isPresent();
        fileInfo = record;
    }
    if (changed)
        notify(133);
}

void qvrClientDev_t::setModelInfo(const qvrHostModelInfo_t& record)
{
    {
        lockGuard_t guard(lock);
        modelInfo = record;
    }
    notify(120);
}

void qvrClientDev_t::setErrorHistory(const errorHistory_t& record)
{
    lockGuard_t guard(lock);
    errorHistory_ = record;
    // Re-arms takeErrorHistory, so the new record is handed out once.
    errorHistoryTaken_ = false;
}

void qvrClientDev_t::setServerMachines(const std::vector<machineHostIDname_t>& machines)
{
    lockGuard_t guard(lock);
    serverMachines_ = machines;
}

void qvrClientDev_t::setServerVersion(double version)
{
    lockGuard_t guard(lock);
    serverVersion_ = version;
}

void qvrClientDev_t::setPausingUser(const std::wstring& user)
{
    lockGuard_t guard(lock);
    pausingUser = user;
}

void qvrClientDev_t::setSlicerStatusText(const std::wstring& text)
{
    lockGuard_t guard(lock);
    slicerStatusText_ = text;
}

void qvrClientDev_t::setWrongPassword(bool wrong)
{
    lockGuard_t guard(lock);
    wrongPassword_ = wrong;
}

void qvrClientDev_t::setQueueChangeCount(std::uint32_t count)
{
    lockGuard_t guard(lock);
    queueChangeCount_ = count;
}

void qvrClientDev_t::setAddedFileIndex(std::int32_t index)
{
    lockGuard_t guard(lock);
    addedFileIndex_ = index;
}

void qvrClientDev_t::readQueueInfo(inputStream_t& in)
{
    std::vector<fileSendParams_t> list;
    in >> list;
    // The list is read and counted before the lock is taken. For example, 3 entries, 2 of them
    // showing this user's name, give 2 own entries.
    const std::wstring user = getUserName();
    const auto own = std::count_if(list.begin(), list.end(),
                                   [&](const fileSendParams_t& entry) { return entry.displayName == user; });
    lockGuard_t guard(lock);
    buildQueue = std::move(list);
    ownQueueEntries_ = static_cast<std::int32_t>(own);
}

// --- getters -------------------------------------------------------------------------------

errorHistory_t qvrClientDev_t::getErrorHistory()
{
    // Each getter copies its value under the lock, so a caller never sees a value part-way through
    // a setter's write.
    lockGuard_t guard(lock);
    return errorHistory_;
}

std::optional<errorHistory_t> qvrClientDev_t::takeErrorHistory()
{
    lockGuard_t guard(lock);
    // Only the first call after each setErrorHistory returns the record. Later calls get nullopt
    // until the next set.
    if (errorHistoryTaken_)
        return std::nullopt;
    errorHistoryTaken_ = true;
    return errorHistory_;
}

std::vector<machineHostIDname_t> qvrClientDev_t::getServerMachines()
{
    lockGuard_t guard(lock);
    return serverMachines_;
}

std::pair<std::wstring, std::wstring> qvrClientDev_t::getLogFileNames()
{
    lockGuard_t guard(lock);
    return {logFileNames_[0], logFileNames_[1]};
}

std::wstring qvrClientDev_t::getMachineLogText()
{
    lockGuard_t guard(lock);
    return machineLogText_;
}

std::wstring qvrClientDev_t::getSlicerStatusText()
{
    lockGuard_t guard(lock);
    return slicerStatusText_;
}

std::wstring qvrClientDev_t::getExtraVersionText()
{
    lockGuard_t guard(lock);
    return extraVersionText_;
}

std::pair<std::int32_t, std::int32_t> qvrClientDev_t::getTimeEstimate()
{
    lockGuard_t guard(lock);
    return {timeEstimate[0], timeEstimate[1]};
}

double qvrClientDev_t::getServerVersion()
{
    lockGuard_t guard(lock);
    return serverVersion_;
}

std::int32_t qvrClientDev_t::getOwnQueueEntries()
{
    lockGuard_t guard(lock);
    return ownQueueEntries_;
}

std::uint32_t qvrClientDev_t::getQueueChangeCount()
{
    lockGuard_t guard(lock);
    return queueChangeCount_;
}

bool qvrClientDev_t::getWrongPassword()
{
    lockGuard_t guard(lock);
    return wrongPassword_;
}

std::int32_t qvrClientDev_t::getAddedFileIndex()
{
    lockGuard_t guard(lock);
    return addedFileIndex_;
}

std::wstring qvrClientDev_t::getHost()
{
    lockGuard_t guard(lock);
    return host_;
}

int qvrClientDev_t::getPort()
{
    lockGuard_t guard(lock);
    return port_;
}

std::int32_t qvrClientDev_t::getRequestedMachineID()
{
    lockGuard_t guard(lock);
    return requestedMachineId_;
}

bool qvrClientDev_t::hasControlAccess()
{
    lockGuard_t guard(lock);
    return socket_ != nullptr && socket_->hasControlAccess();
}

bool qvrClientDev_t::isListenerSocket()
{
    lockGuard_t guard(lock);
    return fromListener_;
}

std::uint32_t qvrClientDev_t::sentCount()
{
    lockGuard_t guard(lock);
    return sentCount_;
}

fileInfo_t qvrClientDev_t::getFileInfo()
{
    // Forwards to the base class's version.
    return qvrCommDev_t::getFileInfo();
}

std::wstring qvrClientDev_t::accessModeText()
{
    return hasControlAccess() ? L"Control Access" : L"View Only";
}

bool qvrClientDev_t::isSameMachine(const machineHostIDname_t& machine)
{
    lockGuard_t guard(lock);
    // Both the id and the host must match. The same id on another host is a different machine.
    return requestedMachineId_ == machine.machineID && host_ == machine.host;
}
