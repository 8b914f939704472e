// A temporary tree mapped onto drives for in-process tests of the platform:
// files are made with host calls, the drive map is set as dosInit would.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/host_drives.h"
#include "support/e2e.h"

struct PlatformTree : testing::Test {
    e2e::Tree tree;

    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        useDrives("C=" + tree.root, "");
    }

    // Maps drives as NOXEL_DRIVES would and puts the host current directory
    // at `cwd` below the root.
    void useDrives(const std::string& driveMap, const std::string& cwd) {
        ASSERT_TRUE(hostSetUpDrives(driveMap.c_str(), cwd.empty() ? tree.root : tree.path(cwd)));
    }

    void file(const std::string& path, const std::string& bytes = "") { e2e::writeFile(tree.path(path), bytes); }
    void dir(const std::string& path) { e2e::fs::create_directories(tree.path(path)); }
    std::string read(const std::string& path) { return e2e::readFile(tree.path(path)); }
    bool exists(const std::string& path) { return e2e::exists(tree.path(path)); }
};
