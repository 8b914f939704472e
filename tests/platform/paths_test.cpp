// DOS paths: splitting at either separator but never at a trail byte, resolution by DOS or host name.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <string>
#include <vector>

#include "platform/host_paths.h"
#include "platform/paths_fixture.h"
#include "support/child.h"
#include "support/pty.h"

namespace {

TEST(DosPaths, Split) {
    // clang-format off
    struct Case { std::string path; char drive; bool absolute; std::vector<std::string> components; bool trailing; };
    // clang-format on
    const Case cases[] = {
        {"", 0, false, {}, false},
        {"C:", 'C', false, {}, false},
        {"c:\\", 'C', true, {}, true},
        {"A.TXT", 0, false, {"A.TXT"}, false},
        {"\\DOS\\SUB\\", 0, true, {"DOS", "SUB"}, true},
        {"d:/usr//lib/x", 'D', true, {"usr", "lib", "x"}, false},
        {"mixed\\and/both", 0, false, {"mixed", "and", "both"}, false},
        {"..\\..\\X", 0, false, {"..", "..", "X"}, false},
        {"\x95\x5c\\\x95\x5c.TXT", 0, false, {"\x95\x5c", "\x95\x5c.TXT"}, false},   // 表\表.TXT
        {"A\\\x95\x5c", 0, false, {"A", "\x95\x5c"}, false},                          // ends in a trail byte 0x5C
        {"1:X", 0, false, {"1:X"}, false},
    };
    for (const auto& c : cases) {
        DosPathParts p = hostSplitDosPath(c.path);
        EXPECT_EQ(p.drive, c.drive) << c.path;
        EXPECT_EQ(p.absolute, c.absolute) << c.path;
        EXPECT_EQ(p.components, c.components) << c.path;
        EXPECT_EQ(p.endsWithSeparator, c.trailing) << c.path;
    }
}

TEST_F(Paths, Resolution) {
    file("notes/Project Plans/todo.txt");
    file("README.TXT");
    file("表/表.txt");                 // CP932 95 5C: a trail byte that looks like a backslash
    file("Mixed/File.Txt");
    useDrives("C=" + tree.root + "/", "notes");
    // clang-format off
    struct Case { const char* path; const char* host; };
    // clang-format on
    const Case cases[] = {
        {"\\README.TXT", "/README.TXT"},
        {"/readme.txt", "/README.TXT"},
        {"..\\README.TXT", "/README.TXT"},
        {"..\\..\\..\\README.TXT", "/README.TXT"},            // .. at the root stays there
        {"C:\\.\\NOTES\\.\\..\\README.TXT", "/README.TXT"},
        {"C:..\\readme.txt", "/README.TXT"},                  // relative to C:'s current directory
        {"PRO~PY54\\TODO.TXT", "/notes/Project Plans/todo.txt"},   // alias
        {"Project Plans/todo.txt", "/notes/Project Plans/todo.txt"},  // host name, exactly
        {"project plans\\TODO.TXT", "/notes/Project Plans/todo.txt"}, // host name, ASCII case ignored
        {"\\\x95\x5c\\\x95\x5c.TXT", "/表/表.txt"},
        {"\\MIXED\\FILE.TXT", "/Mixed/File.Txt"},
        {"\\NEW.DAT", "/NEW.DAT (new)"},
        {"\\\x95\x5c\\new\x93\xfa.dat", "/表/NEW日.DAT (new)"},  // a new name: its DOS form, in UTF-8
        {"\\MISSING\\NEW.DAT", "error 3"},
        {"\\README.TXT\\X", "error 3"},
        {"Q:\\X", "error 3"},
        {"", "/notes"},
        {"C:\\", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolved(c.path), c.host) << c.path;
}

}  // namespace
