#pragma once
// Writing shell links: a link object with target, arguments, description and
// icon, its string properties, and saving it to a ".lnk" file.

#include <string>

#include "platform/shell/com.h"
#include "platform/shell/shell_link.h"

namespace installer::links {

// A new link object (the caller releases it), or null. arguments may be null
// (not set); icon_index -1 sets no icon. The icon file is the target.
IShellLinkW* create_link(const wchar_t* target, const wchar_t* arguments, const wchar_t* description,
                         int icon_index);
// Saves the link to path; failures are not reported.
void save_link(IShellLinkW* link, const wchar_t* path);
// create_link, then save_link: 1 when the link object cannot be made, else 0.
int write_link_file(const wchar_t* path, const wchar_t* target, const wchar_t* arguments,
                    const wchar_t* description, int icon_index);
// Sets one string property of the link and commits it.
void set_link_property(IShellLinkW* link, const wchar_t* value, REFPROPERTYKEY key);
void set_link_title(IShellLinkW* link, const wchar_t* value);
void set_link_app_user_model_id(IShellLinkW* link, const wchar_t* value);

}  // namespace installer::links
