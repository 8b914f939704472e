// A directory crowded with names that want one DOS name, as an adversary who
// may create files there would make it (the crafted names come from the
// alias rule written out apart from the program), among names that want
// none of theirs.
#pragma once

#include <string>
#include <vector>

#include "support/alias_rule.h"

namespace crowded {

const std::string report = "Quarterly report 2024.xlsx";   // QUA~K9J5.XLS

// The host names, in no particular order.
inline std::vector<std::string> names() {
    std::vector<std::string> n = {
        report,
        "QUA~K9J5.XLS",                                         // a plain name of the report's alias
        "QUA\xe2\x80\xbeK9J5.XLS",                              // U+203E is '~' in Shift_JIS: that plain name too
        alias::nameWithAlias("QUA~K9J5.XLS", "Qua", ".xlsx"),   // a long name of the report's alias
        alias::nameWithAlias("QUA~K9J5.XLS", ".QUA", ".xlsx"),  // a hidden one
        "Quarterly report 128.xlsx",                            // these two share their seed-0 alias,
        "Quarterly report 225.xlsx",
        "Quarterly report 399349.xlsx",                         // and this one's is the second's seed-1 alias
        "readme.txt", "README.TXT", "ReadMe.txt",               // case twins
        alias::of("readme.txt"),                                // the plain name of a twin's alias
        "r e.txt", alias::of("r e.txt"),                        // an alias of a 2-byte basis, and its plain name
        "ab.txt", "AB.TXT", alias::of("ab.txt"), alias::of("AB.TXT"), "a b.txt",   // twins whose aliases are taken
        ".profile", ".Profile", "profile",                      // hidden twins and their plain form
        "\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe6\x97\xa5\xe6\x9c\xac.TXT",          // 日本.txt twice: one plain form
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt",
        "a.b.c", "A.B.C.d",                                     // the last extension counts
        "  .. lead.txt", "....",                                // blanks and dots dropped
    };
    for (int i = 1; i <= 12; ++i) {
        std::string k = std::to_string(i);
        n.push_back("F" + k + ".TXT");
        n.push_back("long name " + k + ".doc");
        n.push_back("notes " + k + ".md");
    }
    return n;
}

}  // namespace crowded
