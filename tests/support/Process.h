#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brimwell::test {

struct Finished {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `argv` (looked up on PATH) in the test's environment with `input` as its standard input
// and waits for it to end.
Finished run(const std::vector<std::string>& argv, const std::string& input);

// Like `run`, but standard input is a pipe that receives `input` and is then held open, never
// reaching its end, until the program has ended.
Finished runWithStalledInput(const std::vector<std::string>& argv, const std::string& input);

// Starts `argv` with `input` on standard input without waiting; `wait` collects it.
int start(const std::vector<std::string>& argv, const std::string& input);
int wait(int pid);
// The exit status once `pid` has ended (as `wait` gives it), nothing while it still runs.
std::optional<int> poll(int pid);

// Like `run`, but a program still running after `seconds` is killed: its status is then -2. For
// tests of things that must not block (a FIFO in place of a file), so that a regression fails
// the test instead of hanging the suite.
Finished runWithDeadline(const std::vector<std::string>& argv, const std::string& input,
                         double seconds = 10);

// Runs `check` in a forked copy of the test process that is killed after `seconds`: its answer,
// or nothing when it did not finish in time.
std::optional<bool> inChild(const std::function<bool()>& check, unsigned seconds = 10);

// Like `inChild`, for checks where file permissions must count. Root reads and writes past
// them, so when the tests run as root the child first gives `folder` and everything below it
// to the user nobody (65534) and becomes that user.
std::optional<bool> inChildAsUser(const std::filesystem::path& folder,
                                  const std::function<bool()>& check, unsigned seconds = 10);

}  // namespace brimwell::test
