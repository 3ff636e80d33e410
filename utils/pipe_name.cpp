/*
 * Reads the pipe name from the configuration and maps it to a local-socket name.
 */
#include "utils/pipe_name.h"

#include <string_view>

#include "config/config.h"
#include "platform/process/named_pipe.h"

namespace Utils {

QString pipeName(bool _old) {
  const std::string_view name =
      config::get_config()->string(_old ? config::values::crossprocess_pipe_old : config::values::crossprocess_pipe);
  // The size is passed explicitly because a string_view need not end in nul.
  return QString::fromUtf8(name.data(), static_cast<int>(name.size()));
}

QString localServerName(const QString& _pipeName) {
  return QString::fromStdString(platform::named_pipe_path(_pipeName.toStdString()));
}

}  // namespace Utils
