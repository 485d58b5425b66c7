#pragma once

namespace rocof {

// Opens /dev/null on each of standard input, output and error that is
// closed, so that no file or port the viewer opens later takes its number
// and receives what is meant for standard error. Call it first.
void keepStandardDescriptorsOpen();

}  // namespace rocof
