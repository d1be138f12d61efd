/*
 * Keeps a control at a fixed distance from its parent's right edge through an event filter on the
 * parent.
 */
#include "platform/widgets/Anchors.h"

#include <QEvent>
#include <QWidget>

namespace {

class TRightAnchor : public QObject {
public:
    // Owned by the control, so the anchor and its filter go away with it.
    TRightAnchor(QWidget* control, int gap) : QObject(control), FControl(control), FGap(gap) {
        control->parentWidget()->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FControl->parentWidget() && event->type() == QEvent::Resize) place();
        // Lets the parent handle its own resize as well.
        return false;
    }

private:
    void place() {
        // With a parent 400 wide, a gap of 10 and a control 80 wide, x becomes 310; y is kept.
        FControl->move(FControl->parentWidget()->width() - FGap - FControl->width(), FControl->y());
    }

    QWidget* FControl;
    int FGap;
};

} // namespace

void AnchorTopRight(QWidget* control, int rightGap) {
    if (control && control->parentWidget()) new TRightAnchor(control, rightGap);
}
