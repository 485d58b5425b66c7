#include "screen/screen_layout.h"

namespace rocof {

void writeHeader(TextConsole& console) {
  console.writeItem(TitleText);
  console.endLine();
  console.endLine();
  for (const char* line : {FirstHeadingLine, SecondHeadingLine, ThirdHeadingLine}) {
    console.writeItem(line);
    console.endLine();
  }
}

}  // namespace rocof
