/*
 * Splits text by reading it as a stream whose lines end at the separator character.
 */
#include <sstream>

#include "config/system_info.h"

namespace config {

std::vector<std::string> split_string(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::istringstream stream(text);
  std::string piece;
  while (std::getline(stream, piece, separator)) pieces.push_back(piece);
  return pieces;
}

}  // namespace config
