#pragma once
// The maker's support-form page that the error page links to; a build setting
// (cache variable ZINTRA_SUPPORT_FORM_URL).

namespace installer::ui {

inline constexpr const char* support_form_url = ZINTRA_SUPPORT_FORM_URL;

}  // namespace installer::ui
