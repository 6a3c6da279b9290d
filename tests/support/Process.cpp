/*
 * Starts programs with posix_spawnp, with standard input from a file or pipe and output into files
 * in a private temporary folder, and collects the exit status and output once they end. Files owns
 * that folder for one run and removes it when destroyed, so output is read while it still lives.
 * The fork helpers run a check in a child whose exit code carries the answer and whose alarm
 * bounds its time.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/TempHome.h"

// Passed to each spawned program, so it sees the test's current environment, including any
// variables a test has changed.
extern char** environ;

namespace brimwell::test {
namespace {

// Output and input files of one run, in a folder of their own that goes away with the run.
struct Files {
    std::filesystem::path folder;
    Files() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brimwell-run-XXXXXX").string();
        // mkdtemp replaces the trailing X's in place, so the buffer then holds the created
        // folder's path.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
    }
    ~Files() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string path(const char* name) const { return (folder / name).string(); }
};

int spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // The spawnp form looks argv[0] up on PATH.
    int error = posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ);
    // The actions are destroyed here whether or not the start succeeded, so callers never reuse
    // them.
    posix_spawn_file_actions_destroy(actions);
    if (error != 0) throw std::runtime_error("couldn't start " + argv[0]);
    return pid;
}

Finished collect(int pid, const Files& files) {
    Finished result;
    // Waiting first means the output files are complete when read.
    result.status = wait(pid);
    result.out = readFile(files.path("out"));
    result.err = readFile(files.path("err"));
    return result;
}

void addOutputs(posix_spawn_file_actions_t* actions, const Files& files) {
    posix_spawn_file_actions_addopen(actions, 1, files.path("out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(actions, 2, files.path("err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

// With `outputs` false, standard output goes to /dev/null and standard error stays the test's own.
int startWithFiles(const std::vector<std::string>& argv, const std::string& input,
                   const Files& files, bool outputs) {
    {
        // The input is written and closed before the start, so the program reads all of it and
        // then end of file.
        FILE* in = fopen(files.path("in").c_str(), "wb");
        fwrite(input.data(), 1, input.size(), in);
        fclose(in);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, files.path("in").c_str(), O_RDONLY, 0);
    if (outputs) {
        addOutputs(&actions, files);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    return spawn(argv, &actions);
}

}  // namespace

// Retries when a signal interrupts the wait; any other error, or an end by a signal, gives -1.
int wait(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> poll(int pid) {
    int status = 0;
    // With WNOHANG, 0 means still running; an error, such as a process already collected, gives
    // -1.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == 0) return std::nullopt;
    if (done < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Finished run(const std::vector<std::string>& argv, const std::string& input) {
    Files files;
    return collect(startWithFiles(argv, input, files, true), files);
}

int start(const std::vector<std::string>& argv, const std::string& input) {
    // The input file may go as soon as the program has opened it as its standard input.
    Files files;
    return startWithFiles(argv, input, files, false);
}

Finished runWithStalledInput(const std::vector<std::string>& argv, const std::string& input) {
    Files files;
    int pipeEnds[2];
    // Both ends are close-on-exec; the dup2 in the child clears that flag only on descriptor 0, so
    // the program keeps the read end as standard input and neither original end.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    addOutputs(&actions, files);
    int pid = spawn(argv, &actions);
    ::close(pipeEnds[0]);
    if (::write(pipeEnds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("couldn't write the input");
    // The write end stays open through the whole wait, so the program never sees end of file.
    Finished result = collect(pid, files);
    ::close(pipeEnds[1]);
    return result;
}

Finished runWithDeadline(const std::vector<std::string>& argv, const std::string& input,
                         double seconds) {
    Files files;
    int pid = startWithFiles(argv, input, files, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::optional<int> done;
    // Checks every 5 ms until the program ends or the deadline passes.
    while (!(done = poll(pid))) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            // Collects the killed process so it does not linger; -2 keeps a timeout apart from the
            // -1 of an abnormal end.
            wait(pid);
            Finished result;
            result.status = -2;
            result.out = readFile(files.path("out"));
            result.err = readFile(files.path("err"));
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Finished{*done, readFile(files.path("out")), readFile(files.path("err"))};
}

std::optional<bool> inChild(const std::function<bool()>& check, unsigned seconds) {
    // Flushes stdio buffers before the fork, so pending output is not copied into the child where
    // the check's own writes could flush it a second time.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // In the child, SIGALRM's default action ends it after `seconds`; _exit skips the copied
    // atexit handlers and buffers, and the exit code carries the answer.
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    // An end by any signal, the alarm's included, gives nothing.
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

std::optional<bool> inChildAsUser(const std::filesystem::path& folder,
                                  const std::function<bool()>& check, unsigned seconds) {
    return inChild(
        [&] {
            // A process that is not root is already held by permissions, so it checks directly.
            if (::geteuid() != 0) return check();
            constexpr uid_t nobody = 65534;
            std::error_code ec;
            // lchown changes links themselves rather than their targets, so a link below `folder`
            // gives away nothing outside it.
            if (::chown(folder.c_str(), nobody, nobody) != 0) return false;
            for (std::filesystem::recursive_directory_iterator it(folder, ec), end;
                 !ec && it != end; it.increment(ec))
                if (::lchown(it->path().c_str(), nobody, nobody) != 0) return false;
            // Groups and group id change before the user id, because once setuid drops root the
            // other calls would be refused.
            if (ec || ::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 ||
                ::setuid(nobody) != 0)
                return false;
            return check();
        },
        seconds);
}

}  // namespace brimwell::test
