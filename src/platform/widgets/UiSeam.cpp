/*
 * Converts between the program's Windows-1252 strings and Qt's UTF-16 ones, and puts messages and
 * escaped errors in front of the user. Both kinds of message end in one replaceable sink, by
 * default a modal Qt box that blocks until it is closed. An escaped error arrives as an exception
 * pointer and is turned into text first.
 */
#include "platform/widgets/UiSeam.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/core/Exception.h"

namespace uiseam {

QString toQString(const AnsiString& text) {
    const std::u16string utf16 = cp1252::toUtf16(text);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

AnsiString fromQString(const QString& text) {
    return cp1252::fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<size_t>(text.size())));
}

namespace {

void showQtBox(const AnsiString& title, const AnsiString& text, TMsgIcon icon) {
    QMessageBox box;
    box.setWindowTitle(toQString(title));
    box.setText(toQString(text));
    switch (icon) {
    case TMsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case TMsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

AnsiString applicationTitle() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? AnsiString("Tesvarin") : fromQString(name);
}

} // namespace

TBoxSink& BoxSink() {
    // Built on first use and returned by reference, so assigning to the result redirects later
    // boxes.
    static TBoxSink sink = showQtBox;
    return sink;
}

void ShowInformationBox(const AnsiString& text) {
    BoxSink()("Informa\xE7\xE3o", text, TMsgIcon::Information);
}

void HandleEventException(std::exception_ptr error) {
    AnsiString text;
    try {
        // Rethrowing gives access to the type behind the pointer, which must not be null.
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        text = e.Message();
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Erro desconhecido";
    }
    // A last byte above '.' gets a full stop: "falhou" becomes "falhou.", while a final '.', '!'
    // or ')' stays as it is. The cast keeps accented letters, above 0x7F, from comparing as
    // negative where char is signed.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    BoxSink()(applicationTitle(), text, TMsgIcon::Error);
}

} // namespace uiseam
