// The product's message boxes: a modal QMessageBox with one OK button.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

#include "platform/ui/EmbeddedDialogs.h"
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
        KeepAboveEmbeddingWindow(box, box.parentWidget());
        const TArrowWhileWaiting arrow;
        box.exec();
    }
};

} // namespace

IMessageBoxes& QtMessageBoxes() {
    static TQtMessageBoxes boxes;
    return boxes;
}
