#pragma once

#include <string>
#include <string_view>

namespace rocof {

// The text as HTML shows it, in an element or in a quoted attribute: & < > "
// and ' as character references, and every byte that is not printable ASCII
// as U+FFFD, so that a name from a file can never open markup.
std::string htmlText(std::string_view text);

}  // namespace rocof
