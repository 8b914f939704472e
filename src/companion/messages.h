// What the companions' messages are made of besides quoted names: the texts of DOS errors.
#pragma once

#include <string>

// The text of a DOS error number in a message: "access denied" and the like.
std::string dosErrorText(int rc);
