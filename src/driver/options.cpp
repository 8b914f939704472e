// Placeholder until option parsing is built.
#include "driver/options.h"
OptionSet runOptions;
void setDefaultOptions(OptionSet& o) { o = OptionSet{}; o.optLongStyle = true; o.optUpperCase = true; assign(o.noRemarkMark, "*"); o.archiveMark = '+'; o.dirMark = '\\'; o.pauseLines = 23; }
void applyOption(char, OptionOutcome& outcome, OptionSet&) { outcome = optionAccepted; }
void parseOptionString(std::string_view) {}
void parseCommandLine() {}
void applyPostParseRules(OptionSet&) {}
