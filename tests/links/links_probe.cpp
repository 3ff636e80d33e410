// Runs one shortcut step in a process of its own, so that the once-per-process
// state (the shell features record, the cached link names) comes from the
// profile root and configuration of one test case.
//   links_probe create|remove [name=value ...]   (configuration values)
// Prints the step's code.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "installer/links/shortcuts.h"
#include "tests/links/config_values.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::map<std::string, std::string> values;
  for (int i = 2; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (eq) values[std::string(argv[i], static_cast<std::size_t>(eq - argv[i]))] = eq + 1;
  }
  if (!values.empty()) links_test::use_values(values);
  installer::error result = std::strcmp(argv[1], "create") == 0 ? installer::links::create_shortcuts()
                                                                 : installer::links::remove_shortcuts();
  std::printf("%d\n", result.code());
  return 0;
}
