// The option set: defaults, every option character, the post-parse rules and
// the splitting of the command line.
#include "session/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "scan/filespec.h"
#include "support/child.h"

namespace {

// The record as text, one field a line, so that a difference names its field.
std::string describe(const OptionSet& o) {
    // Bools stream as 0 or 1, and pauseLines passes through int so that it prints as a number and
    // not as a character.
    std::ostringstream s;
    s << "optDelete " << o.optDelete << "\noptAppend " << o.optAppend << "\noptPause " << o.optPause
      << "\noptErase " << o.optErase << "\noptLongStyle " << o.optLongStyle << "\noptInput " << o.optInput
      << "\noptQuest " << o.optQuest << "\noptReplace " << o.optReplace
      << "\noptCancelMan " << o.optCancelMan << "\noptExtract " << o.optExtract << "\noptCsv " << o.optCsv
      << "\noptVolume " << o.optVolume << "\noptDotStyle " << o.optDotStyle << "\nallFilesMask "
      << o.allFilesMask << "\noptUpperCase " << o.optUpperCase << "\noptFoundOnly " << o.optFoundOnly
      << "\noptTagJump " << o.optTagJump << "\noptAnswerNo " << o.optAnswerNo << "\noptAnswerYes "
      << o.optAnswerYes << "\nnoRemarkMark '" << std::string(view(o.noRemarkMark)) << "'\narchiveMark '"
      << o.archiveMark << "'\ndirMark '" << o.dirMark << "'\npauseLines " << int(o.pauseLines)
      << "\npauseFromWindow " << o.pauseFromWindow << "\n";
    return s.str();
}

// The record as setDefaultOptions leaves it. Its pauseLines follows the last fitPagesToWindow
// call, so the tests below that expect 23 need the no-window setting to be in force.
OptionSet defaults() {
    OptionSet o;
    setDefaultOptions(o);
    return o;
}

// Every field away from its default, so that "!" and each switch show their effect.
OptionSet everythingChanged() {
    // Inverting the flags means that those on by default, optLongStyle and optUpperCase, end up
    // off and the others on.
    OptionSet o = defaults();
    // clang-format off
    bool* flags[] = {&o.optDelete,   &o.optAppend,    &o.optPause,     &o.optErase,    &o.optLongStyle,
                     &o.optInput,    &o.optQuest,     &o.optReplace,  &o.optCancelMan,
                     &o.optExtract,  &o.optCsv,       &o.optVolume,    &o.optDotStyle, &o.allFilesMask,
                     &o.optUpperCase, &o.optFoundOnly, &o.optTagJump, &o.optAnswerNo, &o.optAnswerYes};
    // clang-format on
    for (bool* f : flags) *f = !*f;
    assign(o.noRemarkMark, "");
    o.archiveMark = ' ';
    o.dirMark = ' ';
    // 38 is also what option 4 sets, so on this record 4 changes nothing; its effect shows on the
    // other baselines.
    o.pauseLines = 38;
    o.pauseFromWindow = false;
    return o;
}

// Starts from the changed record and not from a fresh one: a field that setDefaultOptions forgot
// to write would keep its changed value and show up in the text.
TEST(Options, Defaults) {
    OptionSet o = everythingChanged();
    setDefaultOptions(o);
    // The expected text is written out because defaults() goes through the same function and would
    // agree with any mistake in it. A new field in describe() needs a line here too.
    EXPECT_EQ(describe(o),
              "optDelete 0\noptAppend 0\noptPause 0\noptErase 0\noptLongStyle 1\noptInput 0\n"
              "optQuest 0\noptReplace 0\noptCancelMan 0\noptExtract 0\noptCsv 0\n"
              "optVolume 0\noptDotStyle 0\nallFilesMask 0\noptUpperCase 1\noptFoundOnly 0\n"
              "optTagJump 0\noptAnswerNo 0\noptAnswerYes 0\nnoRemarkMark '*'\narchiveMark '+'\n"
              "dirMark '\\'\npauseLines 23\npauseFromWindow 1\n");
}

// The default page length follows the window: its rows less the prompt line
// and one line of context, within 1 and 255; 23 without a window. The page
// options keep their lengths.
TEST(Options, DefaultPageLengthFitsTheWindow) {
    // The page is rows - 2, held within 1 and 255: 12 gives 10, 2 gives 0 and so 1, 257 gives 255,
    // and 65535 is cut to 255. Rows of 0 or less count as no window and give 23.
    const struct {
        int rows;
        int page;
    } cases[] = {{0, 23}, {-1, 23}, {1, 1}, {2, 1}, {3, 1}, {12, 10}, {25, 23}, {50, 48}, {257, 255}, {65535, 255}};
    for (const auto& c : cases) {
        // The length is kept outside the record, so this call must come before setDefaultOptions,
        // which copies it into pauseLines.
        fitPagesToWindow(c.rows);
        OptionSet o = everythingChanged();
        setDefaultOptions(o);
        EXPECT_EQ(o.pauseLines, c.page) << c.rows;
        OptionOutcome outcome = optionAccepted;
        // A page option replaces the window's length with its own, here 9 for every row count; the
        // '!' after it must bring back the window's length and not a fixed 23.
        applyOption('1', outcome, o);
        EXPECT_EQ(o.pauseLines, 9) << c.rows;
        applyOption('!', outcome, o);
        EXPECT_EQ(o.pauseLines, c.page) << c.rows;
    }
    // The page length outlives this test, so it is put back to the no-window value; otherwise the
    // last case would leave later tests with 255 in place of 23.
    fitPagesToWindow(0);
}

// Each option character, applied to the defaults and to a record with every
// field changed: the record must become the baseline with exactly the listed
// changes. Every byte not in the table is unknown and changes nothing.
TEST(Options, EveryOptionCharacter) {
    using Effect = std::function<void(OptionSet&)>;
    // What one character must do: the outcome it reports, and its effect as a function that is run
    // on a copy of the baseline to build the expected record.
    struct Row {
        OptionOutcome outcome;
        Effect effect;
    };
    // For characters that are accepted, or ask for help, without touching the record, and for
    // unknown bytes.
    const Effect none = [](OptionSet&) {};
    // clang-format off
    const std::map<unsigned char, Row> table = {
        {'-', {optionAccepted, none}},
        {'/', {optionAccepted, none}},
        {'!', {optionAccepted, [](OptionSet& o) { o = defaults(); }}},
        {'A', {optionAccepted, [](OptionSet& o) { o.optAppend = true; }}},
        {'C', {optionAccepted, [](OptionSet& o) { o.optCancelMan = true; }}},
        {'D', {optionAccepted, [](OptionSet& o) { o.optDelete = true; }}},
        {'E', {optionAccepted, [](OptionSet& o) { o.optErase = true; }}},
        {'F', {optionAccepted, [](OptionSet& o) { o.optFoundOnly = true; }}},
        {'H', {optionHelp, none}},
        {'?', {optionHelp, none}},
        {'I', {optionAccepted, [](OptionSet& o) { o.optInput = true; o.optAppend = true; }}},
        {'J', {optionAccepted, [](OptionSet& o) { o.optTagJump = true; }}},
        {'L', {optionAccepted, [](OptionSet& o) { o.optLongStyle = false; }}},
        {'S', {optionAccepted, [](OptionSet& o) { o.optLongStyle = false; }}},
        {'N', {optionAccepted, [](OptionSet& o) { o.optAnswerNo = true; o.optAnswerYes = false; }}},
        {'O', {optionAccepted, [](OptionSet& o) { o.optCsv = true; }}},
        {'P', {optionAccepted, [](OptionSet& o) { o.optPause = true; }}},
        {'Q', {optionAccepted, [](OptionSet& o) { o.optQuest = true; o.optLongStyle = false; }}},
        {'R', {optionAccepted, [](OptionSet& o) { o.optReplace = true; }}},
        {'T', {optionAccepted,
               [](OptionSet& o) {
                   // T is several switches in one: it blanks the three marks as '*', '+' and '\'
                   // do, and sets short style and found-only.
                   assign(o.noRemarkMark, "");
                   o.archiveMark = ' ';
                   o.dirMark = ' ';
                   o.optLongStyle = false;
                   o.optFoundOnly = true;
                   // This shows only against the changed record, where optVolume is on; in the
                   // defaults it is already off.
                   o.optVolume = false;
               }}},
        {'V', {optionAccepted, [](OptionSet& o) { o.optVolume = true; }}},
        {'W', {optionAccepted, [](OptionSet& o) { o.optUpperCase = false; }}},
        {'X', {optionAccepted, [](OptionSet& o) { o.optExtract = true; }}},
        {'Y', {optionAccepted, [](OptionSet& o) { o.optAnswerYes = true; o.optAnswerNo = false; }}},
        {'1', {optionAccepted, [](OptionSet& o) { o.pauseLines = 9; o.pauseFromWindow = false; }}},
        {'2', {optionAccepted, [](OptionSet& o) { o.pauseLines = 18; o.pauseFromWindow = false; }}},
        {'4', {optionAccepted, [](OptionSet& o) { o.pauseLines = 38; o.pauseFromWindow = false; }}},
        {'5', {optionAccepted, [](OptionSet& o) { o.pauseLines = 49; o.pauseFromWindow = false; }}},
        {'.', {optionAccepted, [](OptionSet& o) { o.optDotStyle = true; }}},
        {'*', {optionAccepted, [](OptionSet& o) { assign(o.noRemarkMark, ""); }}},
        {'+', {optionAccepted, [](OptionSet& o) { o.archiveMark = ' '; }}},
        {'\\', {optionAccepted, [](OptionSet& o) { o.dirMark = ' '; }}},
    };
    // clang-format on
    // A second baseline for the pause characters, whose target value the
    // changed record might already hold.
    OptionSet ninePauses = defaults();
    // pauseFromWindow keeps its default of true here, so option 1 has only that flag left to
    // change, while 2, 4 and 5 must change the length as well.
    ninePauses.pauseLines = 9;
    // A mark of two characters, unlike the default '*', so that the '*' and T options must empty a
    // longer mark too.
    ninePauses.noRemarkMark = bounded<2>("**");
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
        // Lower case letters are not in the table, so 'd' must come back as unknown here; folding
        // to upper case belongs to parseOptionString. The cast gives bytes from 0x80 up the same
        // keys as the table.
        auto found = table.find(static_cast<unsigned char>(b));
        Row row = found != table.end() ? found->second : Row{optionUnknown, none};
        // Several baselines tell setting from toggling: A turns optAppend on in the defaults and
        // must leave it on in the changed record. They also show cleared fields, such as
        // optAnswerYes under N, which the defaults already have off.
        for (const OptionSet& baseline : {defaults(), everythingChanged(), ninePauses}) {
            OptionSet actual = baseline;
            // The outcome starts at a value the row does not expect, so a character that fails to
            // report one cannot pass by luck.
            OptionOutcome outcome = optionUnknown;
            if (row.outcome == optionUnknown) outcome = optionAccepted;   // must be overwritten
            applyOption(static_cast<char>(b), outcome, actual);
            OptionSet expected = baseline;
            // The effect runs on the same baseline as applyOption did, so a field changed beyond
            // the listed ones makes the two texts differ.
            row.effect(expected);
            EXPECT_EQ(outcome, row.outcome) << "byte 0x" << std::hex << b;
            EXPECT_EQ(describe(actual), describe(expected)) << "byte 0x" << std::hex << b;
        }
    }
}

// Option words through parseOptionString (lower case included), then the
// post-parse rules; each row lists the fields it checks.
TEST(Options, PostParseRules) {
    using Check = std::function<void(const OptionSet&, const std::string&)>;
    // The word is handed to its check as well, only so that a failure message can name it.
    struct Case {
        std::string word;
        Check check;
    };
    // clang-format off
    const Case cases[] = {
        {"-I", [](const OptionSet& o, const std::string& w) {
             EXPECT_TRUE(o.optInput) << w; EXPECT_TRUE(o.optAppend) << w; }},
        {"-IF", [](const OptionSet& o, const std::string& w) {
             EXPECT_FALSE(o.optInput) << w; EXPECT_FALSE(o.optAppend) << w; EXPECT_TRUE(o.optFoundOnly) << w; }},
        {"-T", [](const OptionSet& o, const std::string& w) {
             EXPECT_TRUE(o.optFoundOnly) << w; EXPECT_FALSE(o.optAppend) << w; EXPECT_FALSE(o.optLongStyle) << w; }},
        {"-ta", [](const OptionSet& o, const std::string& w) {
             // T brings found-only with it, so the A after it is dropped by the same rule as in
             // -FDRA.
             EXPECT_FALSE(o.optAppend) << w; }},
        {"-A", [](const OptionSet& o, const std::string& w) { EXPECT_TRUE(o.optAppend) << w; }},
        {"-FDRA", [](const OptionSet& o, const std::string& w) {
             EXPECT_FALSE(o.optDelete) << w; EXPECT_FALSE(o.optReplace) << w; EXPECT_FALSE(o.optAppend) << w; }},
        {"-E", [](const OptionSet& o, const std::string& w) { EXPECT_FALSE(o.optErase) << w; }},
        {"-DE", [](const OptionSet& o, const std::string& w) {
             EXPECT_TRUE(o.optDelete) << w; EXPECT_TRUE(o.optErase) << w; }},
        {"-de", [](const OptionSet& o, const std::string& w) { EXPECT_TRUE(o.optErase) << w; }},
        {"-DER", [](const OptionSet& o, const std::string& w) {
             // R wins over D, and E falls with D because it counts only beside it, as the -E row
             // shows.
             EXPECT_FALSE(o.optDelete) << w; EXPECT_FALSE(o.optErase) << w; EXPECT_TRUE(o.optReplace) << w; }},
        {"-DEQ", [](const OptionSet& o, const std::string& w) {
             // Q takes away E but leaves D in force.
             EXPECT_TRUE(o.optDelete) << w; EXPECT_FALSE(o.optErase) << w; }},
        {"-QV", [](const OptionSet& o, const std::string& w) {
             EXPECT_TRUE(o.optQuest) << w; EXPECT_FALSE(o.optVolume) << w; }},
        {"-QX", [](const OptionSet& o, const std::string& w) { EXPECT_FALSE(o.optExtract) << w; }},
        {"-XV", [](const OptionSet& o, const std::string& w) {
             EXPECT_TRUE(o.optExtract) << w; EXPECT_TRUE(o.optVolume) << w; }},
        {"-QO", [](const OptionSet& o, const std::string& w) {
             // Q turns long style off, and CSV needs long style. The -SO and -OS rows show that
             // the order of the letters does not matter, as the rule runs after the whole word is
             // read.
             EXPECT_FALSE(o.optLongStyle) << w; EXPECT_FALSE(o.optCsv) << w; }},
        {"-O", [](const OptionSet& o, const std::string& w) { EXPECT_TRUE(o.optCsv) << w; }},
        {"-SO", [](const OptionSet& o, const std::string& w) { EXPECT_FALSE(o.optCsv) << w; }},
        {"-OS", [](const OptionSet& o, const std::string& w) { EXPECT_FALSE(o.optCsv) << w; }},
        {"-LO", [](const OptionSet& o, const std::string& w) { EXPECT_FALSE(o.optCsv) << w; }},
        {"-TO", [](const OptionSet& o, const std::string& w) { EXPECT_FALSE(o.optCsv) << w; }},
        {"-NY", [](const OptionSet& o, const std::string& w) {
             // Each of N and Y clears the other, so the last one typed holds.
             EXPECT_TRUE(o.optAnswerYes) << w; EXPECT_FALSE(o.optAnswerNo) << w; }},
        {"-YN", [](const OptionSet& o, const std::string& w) {
             EXPECT_FALSE(o.optAnswerYes) << w; EXPECT_TRUE(o.optAnswerNo) << w; }},
        {"-12", [](const OptionSet& o, const std::string& w) { EXPECT_EQ(o.pauseLines, 18) << w; }},
        {"-21", [](const OptionSet& o, const std::string& w) { EXPECT_EQ(o.pauseLines, 9) << w; }},
        {"-dp", [](const OptionSet& o, const std::string& w) {
             EXPECT_TRUE(o.optDelete) << w; EXPECT_TRUE(o.optPause) << w; }},
        {"/D/P", [](const OptionSet& o, const std::string& w) {
             // A slash inside a word is an accepted character without effect, so /D/P reads the
             // same as -DP.
             EXPECT_TRUE(o.optDelete) << w; EXPECT_TRUE(o.optPause) << w; }},
        {"-", [](const OptionSet& o, const std::string& w) { EXPECT_EQ(describe(o), describe(defaults())) << w; }},
        {"/", [](const OptionSet& o, const std::string& w) { EXPECT_EQ(describe(o), describe(defaults())) << w; }},
        {"-VP!J", [](const OptionSet& o, const std::string& w) {
             // The '!' undoes the V and P before it, while the J after it still counts.
             EXPECT_FALSE(o.optVolume) << w; EXPECT_FALSE(o.optPause) << w; EXPECT_TRUE(o.optTagJump) << w; }},
        {"-w.", [](const OptionSet& o, const std::string& w) {
             EXPECT_FALSE(o.optUpperCase) << w; EXPECT_TRUE(o.optDotStyle) << w; }},
    };
    // clang-format on
    OptionSet saved = runOptions;
    // parseOptionString works on the global runOptions, so each case resets it first; otherwise
    // switches from one word would leak into the next. The rules run last, on the finished set.
    for (const Case& k : cases) {
        setDefaultOptions(runOptions);
        parseOptionString(k.word);
        applyPostParseRules(runOptions);
        k.check(runOptions, k.word);
    }
    // Puts the global record back for the tests that follow. The checks use EXPECT, so a failing
    // case still gets here.
    runOptions = saved;
}

// The filler is dashes because they are accepted and change nothing, which leaves P as the only
// letter that can show where the cut falls.
TEST(Options, OptionWordIsCutAfter79Bytes) {
    OptionSet saved = runOptions;
    setDefaultOptions(runOptions);
    parseOptionString("-" + std::string(78, '-') + "P");     // P is byte 80: never seen
    EXPECT_FALSE(runOptions.optPause);
    // The record is not reset between the two words: the first left optPause off, so it can only
    // be this P that turns it on. The '?' would ask for help if it were read.
    parseOptionString("-" + std::string(77, '-') + "P?");    // P is byte 79, '?' byte 80
    EXPECT_TRUE(runOptions.optPause);
    runOptions = saved;
}

// Parses the given command line in a child and reports the fields this test
// looks at, or the run's end.
child::Outcome parseInChild(const std::vector<std::string>& words, const std::string& envOptions = "") {
    // A child is needed because help, an unknown option or a second pattern ends the process
    // instead of returning.
    return child::run(words, [&] {
        setDefaultOptions(runOptions);
        // The environment's options go in after the defaults and before the command line, so that
        // the command line can override or cancel them.
        if (!envOptions.empty()) parseOptionString(envOptions);
        parseCommandLine();
        std::string report = "filespec[" + std::string(view(filespec)) + "]";
        if (runOptions.optDelete) report += " D";
        if (runOptions.optPause) report += " P";
        if (runOptions.optLongStyle) report += " long";
        if (runOptions.optAppend) report += " A";
        report += " pause=" + std::to_string(runOptions.pauseLines);
        // Reached only when the parsing returns, so the report's absence shows that the run ended
        // earlier.
        dosWrite(report);
    });
}

// Each case gives the words, the environment's options and either the exact report or the status
// that ends the run.
TEST(Options, CommandLine) {
    struct Case {
        std::vector<std::string> words;
        std::string envOptions;
        std::string report;         // empty: the run ends with status
        // 0 goes with a report. Otherwise 5 is a second pattern, 2 an unknown option and 1 help.
        // The environment's "-S -P" and "C:*.TXT" give 2 because the blank and the colon are not
        // option characters.
        int status;
    };
    // Longer than the 79 bytes at which an option word is cut, to show that the cut does not apply
    // to a file pattern.
    const std::string longName(90, 'x');
    // clang-format off
    const Case cases[] = {
        {{}, "", "filespec[] long pause=23", 0},
        {{"-D", "-P"}, "", "filespec[] D P long pause=23", 0},
        {{"-dp"}, "", "filespec[] D P long pause=23", 0},
        {{"/D/P"}, "", "filespec[] D P long pause=23", 0},
        {{"a*.txt", "-d"}, "", "filespec[A*.TXT] D long pause=23", 0},
        {{"-d", "sub\\*.c"}, "", "filespec[SUB\\*.C] D long pause=23", 0},
        // Option words split at tabs and control bytes inside one host argument.
        {{"-D\t-P"}, "", "filespec[] D P long pause=23", 0},
        {{"-D\x01-P"}, "", "filespec[] D P long pause=23", 0},
        {{"  -D  ", "", "x.c"}, "", "filespec[X.C] D long pause=23", 0},
        // The trail byte 'a' of a double-byte character stays as it is.
        {{"\x82" "a" "b.txt"}, "", "filespec[\x82" "aB.TXT] long pause=23", 0},
        {{longName}, "", "filespec[" + std::string(90, 'X') + "] long pause=23", 0},   // held whole
        // NOXEL- comes first, the command line on top; -! cancels both.
        {{"-1"}, "SP", "filespec[] P pause=9", 0},
        {{"-!a"}, "-S-P", "filespec[] long A pause=23", 0},
        {{"-p!d"}, "", "filespec[] D long pause=23", 0},
        // Endings: a second file pattern, an unknown option, help.
        {{"a*.*", "b*.*"}, "", "", 5},
        {{"a*.*", "-d", "b*.*"}, "", "", 5},
        // Any other argument is one file pattern, blanks inside and all.
        {{"a b"}, "", "filespec[A B] long pause=23", 0},
        {{" meeting notes.txt\t", "-d"}, "", "filespec[MEETING NOTES.TXT] D long pause=23", 0},
        {{"-d a.txt"}, "", "filespec[A.TXT] D long pause=23", 0},
        {{"a b", "c"}, "", "", 5},
        {{"-3"}, "", "", 2},
        {{"-d:"}, "", "", 2},
        {{"-\x82\x9f"}, "", "", 2},
        {{}, "-S -P", "", 2},
        {{}, "C:*.TXT", "", 2},
        {{"-h"}, "", "", 1},
        {{"-?x"}, "", "", 1},
    };
    // clang-format on
    for (const Case& k : cases) {
        // Brackets around each word keep empty arguments, blanks and word borders visible in a
        // failure message.
        std::string label;
        for (const auto& w : k.words) label += "[" + w + "]";
        label += " NOXEL-=" + k.envOptions;
        child::Outcome result = parseInChild(k.words, k.envOptions);
        EXPECT_EQ(result.status, k.status) << label;
        if (k.status == 0) {
            EXPECT_EQ(result.out, k.report) << label;
        } else {
            // Only the absence of the report is checked here; what the run prints as it ends is
            // not compared.
            EXPECT_EQ(result.out.find("filespec["), std::string::npos) << label;
        }
    }
}

}  // namespace
