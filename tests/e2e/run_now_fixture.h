#pragma once
// The whole program against the real backup tool: a Firebird database made here (embedded, no
// server) with its server folder, a settings file with two destinations, and the program run on it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace e2e_testing {

using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::WriteFile;

class RunNow : public ::testing::Test {
protected:
    RunNow() {
        testing_support::MakeFolders(server);
        testing_support::MakeFolders(folder / "copias");
        testing_support::MakeFolders(folder / "espelho");
        WriteFile(folder / "create.sql",
                  "CREATE DATABASE '" + server +
                      "CORVANTA.FDB' USER 'SYSDBA' PASSWORD 'x';\n"
                      "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));\n"
                      "INSERT INTO CLIENTES VALUES (1, 'Ana');\nINSERT INTO CLIENTES VALUES (2, 'Bruno');\n"
                      "INSERT INTO CLIENTES VALUES (3, 'Carla');\nCOMMIT;\n");
        auto created = RunCommand("isql-fb -q -i " + ShellQuote(folder / "create.sql"));
        EXPECT_EQ(created.exitCode, 0) << created.output;
        WriteFile(server + "zopdatasources.ini", "[DataSources]\nCORVANTA=" + server + "CORVANTA.FDB, USER=SYSDBA\n");
    }

    void WriteConfig(const std::string& extra) {
        WriteFile(config, "[Settings]\nBROKERDIR=" + server + "\nDESTINO=" + folder / "copias/CORVANTA.GBK" + "," +
                              folder / "espelho/CORVANTA.GBK" + "\nARMAZENAR=3\n" + extra);
    }

    // Without a settings file the tool reads the registry store: no --config then, since a named
    // settings file must exist.
    testing_support::CommandResult RunTool(const std::string& now = "", bool withConfig = true) {
        std::string environment = "FABRANO_REGISTRY=" + ShellQuote(folder / "registry") +
                                  " XDG_STATE_HOME=" + ShellQuote(folder / "state") + " ";
        if (!now.empty()) environment += "FABRANO_NOW=" + ShellQuote(now) + " ";
        return RunCommand(environment + ShellQuote(testing_support::BinaryFolder() + "/fabrano-backup") +
                          (withConfig ? " --config " + ShellQuote(config) : std::string()) + " --run-now");
    }

    testing_support::CommandResult Status(const std::string& now, const std::string& options) {
        return RunCommand("FABRANO_NOW=" + ShellQuote(now) + " " +
                          ShellQuote(testing_support::BinaryFolder() + "/fabrano-backup") + " --config " +
                          ShellQuote(config) + " --status " + options);
    }

    // What a Python script printed for `--status --json` at that time, given the JSON on its standard input.
    testing_support::CommandResult StatusJsonThrough(const std::string& now, const std::string& script) {
        WriteFile(folder / "status.py", script);
        return RunCommand("FABRANO_NOW=" + ShellQuote(now) + " " +
                          ShellQuote(testing_support::BinaryFolder() + "/fabrano-backup") + " --config " +
                          ShellQuote(config) + " --status --json | python3 " + ShellQuote(folder / "status.py"));
    }

    // Puts a shell script in front of the real tool, registered as the database server's installation.
    void WrapTool(const std::string& script) {
        testing_support::MakeFolders(folder / "fb/bin");
        WriteFile(folder / "fb/bin/gbak", "#!/bin/sh\n" + script);
        ::chmod((folder / "fb/bin/gbak").c_str(), 0755);
        testing_support::MakeFolders(folder / "registry");
        WriteFile(folder / "registry/HKEY_LOCAL_MACHINE.reg",
                  "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Firebird Project\\Firebird Server\\Instances]\n"
                  "\"DefaultInstance\"=\"" +
                      folder / "fb/" + "\"\n");
    }

    std::string Rows(const std::string& backup) {
        std::string restored = folder / ("restored-" + std::to_string(++restores) + ".fdb");
        auto restore = RunCommand("gbak -c -user SYSDBA " + ShellQuote(backup) + " " + ShellQuote(restored));
        EXPECT_EQ(restore.exitCode, 0) << restore.output;
        WriteFile(folder / "select.sql", "SELECT ID, NOME FROM CLIENTES ORDER BY ID;\n");
        return RunCommand("isql-fb -q -user SYSDBA -i " + ShellQuote(folder / "select.sql") + " " +
                          ShellQuote(restored))
            .output;
    }

    // Each line of the history, parsed as JSON, as "result|cause|backup|size|archive|size|copies|pruned|start|end"
    // with file names alone; a size is "=" when it is the file's size now, ">0" for a file gone since.
    std::vector<std::string> History() {
        return ReadHistoryWith(
            "import json, os, sys\n"
            "def name(p): return os.path.basename(p) if p else ''\n"
            "def size(part):\n"
            "    if not part: return ''\n"
            "    p = part['name']\n"
            "    if not os.path.exists(p): return '>0' if part['size'] > 0 else '0'\n"
            "    return '=' if os.path.getsize(p) == part['size'] else str(part['size'])\n"
            "for line in open(sys.argv[1], encoding='utf-8'):\n"
            "    r = json.loads(line)\n"
            "    b, a = r.get('backup'), r.get('archive')\n"
            "    print('|'.join([r['result'], r.get('cause', ''), name(b and b['name']), size(b),\n"
            "        name(a and a['name']), size(a),\n"
            "        ','.join(os.path.basename(os.path.dirname(c['destination'])) + ':' + c['result'] for c in "
            "r['copies']),\n"
            "        ','.join(os.path.basename(os.path.dirname(p)) + '/' + name(p) for p in r['pruned']),\n"
            "        r['start'], r['end']]))\n");
    }

    // What a Python script printed for the history file, given as its argument, line by line.
    std::vector<std::string> ReadHistoryWith(const std::string& script) {
        WriteFile(folder / "history.py", script);
        auto parsed = RunCommand("python3 " + ShellQuote(folder / "history.py") + " " +
                                 ShellQuote(folder / "config.history.jsonl"));
        EXPECT_EQ(parsed.exitCode, 0) << parsed.output;
        std::vector<std::string> lines;
        std::istringstream text(parsed.output);
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    testing_support::TemporaryFolder folder;
    std::string server = folder / "zop/";
    std::string config = folder / "config.ini";
    int restores = 0;
};

}  // namespace e2e_testing
