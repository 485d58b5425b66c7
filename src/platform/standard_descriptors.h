#pragma once

namespace rocof {

// Opens /dev/null on standard input and standard error when they are
// closed, and on standard output too when `withOutput`, so that no file or
// port the viewer opens later takes their numbers and receives what is meant
// for standard error. Call it first. A run with a screen leaves a closed
// standard output closed: the terminal's check names it.
void keepStandardDescriptorsOpen(bool withOutput);

// Whether standard output is closed (not merely redirected).
[[nodiscard]] bool standardOutputClosed();

}  // namespace rocof
