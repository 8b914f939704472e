// Host identity: the identities a search reports and a path gives, and the
// deletion of a found entry only while its name holds the same file, in the
// directory the search read.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/fixture.h"
#include "platform/host_names.h"

namespace {

struct Identity : PlatformTree {
    // The results of a search, by DOS name.
    std::map<std::string, DosSearchResult> found(const std::string& pattern) {
        std::map<std::string, DosSearchResult> results;
        DosSearchResult r;
        for (int s = dosFindFirst(pattern, 0x31, r); s == 0; s = dosFindNext(r)) {
            results[std::string(view(r.name))] = r;
        }
        return results;
    }
    DosFileId own(const std::string& path) {
        DosFileId o, t;
        EXPECT_EQ(dosPathIdentity(path, o, t), 0);
        return o;
    }
    DosFileId target(const std::string& path) {
        DosFileId o, t;
        EXPECT_EQ(dosPathIdentity(path, o, t), 0);
        return t;
    }
};

TEST_F(Identity, OneFileHasOneIdentityHoweverItIsReached) {
    file("d/NOXEL.DAT", "data");
    file("d/OTHER.TXT", "other");
    ASSERT_EQ(symlink("d", tree.path("link").c_str()), 0);
    ASSERT_EQ(symlink("NOXEL.DAT", tree.path("d/ALIAS.DAT").c_str()), 0);
    ASSERT_EQ(link(tree.path("d/NOXEL.DAT").c_str(), tree.path("HARD.DAT").c_str()), 0);
    useDrives("C=" + tree.root + ";D=" + tree.path("d"), "");
    DosFileId data = own("C:\\D\\NOXEL.DAT");
    ASSERT_TRUE(dosIsFile(data));
    EXPECT_EQ(own("C:\\LINK\\NOXEL.DAT"), data);    // a linked directory
    EXPECT_EQ(own("D:\\noxel.dat"), data);          // a second drive
    EXPECT_EQ(own("C:\\HARD.DAT"), data);           // a hard link
    EXPECT_EQ(target("C:\\D\\NOXEL.DAT"), data);
    EXPECT_NE(own("C:\\D\\ALIAS.DAT"), data);       // a link is a file of its own
    EXPECT_EQ(target("C:\\D\\ALIAS.DAT"), data);    // leading to the data file
    EXPECT_NE(own("C:\\D\\OTHER.TXT"), data);
    EXPECT_FALSE(dosIsFile(own("C:\\D\\MISSING.TXT")));
    DosFileId o, t;
    EXPECT_EQ(dosPathIdentity("C:\\NOWHERE\\X", o, t), 3);
    // The search reports each entry's own identity, and the same directory
    // for the same directory however it is named.
    auto viaC = found("C:\\D\\*.*");
    auto viaD = found("D:\\*.*");
    EXPECT_EQ(viaC["NOXEL.DAT"].host.file, data);
    EXPECT_EQ(viaC["NOXEL.DAT"].host.hostName, "NOXEL.DAT");
    EXPECT_EQ(viaC["ALIAS.DAT"].host.file, own("C:\\D\\ALIAS.DAT"));
    EXPECT_EQ(viaC["ALIAS.DAT"].size, 4u);          // sized by what it leads to
    EXPECT_EQ(viaD["NOXEL.DAT"].host.directory, viaC["NOXEL.DAT"].host.directory);
    EXPECT_EQ(found("C:\\LINK\\*.*")["NOXEL.DAT"].host.directory, viaC["NOXEL.DAT"].host.directory);
}

TEST_F(Identity, AFoundEntryIsDeletedOnlyWhileItIsTheSameFile) {
    file("A.TXT", "a");
    file("B.TXT", "b");
    file("C.TXT", "c");
    file("RO.TXT", "r");
    file("long name.txt", "l");
    dir("SUB");
    file("T.TXT", "t");
    ASSERT_EQ(symlink("T.TXT", tree.path("TOLINK").c_str()), 0);
    ASSERT_EQ(symlink("RO.TXT", tree.path("ROLINK").c_str()), 0);
    chmod(tree.path("RO.TXT").c_str(), 0444);
    auto r = found("*.*");
    ASSERT_EQ(r.size(), 9u);
    // Replaced by another file under the same name (rename over it), or gone.
    file("new", "another b");
    ASSERT_EQ(rename(tree.path("new").c_str(), tree.path("B.TXT").c_str()), 0);
    ASSERT_EQ(unlink(tree.path("C.TXT").c_str()), 0);
    file("C.TXT", "a new c, perhaps on the old inode");
    for (const char* name : {"B.TXT", "C.TXT"}) {
        EXPECT_EQ(dosFoundStatus(r[name].host), dosEntryChanged) << name;
        EXPECT_EQ(dosDeleteFound(r[name].host), dosEntryChanged) << name;
    }
    EXPECT_EQ(read("B.TXT"), "another b");
    EXPECT_EQ(read("C.TXT"), "a new c, perhaps on the old inode");
    // Read-only files and directories are refused, a link by what it leads to.
    EXPECT_EQ(dosDeleteFound(r["RO.TXT"].host), 5);
    EXPECT_EQ(dosDeleteFound(r["ROLINK"].host), 5);
    EXPECT_EQ(dosDeleteFound(r["SUB"].host), 5);
    EXPECT_TRUE(exists("RO.TXT") && exists("ROLINK") && exists("SUB"));
    // A link is deleted itself, never what it leads to; an alias's file by
    // its host name.
    EXPECT_EQ(dosFoundStatus(r["TOLINK"].host), 0);
    EXPECT_EQ(dosDeleteFound(r["TOLINK"].host), 0);
    EXPECT_FALSE(exists("TOLINK"));
    EXPECT_EQ(read("T.TXT"), "t");
    std::string alias = hostAliasForSeed("long name.txt", 0);
    EXPECT_EQ(dosDeleteFound(r[alias].host), 0) << alias;
    EXPECT_FALSE(exists("long name.txt"));
    EXPECT_EQ(dosDeleteFound(r["A.TXT"].host), 0);
    EXPECT_FALSE(exists("A.TXT"));
    EXPECT_EQ(dosDeleteFound(r["A.TXT"].host), dosEntryChanged);   // once
    // An entry no search reported (no directory held for it) is never deleted.
    DosHostEntry made = r["T.TXT"].host;
    made.directory.inode += 1;
    EXPECT_EQ(dosDeleteFound(made), dosEntryChanged);
    EXPECT_EQ(read("T.TXT"), "t");
}

TEST_F(Identity, DeletionActsInTheDirectoryTheSearchRead) {
    file("SUB/A.TXT", "listed");
    auto r = found("C:\\SUB\\A.TXT");
    ASSERT_EQ(r.size(), 1u);
    // The directory moves away and another takes its path: the file found is
    // deleted where it is, the newcomer is untouched.
    ASSERT_EQ(rename(tree.path("SUB").c_str(), tree.path("OLD").c_str()), 0);
    file("SUB/A.TXT", "not listed");
    EXPECT_EQ(dosDeleteFound(r["A.TXT"].host), 0);
    EXPECT_FALSE(exists("OLD/A.TXT"));
    EXPECT_EQ(read("SUB/A.TXT"), "not listed");
}

}  // namespace
