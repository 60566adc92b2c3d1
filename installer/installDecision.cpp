/*
 * Turns what the distribution and the registry show into the installer's first step: an outcome
 * that ends the run (no slicer, nothing to install) or a question, together with the choice that
 * the worker carries out after a Yes. Distribution files are looked for by their bare names, so
 * relative to the current folder. Before any question is asked, it cleans up the slicer folder
 * after an earlier run that did not end.
 */
#include "installer/installDecision.h"

#include "installer/driverReplacement.h"
#include "installer/installerNames.h"
#include "machine/fileUtils.h"
#include "machine/globalNames.h"
#include "machine/registryUtils.h"
#include "platform/files.h"

using namespace installerNames;

std::wstring installerTitle() {
    return L"Version " + versionToText(installerVersion);
}

installDecision_t decideInstallation() {
    installDecision_t decision;
    installChoice_t& choice = decision.choice;
    // The second edition is recognised by either of its own files. The driver name, technician
    // title and slicer name below all follow this flag.
    choice.secondEdition = fileExists(secondEditionDriverFile) || fileExists(secondEditionTechnicianFile);

    choice.shortcutFolder =
        regReadString(slicerRegistryKey, shortcutFolderValueName, L"", HKEY_LOCAL_MACHINE);
    const std::wstring slicerFolder =
        regReadString(slicerRegistryKey, slicerDirectoryValueName, L"", HKEY_LOCAL_MACHINE);
    // Both registry values must be set and the folder must exist. Otherwise the run stops with the
    // slicer-missing text before anything in the folder is touched.
    if (choice.shortcutFolder.empty() || slicerFolder.empty() || !fileExists(slicerFolder)) {
        decision.outcome = installOutcome_e::missingSlicer_e;
        decision.text = std::wstring(choice.secondEdition ? secondEditionSlicerName : slicerName) +
                        versionToText(installerVersion) + L" must be installed first.";
        return decision;
    }
    // First, whatever the user answers: a run that did not end leaves its
    // unfinished copies beside the programs, and perhaps the driver set
    // aside; they go, and the driver goes back in place.
    removeUnfinishedCopies(slicerFolder);
    driverReplacement_t::restoreSetAside(slicerFolder, choice.secondEdition);

    choice.installController = fileExists(controllerFile);
    choice.installTechnician = fileExists(technicianFile) || fileExists(secondEditionTechnicianFile);
    // Update-only means that the updater is present but neither the technician nor the controller
    // program is. A driver can still come with it.
    choice.updateOnly = fileExists(updaterFile) && !choice.installTechnician && !choice.installController;
    choice.installDriver = fileExists(secondEditionDriverFile) || fileExists(driverFile);

    decision.outcome = installOutcome_e::ask_e;
    // The first match in this order sets the question: controller, technician, update, driver. For
    // example, a distribution with only the updater and a driver asks about the embedded software,
    // not the driver.
    if (choice.installController) {
        decision.text = std::wstring(L"Do you want to install ") + controllerTitle + L"?";
    } else if (choice.installTechnician) {
        decision.text = std::wstring(L"Do you want to install ") +
                        (choice.secondEdition ? secondEditionTechnicianTitle : technicianTitle) + L"?";
    } else if (choice.updateOnly) {
        decision.text = L"Do you want to update the embedded software?";
    } else if (choice.installDriver) {
        decision.text = L"Do you want to update the USB driver?";
    } else {
        decision.outcome = installOutcome_e::nothingToInstall_e;
        decision.text = L"Cannot find any file to install.";
    }
    return decision;
}
