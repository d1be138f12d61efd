// Anchoring of a child control to its parent's right edge: the control keeps its distance from
// that edge when the parent is resized.
#pragma once

class QWidget;

void AnchorTopRight(QWidget* control, int rightGap);
