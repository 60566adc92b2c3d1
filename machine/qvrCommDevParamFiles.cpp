// The machine's parameters files (MachineParameters.txt, Factory_Parameters.txt,
// OpenedParams.txt): the device holds its lock and hands its memory to the
// parameters-file module, which knows the format.
#include "machine/longnameStream.h"
#include "machine/machineParam.h"
#include "machine/messageBox.h"
#include "machine/openedParams.h"
#include "machine/parametersFile.h"
#include "machine/qvrCommDev.h"
#include "machine/systemInfo.h"
#include "machine/textFileIo.h"
#include "platform/winConstants.h"
#include <algorithm>
#include <span>

bool qvrCommDev_t::writeParametersFile(const std::wstring& path, const std::int32_t* memory,
                                       const std::wstring& comment)
{
    // The glue form is decided once for the whole write.
    const bool compact = isEmbeddedVersionAtLeast1120();
    lockGuard_t guard(lock);
    const std::span<const std::int32_t> image(memory != nullptr ? memory : parameters, memoryWords);
    return ::writeParametersFile(path, image, status.machineID(), compact, comment);
}

std::wstring qvrCommDev_t::readParametersFile(const std::wstring& path, std::int32_t* memory, std::wstring* comment)
{
    const bool compact = isEmbeddedVersionAtLeast1120();
    lockGuard_t guard(lock);
    const std::span<std::int32_t> image(memory != nullptr ? memory : parameters, memoryWords);
    // Into the device's own memory the profiles replace its list; into an
    // image they land in the image only.
    return ::readParametersFile(path, image, compact, memory != nullptr ? nullptr : &glueProfiles, comment);
}

std::wstring qvrCommDev_t::readWholeParametersFile(const std::wstring& path, std::int32_t* memory)
{
    const bool compact = isEmbeddedVersionAtLeast1120();
    return ::readWholeParametersFile(path, std::span<std::int32_t>(memory, memoryWords), compact);
}

bool qvrCommDev_t::saveParametersFile()
{
    return settingsWriteChecked(writeParametersFile(getParametersFilePath(), nullptr, L""));
}

bool qvrCommDev_t::saveOpenedParams()
{
    const std::wstring path = getOpenedParamsPath();
    bool written = false;
    {
        lockGuard_t guard(lock);
        written = replaceTextFile(path, openedParamsText(std::span<const std::int32_t>(parameters, memoryWords)));
    }
    return settingsWriteChecked(written);
}

bool qvrCommDev_t::settingsWriteChecked(bool written)
{
    // Said with the system's reason, and once: a full disk fails every
    // save that follows, and one box tells all there is to tell until a
    // save goes through again. Never under the device lock, which the
    // user-interface thread needs while the box is open.
    if (written) {
        settingsWriteFailureSaid_.store(false);
        return true;
    }
    if (settingsWriteFailureSaid_.load())
        return false;
    const std::wstring reason = lastErrorText();
    if (onDeviceThread()) {
        // A box would hold the link until somebody answered it: the owner
        // window's thread says it instead, the latest reason once.
        {
            lockGuard_t guard(lock);
            settingsWriteFailureReason_ = reason;
        }
        notify(settingsWriteFailedCode);
        return false;
    }
    saySettingsWriteFailure(reason);
    return false;
}

void qvrCommDev_t::saySettingsWriteFailure(const std::wstring& reason)
{
    if (settingsWriteFailureSaid_.exchange(true))
        return;
    // A box that could not be shown (another one is open) has said
    // nothing: the next failure tries again.
    if (messageBox(reason, MB_OK | MB_ICONERROR) == 0)
        settingsWriteFailureSaid_.store(false);
}

void qvrCommDev_t::sayReportedSettingsWriteFailure()
{
    std::wstring reason;
    {
        lockGuard_t guard(lock);
        reason.swap(settingsWriteFailureReason_);
    }
    if (!reason.empty())
        saySettingsWriteFailure(reason);
}

bool qvrCommDev_t::appendToLog(const std::wstring& path, const std::string& text)
{
    return settingsWriteChecked(appendTextFile(path, text));
}

void qvrCommDev_t::storeMachineParameters(const std::int32_t* memory)
{
    const bool compact = isEmbeddedVersionAtLeast1120();
    const std::wstring parametersPath = getParametersFilePath();
    const std::wstring factoryPath = getFactoryParametersPath();
    std::string parametersText;
    std::string factoryText;
    bool written = false;
    {
        lockGuard_t guard(lock);
        // A copy, so that a caller's image may be the current memory itself.
        std::vector<std::int32_t> source(memory != nullptr ? memory : machineParameters,
                                         (memory != nullptr ? memory : machineParameters) + memoryWords);
        const std::uint32_t machineNumber = status.machineID();
        parametersText = parametersFileText(source, machineNumber, compact, L"");
        // Without a factory block the factory values are the built-in
        // defaults, whose glue table is in the compact form.
        factoryText = compact ? parametersFileText(std::span<const std::int32_t>(source).subspan(factoryBlockWord),
                                                   machineNumber, true, L"")
                              : parametersFileText(::getDefaultParameterTable(), machineNumber, true, L"");
        written = replaceTextFile(parametersPath, parametersText) && replaceTextFile(factoryPath, factoryText);
        std::copy(source.begin() + openedBitmapWord, source.begin() + openedBitmapWord + 4,
                  parameters + openedBitmapWord);
    }
    settingsWriteChecked(written);
    // The current memory takes the machine's values through the very text
    // the files were written from, never by reading the files back: a file
    // that could not be replaced still holds older values, which would
    // otherwise stand in for the machine's.
    {
        lockGuard_t guard(lock);
        ::readParametersText(parametersText, std::span<std::int32_t>(parameters, memoryWords), compact,
                             &glueProfiles, nullptr);
        if (compact) {
            ::readParametersText(factoryText,
                                 std::span<std::int32_t>(parameters + factoryBlockWord, memoryWords - factoryBlockWord),
                                 true, nullptr, nullptr);
        }
    }
    saveOpenedParams();
}

void qvrCommDev_t::loadMachineParameters()
{
    const bool compact = isEmbeddedVersionAtLeast1120();
    const std::wstring factoryPath = getFactoryParametersPath();
    const std::wstring openedPath = getOpenedParamsPath();
    readParametersFile(getParametersFilePath(), nullptr, nullptr);
    lockGuard_t guard(lock);
    if (compact) {
        ::readParametersFile(factoryPath,
                             std::span<std::int32_t>(parameters + factoryBlockWord, memoryWords - factoryBlockWord),
                             true, nullptr, nullptr);
    }
    basic_longname_ifstream<char> opened(openedPath);
    if (opened.is_open()) {
        readOpenedParams(opened, std::span<std::int32_t>(parameters, memoryWords));
    } else {
        for (std::int32_t w = 0; w < 4; ++w)
            parameters[openedBitmapWord + w] = 0;
    }
}
