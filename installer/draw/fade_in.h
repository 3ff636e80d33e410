#pragma once
// Makes a widget appear: shows it through a ButtonEffect whose opacity runs
// from 0 to 1 in 250 ms, then removes the effect so the widget paints plainly.

class QGraphicsEffect;
class QWidget;

namespace installer::draw {

inline constexpr int fade_in_duration_ms = 250;

// Sizes in pixels, already scaled by the caller.
void fade_in(QWidget* widget, int start_size, int end_size);

// Run when a fade_in animation has finished: unless the widget's effect is no
// longer `effect` (or `effect` is gone), sets the widget's visibility, removes
// the effect and repaints the widget.
void fade_in_finished(QWidget* widget, bool visible, QGraphicsEffect* effect);

}  // namespace installer::draw
