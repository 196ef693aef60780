#pragma once
// Runs a built program for a test: arguments, extra environment, standard output and error
// captured in files of the test's own; optionally killed (any signal) once a condition holds,
// and optionally under a file-size limit (a disk that fills up).

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tovalin::test {

struct TToolRun {
    int status = -1;  // exit status, or -1 when a signal ended it
    int signal = 0;
    std::string out;
    std::string err;
};

struct TToolOptions {
    std::vector<std::string> env;  // "NAME=value" added to the test's environment
    // Sent `killSignal` as soon as this holds (looked at every few milliseconds, for at most
    // kKillWait).
    std::function<bool()> killWhen;
    int killSignal = 9;
    long fileSizeLimit = 0;  // RLIMIT_FSIZE in bytes, 0 for none
};

inline constexpr std::chrono::seconds kKillWait{20};

TToolRun RunTool(const std::string& binary, const std::vector<std::string>& args,
                 const TToolOptions& options = {});

std::string ReadFile(const std::string& path);
// A fresh folder under the test temporary folder.
std::string FreshFolder(const std::string& name);

}  // namespace tovalin::test
