#pragma once
// The installer's resource bundle: fonts, images, icon, style sheets and
// translations under ":/fonts", ":/images", ":/product", ":/styles" and
// ":/translations". Linking this library registers the bundle before main.

#include <QStringList>

namespace resources {

// True when the bundle is registered (its common style sheet can be found).
bool bundle_present();

// The image formats the bundle needs ("ico", "jpeg") that this system's Qt
// cannot read; empty when every reader is there. On Linux the readers are the
// system Qt's plugins, not plugins linked into the executable.
QStringList missing_image_readers();

}  // namespace resources
