#include "ScannerTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;

namespace scantest {

std::vector<int> ProcessesMentioning(const std::string& marker)
{
    std::vector<int> found;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failure)) {
        std::string name = entry.path().filename().string();
        // Only all-digit names are process ids. This process is left out, since its own command
        // line may hold the marker too.
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == getpid()) {
            continue;
        }
        // Null bytes separate the arguments in cmdline, so a marker must lie within one argument
        // to be found. A process that ended since the listing reads as empty.
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::string commandLine = text.str();
        // A zombie has an empty command line and is gone for every purpose
        // but its parent's bookkeeping.
        if (commandLine.find(marker) != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

std::vector<int> WaitUntilGone(const std::string& marker, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Looked up once before the loop, so a wait of zero seconds still gives a real answer.
    std::vector<int> left = ProcessesMentioning(marker);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = ProcessesMentioning(marker);
    }
    return left;
}

zoqtest::RunResult Scan(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{(zoqtest::BinDir() / "zoqiscan").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return zoqtest::Run(argv);
}

pid_t Start(const std::vector<std::string>& argv, const std::string& output)
{
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure through its return value, so rc decides and not pid.
    return rc == 0 ? pid : -1;
}

void CopyLegacy(const std::string& name, const fs::path& folder)
{
    zoqtest::CopyBundle("fixtures/scanner/" + name + ".bundle", folder / (name + ".bundle"));
}

// The scanner runs the describing form (--describe DESCRIPTION PLUGIN
// OUTPUT): the script takes the description's path off, so that its cases see
// the plug-in as $1 and the info file as $2 in either form, and hands it on.
std::string ProbeScript(const fs::path& log, const std::string& cases)
{
    // The single quotes keep a path with spaces whole in the shell; the path itself must not
    // contain one, and neither may the log's.
    const std::string real = "'" + (zoqtest::BinDir() / "zoqiinfo").string() + "'";
    // Asked with "--describe D P O", the script keeps D and shifts two words away, so $1 is P and
    // $2 is O. It logs P, runs the cases, then execs zoqiinfo with "--describe D P O" again. The
    // exec keeps the process id.
    return "#!/bin/sh\ndescription=\nif [ \"$1\" = --describe ]; then description=$2; shift 2; fi\n"
           "echo \"$1\" >> '" +
           log.string() + "'\ncase \"$1\" in\n" + cases + "\nesac\nif [ -n \"$description\" ]; then exec " + real +
           " --describe \"$description\" \"$@\"; fi\nexec " + real + " \"$@\"\n";
}

fs::path ScriptedProbe(const fs::path& folder, const fs::path& log, const std::string& cases)
{
    fs::path script = folder / "probe.sh";
    zoqtest::WriteFile(script, ProbeScript(log, cases));
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

fs::path LoggingProbe(const fs::path& folder, const fs::path& log)
{
    return ScriptedProbe(folder, log, "");
}

std::vector<std::string> Lines(const fs::path& file)
{
    std::istringstream text(zoqtest::ReadFile(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

json ParseOutput(const zoqtest::RunResult& run)
{
    // The false turns exceptions off: bad text gives a discarded value, which fails the test but
    // is still returned.
    json document = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << "stdout is not one JSON document:\n" << run.out;
    return document;
}

std::map<std::string, json> ByPath(const json& document)
{
    std::map<std::string, json> plugins;
    for (const auto& plugin : document.at("plugins")) {
        // A path listed twice keeps its last entry.
        plugins[plugin.at("path").get<std::string>()] = plugin;
    }
    return plugins;
}

std::vector<std::string> QueryCache(const fs::path& file, const std::string& sql)
{
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file fails to open. The timeout lets a locked database
    // be retried for up to five seconds.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const void* bytes = sqlite3_column_blob(statement, 0);
            // The explicit length preserves null bytes within a value; a NULL or zero-length one
            // has no pointer and becomes an empty string.
            values.emplace_back(bytes ? static_cast<const char*>(bytes) : "", sqlite3_column_bytes(statement, 0));
        }
    }
    // Reached after a failure too: finalize accepts null, and a failed open can still leave a
    // handle to close.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

}  // namespace scantest
