/*
 * Converts captions to and from Qt text and, with AutoSize on, refits the width. The refit runs
 * after SetCaption(), on showing, on a font change and on a layout request sent to the parent.
 */
#include "platform/widgets/Label.h"

#include <QEvent>

#include "platform/ui/QtText.h"

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
    // QLabel::setText() posts a layout request to the parent: follow the text also when it was
    // set through QLabel directly.
    if (parent) parent->installEventFilter(this);
}

void TLabel::SetCaption(const AnsiString& caption) {
    setText(toQString(caption));
    fitToText();
}

AnsiString TLabel::Caption() const {
    return fromQString(text());
}

bool TLabel::event(QEvent* event) {
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::FontChange) fitToText();
    return handled;
}

bool TLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::LayoutRequest) fitToText();
    // The filter only watches: false lets the parent handle the event as usual.
    return false;
}

void TLabel::fitToText() {
    if (!AutoSize) return;
    // One pixel is added to spare: a text of 50 pixels without a margin gives 51. An unchanged
    // width causes no resize.
    const int width = fontMetrics().horizontalAdvance(text()) + 2 * margin() + 1;
    if (width != this->width()) resize(width, height());
}
