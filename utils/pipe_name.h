#pragma once
// The name of the command channel's pipe, from the product configuration.

#include <QString>

namespace Utils {

// `crossprocess_pipe_old` when `_old` is set, else `crossprocess_pipe`,
// decoded from UTF-8; empty when the value is missing or not a text.
QString pipeName(bool _old);

// The local-socket name under which the stand-in's pipe of that name is
// served (platform/process/named_pipe.h); empty for an empty name.
QString localServerName(const QString& _pipeName);

}  // namespace Utils
