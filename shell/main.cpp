// The `vantor` command: the shell users drive the engine with. Until the engine behind it is
// built it reports what is there and what is still to come.
#include <cstdio>

#include "foundation/Errors.h"
#include "foundation/TextString.h"
#include "foundation/Value.h"

int main() {
  vantor::VantorValue greeting;
  greeting.SetString(vantor::TextString::FromText("Vantor"));
  std::printf("%s: the text, value and result-state foundations are built.\n",
              greeting.GetString().CText());
  std::printf("Not built yet: the SQL parser, storage, the query engine, the plug-in and this shell.\n");
  return 0;
}
