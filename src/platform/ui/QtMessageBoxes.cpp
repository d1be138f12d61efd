// The product's message boxes: a modal QMessageBox with one OK button.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <cstdio>

#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WaitCursor.h"

namespace {

QMessageBox::Icon ToQtIcon(TMsgIcon icon) {
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The system's texts break lines with CR alone or CR LF; Qt breaks them at LF.
QString DisplayText(const AnsiString& text) {
    AnsiString shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            shown += text[i];
        }
    }
    return toQString(shown);
}

// A window embedded in another program's window has a native parent window: Qt cannot make a
// box transient for it (only for a top-level window), and the window manager would not keep the
// box above the other program's window, where the box could hide while it blocks ours. The box
// is made transient for the top-level window holding the embedded one.
void keepAboveEmbeddingWindow(QWidget& box, const QWidget* owner) {
    QWindow* top = owner ? owner->window()->windowHandle() : nullptr;
    if (!top || !top->parent()) return;
    while (top->parent())
        top = top->parent();
    box.winId();
    if (QWindow* handle = box.windowHandle()) handle->setTransientParent(top);
}

class TQtMessageBoxes : public IMessageBoxes {
public:
    void Show(const AnsiString& title, const AnsiString& text, TMsgIcon icon) override {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            // A program without a window system still gets the message.
            std::fprintf(stderr, "%s: %s\n", cp1252::toUtf8(title).c_str(), cp1252::toUtf8(text).c_str());
            return;
        }
        QMessageBox box(ToQtIcon(icon), toQString(title), QString(), QMessageBox::Ok,
                        QApplication::activeWindow());
        // Texts come from servers and databases too: never interpret them as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(DisplayText(text));
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        keepAboveEmbeddingWindow(box, box.parentWidget());
        const TArrowWhileWaiting arrow;
        box.exec();
    }
};

} // namespace

IMessageBoxes& QtMessageBoxes() {
    static TQtMessageBoxes boxes;
    return boxes;
}
