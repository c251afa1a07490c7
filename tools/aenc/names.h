// SPDX-License-Identifier: MIT
// File names as messages show them.
#pragma once

#include <cstddef>
#include <string>

namespace aenc::cli {

// A name that holds no control character is shown as it is. One that does
// (a newline, an escape, any byte below 0x20, DEL, a C1 control coded in
// UTF-8) or that is not valid UTF-8, or that starts with "$'", is shown
// quoted in the shell's $'...' form, with \n, \t, \r, \\, \' and \xHH (and
// \uHHHH for C1 controls) inside: it cannot move the cursor or colour the
// terminal, and can be pasted into a shell as it stands. "-" is shown as
// what it stands for, standard input or output.
std::string ShownName(const std::string& name);
// Length of the valid UTF-8 sequence at s[i] (1 for ASCII), or 0 when the
// bytes there are not one (overlong, surrogate, beyond U+10FFFF, cut short).
size_t Utf8Length(const std::string& s, size_t i);
std::string ShownInput(const std::string& name);   // "-" is "standard input"
std::string ShownOutput(const std::string& name);  // "-" is "standard output"

}  // namespace aenc::cli
