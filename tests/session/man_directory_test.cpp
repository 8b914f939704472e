// MAN joined with the data file's name by the double-byte rule: a MAN that
// ends in a double-byte character whose trail byte is 0x5C (表, CP932 95 5C)
// names that directory, whose data file is inside it; spelt as a DOS path
// (with or without a last backslash) or as a host path, MAN reaches the same
// data file.
#include <gtest/gtest.h>

#include <string>

#include "support/case_table.h"
#include "support/e2e.h"

namespace {

using txt::crlf;

const std::string hyou = "\x95\x5C";   // 表 in CP932

TEST(ManDirectory, ATrailByte0x5CEndsNoDirectory) {
    const std::string header = crlf({"NOXEL    DAT  (comment file)"});
    const std::string registered = header + crlf({"A        TXT  remark"});
    for (const std::string& man : {"C:\\" + hyou, "C:\\" + hyou + "\\", std::string("{ROOT}/\xE8\xA1\xA8")}) {
        SCOPED_TRACE(man);
        e2e::Tree tree;
        std::string value = man;
        if (value.rfind("{ROOT}", 0) == 0) value.replace(0, 6, tree.root);
        e2e::createFiles(tree.root, {{"work/A.TXT", "a"}, {"\xE8\xA1\xA8/", ""}});
        const std::string inside = tree.path("\xE8\xA1\xA8/NOXEL.DAT");
        e2e::Run run{.env = {{"MAN", value}}, .args = {"-S", "-Y", "A.TXT"}, .cwd = "work"};
        e2e::Result created = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(created.out, crlf({"A        TXT  *"}));
        EXPECT_EQ(created.status, 0);
        EXPECT_EQ(e2e::readFile(inside), header);
        EXPECT_FALSE(e2e::exists(tree.path("\xE8\xA1\xA8NOXEL.DAT")));   // not beside the directory
        // The passes use it there too, and leave no temporary file.
        e2e::writeFile(inside, registered);
        run.args = {"-S", "A.TXT"};
        EXPECT_EQ(e2e::runNoxel(tree.root, run).out, crlf({"A        TXT  remark"}));
        run.args = {"-D", "A.TXT"};
        EXPECT_EQ(e2e::runNoxel(tree.root, run).out, crlf({"Rem Deleting-- A        TXT", "1 file Noxels deleted."}));
        EXPECT_EQ(e2e::readFile(inside), header);
        EXPECT_FALSE(e2e::exists(tree.path("\xE8\xA1\xA8/$$DIR$$.$$$")));
        EXPECT_FALSE(e2e::exists(tree.path("\xE8\xA1\xA8$$DIR$$.$$$")));
    }
}

}  // namespace
