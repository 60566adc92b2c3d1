// One simulated printer served on an ephemeral port and the main dialog
// opened on its machine number as the program opens it (no driver program
// started): what the pages inside the main window run against.
#pragma once
#include "link/qvrClientDev.h"
#include "platform/process.h"
#include "platform/qt/processEventsUntil.h"
#include "standins/wendaro/wendaroServer.h"
#include "technician/mainDlg.h"
#include "technician/tovrikApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class mainDlgOnPrinter_t {
public:
    mainDlgOnPrinter_t() = default;
    ~mainDlgOnPrinter_t() { stop(); }
    mainDlgOnPrinter_t(const mainDlgOnPrinter_t&) = delete;
    mainDlgOnPrinter_t& operator=(const mainDlgOnPrinter_t&) = delete;

    // Serves the printer alone, under the name given (empty: "Printer " and
    // its ID). Its writeLogs is kept as given: the Logs page reads the files
    // the server writes, the other pages turn them off. Run it with
    // ASSERT_NO_FATAL_FAILURE.
    void serve(const simPrinterConfig_t& printer, const std::wstring& name = {})
    {
        wendaroConfig_t config;
        config.port = 0;
        config.machines.push_back(wendaroMachineConfig_t{printer, name, L""});
        server_ = std::make_unique<wendaroServer_t>(config);
        machineId_ = printer.machineID;
        std::wstring error;
        ASSERT_TRUE(server_->start(&error)) << std::string(error.begin(), error.end());
    }

    // The server goes, and another one takes its port serving this printer
    // alone, also to a client that asks for another machine: a link that
    // comes back to another machine. Run it with ASSERT_NO_FATAL_FAILURE.
    void serveInstead(const simPrinterConfig_t& printer, const std::wstring& name = {})
    {
        const int port = server_->port();
        server_->stop();
        wendaroConfig_t config;
        config.port = port;
        config.unknownMachineToFirst = true;
        config.machines.push_back(wendaroMachineConfig_t{printer, name, L""});
        server_ = std::make_unique<wendaroServer_t>(config);
        machineId_ = printer.machineID;
        std::wstring error;
        ASSERT_TRUE(server_->start(&error)) << std::string(error.begin(), error.end());
    }

    // The main dialog started on the served machine's number, initialised but
    // not shown; the link comes up on its own.
    mainDlg_t& open(bool iFlag = false)
    {
        setLauncherHook([](const std::wstring&) { return true; });
        tovrikApp().readCommandLine(L"\"C:\\Tovrik.exe\" " + std::to_wstring(machineId_));
        dialog_ = std::make_unique<mainDlg_t>(iFlag);
        dialog_->setServer(L"localhost", server_->port());
        tovrikApp().setMainDialog(dialog_.get());
        dialog_->onInitDialog();
        return *dialog_;
    }

    // The dialog goes first (its device with it), then the server; the
    // launcher and the command line are as before. Again does nothing more.
    void stop()
    {
        dialog_.reset();
        if (server_)
            server_->stop();
        server_.reset();
        setLauncherHook({});
        tovrikApp().readCommandLine(L"\"C:\\Tovrik.exe\"");
    }

    wendaroServer_t& server() const { return *server_; }
    simPrinter_t& printer() const { return server_->printer(machineId_); }
    mainDlg_t& dialog() const { return *dialog_; }
    qvrClientDev_t& device() const { return *dialog_->device(); }

private:
    std::uint32_t machineId_ = 0;
    std::unique_ptr<wendaroServer_t> server_;
    std::unique_ptr<mainDlg_t> dialog_;
};
