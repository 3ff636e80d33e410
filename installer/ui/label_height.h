#pragma once
// Fixed label heights that grow where the text needs more.

class QLabel;

namespace installer::ui {

// Fixes `label`'s height at `height` pixels, or at the height its text needs
// in the label's font (from the style sheet) and width when that is more:
// word-wrapped labels by their height for their width, others by one line.
// The width and the alignment stay as they are. Call it after the text is set.
void fit_label_height(QLabel* label, int height);

}  // namespace installer::ui
