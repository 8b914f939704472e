// Test helper: runs a program as its own child and writes that child's peak
// resident memory (KB) to a file. A test process measures a program it forks
// itself together with its own pages (the forked copy counts until the
// exec), so a run whose memory is judged goes through this small process.
// Usage: peak-of SECONDS OUTFILE PROGRAM [ARGS...] (SECONDS 0: no time limit,
// else the program is ended by SIGALRM after that long).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) return 125;
    unsigned limit = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    pid_t pid = fork();
    if (pid < 0) return 125;
    if (pid == 0) {
        if (limit > 0) alarm(limit);
        execv(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 125;
    }
    if (FILE* out = std::fopen(argv[2], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    // The program's own ending, as the caller would have seen it.
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
