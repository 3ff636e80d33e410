#pragma once
// Start-up uses of the resource bundle.

namespace installer::ui {

// Adds the Source Sans Pro Regular and Bold and the SF Pro Text fonts, in
// this order, and registers the free families that stand for the window's
// fonts (add_font_substitutes); a font that cannot be added is left to Qt's
// font matching.
void add_application_fonts();

// Warns on Qt's message output when this system's Qt cannot read the ICO or
// JPEG images of the bundle (the window icon, the error illustration); the
// installer runs on without them. Returns true when both readers are there.
bool check_image_readers();

}  // namespace installer::ui
