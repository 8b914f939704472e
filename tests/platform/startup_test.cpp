// The start of the run: the command line as the program sees it in the C and UTF-8 locales, and the platform's helper threads.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_threads.h"
#include "support/child.h"
#include "support/pty.h"
#include "text/dbcs.h"

namespace {

TEST(Console, Utf8LocaleConvertsCommandLineAndEnvironment) {
    auto o = child::run([]() -> int {
        char prog[] = "noxel", a1[] = "日本.txt", a2[] = "-€→";   // no CP932 form for the euro sign: '_' (no wildcard)
        char* argv[] = {prog, a1, a2, nullptr};
        dosInit(3, argv);
        std::vector<DosCommandWord> words = dosCommandWords();
        std::string line = words.size() == 2 ? words[0].text + ' ' + words[1].text : "";
        Text env = dosGetEnv("MAN");
        return line == "\x93\xfa\x96\x7b.txt -_\x81\xa8" && view(env) == "\x82\xa0?" ? 0 : 1;
    }, {}, {"LC_ALL=C.UTF-8", "MAN=あ\xf0\x9f\x98\x80"});
    EXPECT_EQ(o.status, 0);
}

TEST(Console, CLocaleKeepsCommandLineBytes) {
    auto o = child::run([]() -> int {
        char prog[] = "noxel", a1[] = "-v", a2[] = "\xe6\x97\xa5";
        char* argv[] = {prog, a1, a2, nullptr};
        dosInit(3, argv);
        std::vector<DosCommandWord> words = dosCommandWords();
        return words.size() == 2 && words[0].text == "-v" && words[1].text == "\xe6\x97\xa5" ? 0 : 1;
    }, {}, {"LC_ALL=C"});
    EXPECT_EQ(o.status, 0);
}

// A helper thread of the platform starts with every signal blocked, so that
// a signal's handler runs on the main thread, and the starting thread keeps
// its own mask.
TEST(HostThreads, StartWithEverySignalBlocked) {
    sigset_t before, after;
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
    ASSERT_FALSE(sigismember(&before, SIGINT));
    static sigset_t seen;
    sigemptyset(&seen);
    pthread_t thread;
    ASSERT_TRUE(hostStartThread(thread, [](void*) -> void* {
        pthread_sigmask(SIG_SETMASK, nullptr, &seen);
        return nullptr;
    }, nullptr));
    pthread_join(thread, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) EXPECT_TRUE(sigismember(&seen, sig)) << sig;
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
}

}  // namespace
