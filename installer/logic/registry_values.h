#pragma once
// Small helpers over the registry calls for the registry steps: opening and
// creating keys, and writers of text and DWORD values.

#include <QString>

#include "platform/registry/scoped_key.h"

namespace installer::logic {

// Opens `path` below `parent`; false when that fails.
bool open_key(HKEY parent, const QString& path, REGSAM access, scoped_key& key);
// Creates (or opens) `path` below `parent`: non-volatile, no class, default security.
bool create_key(HKEY parent, const QString& path, REGSAM access, scoped_key& key);
// Sets a REG_SZ value to `text` with its terminating zero (`name` empty: the default value).
bool set_text_value(HKEY key, const QString& name, const QString& text);
bool set_dword_value(HKEY key, const QString& name, DWORD value);
// Puts every change made so far on disk (the registry writes lazily); false
// when the hive could not be written, now or at an earlier close.
bool flush_key(HKEY key);

}  // namespace installer::logic
