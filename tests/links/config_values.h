#pragma once
// Replaces the process's configuration with the embedded one whose "values"
// members are changed as given, and empties the path caches.

#include <map>
#include <string>

namespace links_test {

void use_values(const std::map<std::string, std::string>& values);

}  // namespace links_test
