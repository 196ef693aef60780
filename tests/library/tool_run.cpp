/*
 * Test helpers that read a whole file as bytes, make an empty per-process folder under the test
 * temporary folder, and run a built program in a forked child. RunTool has the child send its
 * output and errors to files, add environment entries, set any file-size limit and then exec. The
 * parent may poll a condition and send a signal, then waits, reads both files and deletes them.
 */
#include "tests/library/tool_run.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace tovalin::test {

std::string ReadFile(const std::string& path) {
    // Binary mode returns bytes unchanged; a file that cannot be opened yields an empty string.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string FreshFolder(const std::string& name) {
    std::string folder =
        ::testing::TempDir() + "library_test_" + std::to_string(::getpid()) + "_" + name;
    // Removed first, so a folder left with the same process id and name starts empty.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TToolRun RunTool(const std::string& binary, const std::vector<std::string>& args,
                 const TToolOptions& options) {
    // Two threads may start tools at once (two processes on one library): each run its own files.
    static std::atomic<int> runs{0};
    const std::string stem =
        ::testing::TempDir() + "tool_" + std::to_string(::getpid()) + "_" + std::to_string(++runs);
    const std::string out = stem + ".out";
    const std::string err = stem + ".err";
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Redirected in the child only; the parent's streams stay as they were.
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        for (const std::string& entry : options.env) {
            ::putenv(const_cast<char*>(entry.c_str()));
        }
        if (options.fileSizeLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                               static_cast<rlim_t>(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> raw;
        raw.reserve(argv.size() + 1);
        for (std::string& a : argv) {
            raw.push_back(a.data());
        }
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    if (options.killWhen) {
        const auto until = std::chrono::steady_clock::now() + kKillWait;
        // The signal is sent once the condition holds or after kKillWait, whichever comes first.
        while (!options.killWhen() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, options.killSignal);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    TToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

}  // namespace tovalin::test
