// The fixture of the path and drive-map tests: a tree on drive C and the host path a DOS path resolves to.
#pragma once

#include <string>

#include "platform/fixture.h"
#include "platform/host_paths.h"

struct Paths : PlatformTree {
    // The host path a DOS path resolves to (relative to the tree), or "error N".
    std::string resolved(const std::string& path) {
        ResolvedPath r;
        int rc = hostResolveDosPath(path, r);
        if (rc != 0) return "error " + std::to_string(rc);
        std::string host = hostPathOf(r);
        std::string rel = host.compare(0, tree.root.size(), tree.root) == 0 ? host.substr(tree.root.size()) : host;
        return (rel.empty() ? "/" : rel) + (r.exists ? "" : " (new)");
    }
};
