#include "console/size_hint.h"

#include <algorithm>

#include "console/console_grid.h"

namespace rocof {

std::string sizeHintText(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string picture = std::to_string(ConsoleColumns) + "x" + std::to_string(ConsoleRows);
  const std::string forms[] = {
      "This terminal is " + size + ", smaller than the picture's " + picture +
          ": part of it is hidden",
      "This terminal is " + size + ", smaller than the picture's " + picture,
      "Terminal " + size + ", smaller than the picture's " + picture,
      size + ", smaller than the picture's " + picture,
      size + " < " + picture,
  };
  const std::size_t room = static_cast<std::size_t>(std::max(width, 0));
  for (const std::string& form : forms) {
    if (form.size() <= room) return form;
  }
  return forms[std::size(forms) - 1].substr(0, room);
}

}  // namespace rocof
